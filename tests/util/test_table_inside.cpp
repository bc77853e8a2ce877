// The index table's inside: the step from a small table to an indexed one,
// texts of every length in the arena, the hash key, and texts chosen to
// collide under an unkeyed hash. Each case checks the answers against the
// straightforward model, and the work against the number of keys.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fnv_collisions.h"
#include "sanitized.h"
#include "table.h"
#include "table_reference.h"

namespace {

using Keys = std::vector<std::string>;

class InspectableTable : public IndexTable {
  public:
    int buckets() const { return size; }
    uint64_t visited() const { return probes(); }
};

// Applies the operations to the table and the model (a leading '+' inserts
// sorted, '>' appends) and compares every answer after each one.
void expect_like_model(const Keys& ops) {
    IndexTable t;
    ReferenceTable model;
    for (size_t k = 0; k < ops.size(); k++) {
        const std::string& op = ops[k];
        const char* key = op.c_str() + 1;
        if (op[0] == '+') {
            t.insert(key);
            model.insert(key);
        } else {
            t.insert_last(key);
            model.insert_last(key);
        }
        SCOPED_TRACE(testing::Message() << "after operation " << k);
        ASSERT_EQ(t.length(), model.length());
        t.reset();
        model.reset();
        while (const char* want = model.next()) {
            const char* got = t.next();
            ASSERT_NE(got, nullptr);
            ASSERT_STREQ(got, want);
            ASSERT_EQ(t.get(want), model.get(want));
            ASSERT_STREQ(t.nth(model.get(want)), want);
        }
        ASSERT_EQ(t.next(), nullptr);
    }
}

// A table per column: empty, or holding a few short texts, it takes no heap
// memory besides itself, and itself is small.
TEST(IndexTableInside, SmallTablesAllocateNothing) {
    EXPECT_LE(sizeof(IndexTable), 200u);
    if (COLSIFT_SANITIZED) {
        GTEST_SKIP() << "a sanitizer's allocator keeps its own counts";
    }
    std::vector<IndexTable> tables(100);
    size_t before = mallinfo2().uordblks;
    for (size_t k = 0; k < tables.size(); k++) {
        tables[k].insert(k % 2 ? "12" : "a");
        tables[k].insert("0.5");
        tables[k].insert_last("");
        tables[k].get("a");
        tables[k].reset();
        while (tables[k].next()) {
        }
    }
    size_t after = mallinfo2().uordblks;
    EXPECT_EQ(after, before);
    EXPECT_EQ(tables[1].get("0.5"), 0);
    EXPECT_EQ(tables[1].get("12"), 1);
    EXPECT_STREQ(tables[1].nth(2), "");
}

// A small table keeps at most eight keys and 31 bytes of text (NULs
// included) inside itself; the key that does not fit moves it to an index.
TEST(IndexTableInside, SmallTableEdges) {
    struct Case {
        const char* name;
        Keys ops;
    };
    const Case cases[] = {
        {"eight keys, then a ninth", {">h", "+b", ">g", "+a", "+f", ">c", "+e", "+d", "+0", ">i"}},
        {"exactly 31 bytes, then one more", {"+aaaaaaaaaaaaaa", ">bbbbbbbbbbbbbb", "+", ">c"}},
        {"one byte short, then a fitting key", {">aaaaaaaaaaaaaa", "+bbbbbbbbbbbbb", "+", ">"}},
        {"a first key too long to fit", {"+" + std::string(40, 'z'), "+a", ">b", "+c"}},
        {"empty key among others", {"+", ">", "+x", ">y", "+"}},
        {"waiting keys when it grows", {"+q", "+w", "+e", "+r", "+t", "+y", "+u", "+i", "+o", "+p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_like_model(c.ops);
    }
}

// Texts around the sizes of the arena's blocks, and texts long enough to get
// a block of their own, keep their place while many short ones follow.
TEST(IndexTableInside, TextsOfEveryLengthStayPut) {
    IndexTable t;
    Keys texts;
    for (size_t length : {250u, 255u, 256u, 257u, 511u, 4096u, 1u << 20, (1u << 20) + 1, 3u << 20}) {
        texts.push_back(std::string(length, static_cast<char>('a' + texts.size())));
    }
    std::vector<const char*> held;
    for (size_t k = 0; k < texts.size(); k++) {
        t.insert_last(texts[k].c_str());
        held.push_back(t.nth(static_cast<int>(k * 501)));
        for (int n = 0; n < 500; n++) {
            t.insert_last(("s" + std::to_string(k) + "." + std::to_string(n)).c_str());
        }
    }
    for (size_t k = 0; k < texts.size(); k++) {
        int index = t.get(texts[k].c_str());
        ASSERT_EQ(index, static_cast<int>(k * 501));
        EXPECT_EQ(t.nth(index), held[k]);
        EXPECT_EQ(std::string(held[k]), texts[k]);
    }
}

// Whatever the key of the hash, the chain and the indices are the same; the
// same key gives the same probes.
TEST(IndexTableInside, AnswersDoNotDependOnTheSeed) {
    std::mt19937 rng(5);
    Keys ops;
    for (int k = 0; k < 20000; k++) {
        ops.push_back((rng() % 3 ? "+" : ">") + std::to_string(rng() % 9000));
    }
    Keys first;
    uint64_t first_probes = 0;
    for (uint64_t seed : {1ull, 2ull, 0x9e3779b97f4a7c15ull, 1ull}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        set_index_table_seed(seed);
        InspectableTable t;
        for (const std::string& op : ops) {
            op[0] == '+' ? t.insert(op.c_str() + 1) : t.insert_last(op.c_str() + 1);
        }
        Keys chain;
        t.reset();
        while (const char* key = t.next()) {
            chain.push_back(key);
            ASSERT_EQ(t.get(key), static_cast<int>(chain.size()) - 1);
        }
        if (first.empty()) {
            first = chain;
            first_probes = t.visited();
        } else {
            EXPECT_EQ(chain, first);
        }
        if (seed == 1) {
            EXPECT_EQ(t.visited(), first_probes);
        }
    }
}

// Texts sharing one FNV-1a hash cost no more probes than random texts of the
// same length: a few buckets per insertion and per lookup, under any key.
TEST(IndexTableInside, CollidingTextsStayLinear) {
    const int levels = 14;
    const Keys colliding = fnv_colliding_texts(levels);
    const size_t n = colliding.size();
    ASSERT_EQ(n, size_t{1} << levels);
    for (const std::string& text : colliding) {
        ASSERT_EQ(fnv1a_step(2166136261u, text), fnv1a_step(2166136261u, colliding[0]));
    }
    Keys sorted = colliding;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const Keys random = random_texts(n, colliding[0].size());
    for (uint64_t seed : {3ull, 4ull, 5ull}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        set_index_table_seed(seed);
        uint64_t steps[2] = {};
        for (int family = 0; family < 2; family++) {
            const Keys& texts = family == 0 ? colliding : random;
            InspectableTable t;
            for (const std::string& text : texts) {
                t.insert(text.c_str());
            }
            for (const std::string& text : texts) {
                ASSERT_GE(t.get(text.c_str()), 0);
            }
            steps[family] = t.visited();
            EXPECT_LE(steps[family], 8 * n);
            if (family == 0) {
                t.reset();
                for (const std::string& want : sorted) {
                    const char* got = t.next();
                    ASSERT_NE(got, nullptr);
                    ASSERT_EQ(want, got);
                }
            }
        }
        EXPECT_LE(steps[0], 2 * steps[1]);
    }
}

}  // namespace

/*
 * Checks an IndexTable, which holds text keys in one chain and numbers them consecutively along
 * it. A typical test builds a table with a few insertions, then compares the chain order, the
 * index of each key and the text at each index with one expected list. Walking the chain uses a
 * cursor kept inside the table, so such a comparison also moves that cursor to the end. Sorting
 * sets both the first number and the order that later sorted insertions follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "table.h"

namespace {

using Keys = std::vector<std::string>;

// Exposes the bucket count, which is otherwise internal.
class InspectableTable : public IndexTable {
  public:
    int buckets() const { return size; }
};

// Resets first, so an earlier unfinished walk doesn't matter, and leaves the cursor at the end; a
// caller in the middle of its own walk loses its place.
Keys chain(IndexTable& t) {
    Keys keys;
    t.reset();
    while (const char* key = t.next()) {
        keys.push_back(key);
    }
    return keys;
}

// The chain order, the indices from get and the texts from nth all agree,
// numbered from `start`.
void expect_numbered(IndexTable& t, const Keys& expected, int start) {
    EXPECT_EQ(chain(t), expected);
    EXPECT_EQ(t.length(), static_cast<int>(expected.size()));
    for (size_t pos = 0; pos < expected.size(); pos++) {
        int index = start + static_cast<int>(pos);
        EXPECT_EQ(t.get(expected[pos].c_str()), index) << expected[pos];
        const char* text = t.nth(index);
        // A failed ASSERT returns from this helper only, before a null text reaches the comparison
        // below; the calling test goes on.
        ASSERT_NE(text, nullptr) << index;
        EXPECT_STREQ(text, expected[pos].c_str());
    }
    EXPECT_EQ(t.nth(start - 1), nullptr);
    EXPECT_EQ(t.nth(start + static_cast<int>(expected.size())), nullptr);
}

// One operation per text: a leading '+' inserts sorted, a leading '>' appends.
void apply(IndexTable& t, const Keys& ops) {
    for (const std::string& op : ops) {
        if (op[0] == '+') {
            t.insert(op.c_str() + 1);
        } else {
            t.insert_last(op.c_str() + 1);
        }
    }
}

TEST(IndexTable, EmptyTableHoldsNothing) {
    IndexTable t;
    EXPECT_EQ(t.get("a"), -1);
    EXPECT_EQ(t.get(""), -1);
    EXPECT_EQ(t.get(nullptr), -1);
    EXPECT_EQ(t.nth(0), nullptr);
    EXPECT_EQ(t.nth(-1), nullptr);
    EXPECT_EQ(t.length(), 0);
    t.reset();
    EXPECT_EQ(t.next(), nullptr);
}

TEST(IndexTable, InsertionOrderAndNumbering) {
    struct Case {
        const char* name;
        Keys ops;
        Keys chain;
    };
    // A sorted insertion goes before the first entry not less than the new key, even in an
    // unsorted chain. With a, d, b, the key c passes a and stops at d, although b follows.
    // Duplicates can't be noticed on that scan alone: in b, a, c a second a would stop at b and
    // never meet the a behind it.
    const Case cases[] = {
        {"sorted insertion", {"+b", "+a", "+c"}, {"a", "b", "c"}},
        {"appending", {">b", ">a", ">c"}, {"b", "a", "c"}},
        {"sorted into an appended chain", {">c", ">b", "+a"}, {"a", "c", "b"}},
        {"greater than all goes last", {">c", ">b", "+d"}, {"c", "b", "d"}},
        {"stops at the first entry not less", {">a", ">d", ">b", "+c"}, {"a", "c", "d", "b"}},
        {"append after sorted", {"+b", "+a", ">0"}, {"a", "b", "0"}},
        {"empty key sorts first", {"+b", "+", "+a"}, {"", "a", "b"}},
        {"prefix sorts before longer key", {"+ab", "+a", "+abc"}, {"a", "ab", "abc"}},
        {"duplicates change nothing", {"+b", ">a", "+c", "+b", ">b", "+a", ">c"}, {"b", "a", "c"}},
        {"bytes above 0x7f sort as unsigned",
         {"+\x80", "+a", "+\xff", "+\x7f", "+\xc3\xa9"},
         {"a", "\x7f", "\x80", "\xc3\xa9", "\xff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexTable t;
        apply(t, c.ops);
        expect_numbered(t, c.chain, 0);
    }
}

TEST(IndexTable, NullKeysAndOutOfRangeNumbers) {
    IndexTable t;
    t.insert(nullptr);
    t.insert_last(nullptr);
    EXPECT_EQ(t.length(), 0);
    t.insert_last("x");
    for (int i : {-1, 1, 2, INT_MIN, INT_MAX}) {
        EXPECT_EQ(t.nth(i), nullptr) << i;
    }
    // With one key numbered INT_MAX, start plus length doesn't fit an int, so nth can't rest its
    // range check on that sum. expect_numbered computes it too and can't be used here.
    t.sort(std::strcmp, INT_MAX);
    EXPECT_STREQ(t.nth(INT_MAX), "x");
    EXPECT_EQ(t.nth(INT_MIN), nullptr);
    EXPECT_EQ(t.nth(0), nullptr);
}

TEST(IndexTable, KeysAreCopiedAndTextsStayValid) {
    IndexTable t;
    char buffer[] = "key";
    t.insert(buffer);
    const char* held = t.nth(0);
    buffer[0] = 'X';
    EXPECT_STREQ(held, "key");
    EXPECT_EQ(t.get("key"), 0);
    EXPECT_EQ(t.get(buffer), -1);
    // Digits sort before 'e', so each of these keys goes in front of "key", whose number climbs
    // from 0 to 3000.
    for (int k = 0; k < 3000; k++) {
        t.insert(("k" + std::to_string(k)).c_str());
    }
    // Growth and thousands of insertions in front must not move the text.
    EXPECT_EQ(held, t.nth(t.get("key")));
    EXPECT_STREQ(held, "key");
}

TEST(IndexTable, BucketArrayGrowsEightfoldKeepingAnswers) {
    InspectableTable t;
    Keys appended;
    EXPECT_EQ(t.buckets(), 64);
    // Alternate the two insertions so that the chain is not sorted.
    auto add = [&](int k) {
        // 7919 and 5000 share no factor, so the keys for k below 5000 all differ and each call
        // adds an entry; k = 1 gives v2919.
        std::string key = "v" + std::to_string(k * 7919 % 5000);
        if (k % 2) {
            t.insert_last(key.c_str());
        } else {
            t.insert(key.c_str());
        }
    };
    for (int k = 0; k < 256; k++) {
        add(k);
    }
    // Growth comes when there would be more than four keys per bucket: 256 keys fit 64 buckets,
    // the 257th brings 512 and the 2049th brings 4096.
    EXPECT_EQ(t.buckets(), 64);
    Keys before = chain(t);
    add(256);
    EXPECT_EQ(t.buckets(), 512);
    Keys after = chain(t);
    // Numbers start at 0 here, so the index of the new key, v2264, is also its position in the
    // vector. Without it the chain must be what it was before the growth.
    after.erase(after.begin() + t.get(("v" + std::to_string(256 * 7919 % 5000)).c_str()));
    EXPECT_EQ(after, before);
    for (int k = 257; k < 2048; k++) {
        add(k);
    }
    EXPECT_EQ(t.buckets(), 512);
    before = chain(t);
    expect_numbered(t, before, 0);
    add(2048);
    EXPECT_EQ(t.buckets(), 4096);
    after = chain(t);
    EXPECT_EQ(after.size(), 2049u);
    expect_numbered(t, after, 0);
}

TEST(IndexTable, SortRenumbersFromStart) {
    IndexTable t;
    apply(t, {">b", ">a", ">c"});
    t.sort(std::strcmp, 1);
    expect_numbered(t, {"a", "b", "c"}, 1);
    EXPECT_EQ(t.nth(0), nullptr);
    t.insert_last("d");
    EXPECT_EQ(t.get("d"), 4);
    expect_numbered(t, {"a", "b", "c", "d"}, 1);
    // bb takes number 3 and pushes c to 4 and d to 5.
    t.insert("bb");
    expect_numbered(t, {"a", "b", "bb", "c", "d"}, 1);
}

int reverse_order(const char* a, const char* b) {
    return std::strcmp(b, a);
}

TEST(IndexTable, SortFunctionGovernsLaterInsertion) {
    IndexTable t;
    apply(t, {"+m", "+c", "+x"});
    t.sort(reverse_order, 0);
    expect_numbered(t, {"x", "m", "c"}, 0);
    apply(t, {"+a", "+z", "+n"});
    expect_numbered(t, {"z", "x", "n", "m", "c", "a"}, 0);
    // Numbers now run from -3 to 2, so m gets -1, the same value get returns for a missing key.
    t.sort(std::strcmp, -3);
    expect_numbered(t, {"a", "c", "m", "n", "x", "z"}, -3);
}

TEST(IndexTable, SortOfManyKeysInManyBuckets) {
    IndexTable t;
    Keys sorted;
    for (int k = 0; k < 3000; k++) {
        t.insert_last(("s" + std::to_string(3000 - k)).c_str());
        sorted.push_back("s" + std::to_string(k + 1));
    }
    std::sort(sorted.begin(), sorted.end());
    t.sort(std::strcmp, 0);
    expect_numbered(t, sorted, 0);
    // The key that sorts last is the tail, whatever bucket it lies in.
    t.insert_last("tail");
    sorted.push_back("tail");
    expect_numbered(t, sorted, 0);
}

TEST(IndexTable, CopyKeepsOrderAndNumbersFromZero) {
    IndexTable t;
    apply(t, {">q", ">b", "+a", ">z"});
    t.sort(reverse_order, 5);
    IndexTable* dup = t.copy();
    // The copy walked the source, so the source cursor is at the end.
    EXPECT_EQ(t.next(), nullptr);
    expect_numbered(*dup, {"z", "q", "b", "a"}, 0);
    // The copy orders new keys with the default order, not the source's.
    dup->insert("c");
    // By the default order c goes before z, the first entry not less than it; the source's reverse
    // order would put it between q and b.
    expect_numbered(*dup, {"c", "z", "q", "b", "a"}, 0);
    expect_numbered(t, {"z", "q", "b", "a"}, 5);
    delete dup;

    IndexTable empty;
    IndexTable* none = empty.copy();
    EXPECT_EQ(none->length(), 0);
    EXPECT_EQ(none->nth(0), nullptr);
    delete none;
}

TEST(IndexTable, CursorWalksOnceThenStops) {
    IndexTable t;
    apply(t, {">a", ">b"});
    t.reset();
    EXPECT_STREQ(t.next(), "a");
    EXPECT_STREQ(t.next(), "b");
    EXPECT_EQ(t.next(), nullptr);
    EXPECT_EQ(t.next(), nullptr);
    t.reset();
    EXPECT_STREQ(t.next(), "a");
}

}  // namespace

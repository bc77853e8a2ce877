#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "table.h"
#include "table_reference.h"

namespace {

using Keys = std::vector<std::string>;

// Exposes the index size and the probe count, which are otherwise internal.
class InspectableTable : public IndexTable {
  public:
    int buckets() const { return size; }
    uint64_t visited() const { return probes(); }
};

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
    for (int k = 0; k < 3000; k++) {
        t.insert(("k" + std::to_string(k)).c_str());
    }
    // Growth and thousands of insertions in front must not move the text.
    EXPECT_EQ(held, t.nth(t.get("key")));
    EXPECT_STREQ(held, "key");
}

// A small table holds its keys without an index; once they outgrow it the
// index doubles whenever it would be more than four fifths full. Every
// answer stays the same across each growth.
TEST(IndexTable, IndexGrowsKeepingAnswers) {
    InspectableTable t;
    EXPECT_EQ(t.buckets(), 0);
    // Alternate the two insertions so that the chain is not sorted.
    auto add = [&](int k) {
        std::string key = "v" + std::to_string(k * 7919 % 5000);
        if (k % 2) {
            t.insert_last(key.c_str());
        } else {
            t.insert(key.c_str());
        }
    };
    int growths = 0;
    for (int k = 0; k < 4000; k++) {
        int before_size = t.buckets();
        Keys before = chain(t);
        add(k);
        ASSERT_EQ(t.length(), k + 1);
        // Four texts of at most six bytes still fit inside the object.
        if (k < 4) {
            EXPECT_EQ(t.buckets(), 0) << k;
        }
        if (t.buckets() == before_size) {
            continue;
        }
        growths++;
        SCOPED_TRACE(testing::Message() << "key " << k << ", " << t.buckets() << " buckets");
        EXPECT_EQ(t.buckets() & (t.buckets() - 1), 0);
        EXPECT_LE(static_cast<long long>(t.length()) * 5, static_cast<long long>(t.buckets()) * 4);
        Keys after = chain(t);
        after.erase(after.begin() + t.get(("v" + std::to_string(k * 7919 % 5000)).c_str()));
        EXPECT_EQ(after, before);
        expect_numbered(t, chain(t), 0);
    }
    EXPECT_EQ(t.buckets(), 8192);
    EXPECT_EQ(growths, 9);
}

// Lookup stays a short probe for texts that differ in a few bytes only:
// numbers, and texts sharing a long prefix or suffix.
TEST(IndexTable, KeysSpreadOverTheBuckets) {
    struct Family {
        const char* name;
        std::string (*make)(int);
    };
    const Family families[] = {
        {"numbers", [](int k) { return std::to_string(k); }},
        {"shared suffix", [](int k) { return "u" + std::to_string(k) + "@example.org"; }},
        {"shared prefix", [](int k) { return std::string(40, 'p') + std::to_string(k); }},
        {"decimals", [](int k) { return std::to_string(k / 100) + "." + std::to_string(k % 100); }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        InspectableTable t;
        const int n = 20000;
        for (int k = 0; k < n; k++) {
            t.insert_last(f.make(k).c_str());
        }
        ASSERT_EQ(t.buckets(), 32768);
        uint64_t before = t.visited();
        for (int k = 0; k < n; k++) {
            ASSERT_EQ(t.get(f.make(k).c_str()), k);
        }
        // About 1.8 buckets per found key at this load.
        EXPECT_LE(t.visited() - before, 3u * n);
    }
}

TEST(IndexTable, ManyKeysInRandomOrder) {
    std::mt19937 rng(7);
    Keys keys;
    for (int k = 0; k < 50000; k++) {
        keys.push_back(std::to_string(rng()));
    }
    IndexTable t;
    for (const std::string& key : keys) {
        t.insert(key.c_str());
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    expect_numbered(t, keys, 0);
    // Out of order now; sorted insertion still finds the first entry not less.
    t.insert_last("0");
    t.insert("00");
    keys.insert(keys.begin(), "00");
    keys.push_back("0");
    expect_numbered(t, keys, 0);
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

TEST(IndexTable, FunctionWithTiesStillOrdersTheChain) {
    auto first_byte = [](const char* a, const char* b) {
        return static_cast<int>(static_cast<unsigned char>(a[0])) -
               static_cast<int>(static_cast<unsigned char>(b[0]));
    };
    IndexTable t;
    Keys keys;
    for (int k = 0; k < 600; k++) {
        keys.push_back(std::string(1, static_cast<char>('a' + k % 26)) + std::to_string(k));
        t.insert_last(keys.back().c_str());
    }
    t.sort(first_byte, 0);
    Keys sorted = chain(t);
    ASSERT_EQ(sorted.size(), keys.size());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](auto& a, auto& b) {
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    }));
    expect_numbered(t, sorted, 0);
    // A new key goes in front of the keys the function finds equal to it.
    int before_m = static_cast<int>(
        std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k[0] < 'm'; }));
    t.insert("m-new");
    EXPECT_EQ(t.get("m-new"), before_m);
    EXPECT_EQ(t.nth(before_m + 1)[0], 'm');
}

int reverse_or_strcmp(int choice, const char* a, const char* b) {
    return choice ? std::strcmp(b, a) : std::strcmp(a, b);
}
int strcmp_order(const char* a, const char* b) {
    return reverse_or_strcmp(0, a, b);
}
int reverse_order_too(const char* a, const char* b) {
    return reverse_or_strcmp(1, a, b);
}

// Random operations on the table and on the straightforward model, comparing
// every answer. Keys come from a small alphabet (many repeats, high bytes,
// the empty text) and from a numbered range wide enough to make the table
// grow past 2048 keys. The mix of operations changes every few hundred steps,
// so that long runs of sorted insertion, of appending and of lookups occur.
class Differential {
  public:
    explicit Differential(unsigned seed)
        : rng(seed), fast(new IndexTable()), model(new ReferenceTable()) {}

    void run(int steps) {
        const Mix* mix = &mixes[0];
        for (int step = 0; step < steps; step++) {
            if (step % 400 == 0) {
                mix = &mixes[rng() % (sizeof mixes / sizeof mixes[0])];
            }
            SCOPED_TRACE(testing::Message() << "step " << step);
            one_operation(pick(*mix));
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        compare_all();
    }

  private:
    enum Op { Insert, InsertLast, Get, Nth, Next, Reset, Copy, Sort, Compare, InsertRun, Ops };
    // Weights of the operations, in the order of Op.
    struct Mix {
        int weight[Ops];
    };
    static constexpr Mix mixes[] = {
        {{35, 25, 15, 10, 5, 3, 1, 2, 1}},    // everything
        {{60, 1, 20, 12, 3, 1, 0, 1, 1}},     // mostly sorted insertion
        {{2, 70, 15, 8, 3, 1, 0, 0, 1}},      // mostly appending
        {{4, 1, 60, 25, 6, 2, 1, 0, 1}},      // mostly lookups
        {{20, 20, 10, 10, 20, 10, 0, 0, 1}},  // walks between insertions
        {{5, 5, 10, 5, 10, 5, 1, 1, 1, 4}}    // long runs of sorted insertion, unchecked
    };

    std::mt19937 rng;
    std::unique_ptr<IndexTable> fast;
    std::unique_ptr<ReferenceTable> model;

    Op pick(const Mix& mix) {
        int total = 0;
        for (int w : mix.weight) {
            total += w;
        }
        int r = static_cast<int>(rng() % total);
        int op = 0;
        while (r >= mix.weight[op]) {
            r -= mix.weight[op++];
        }
        return static_cast<Op>(op);
    }

    std::string random_key() {
        if (rng() % 3) {
            return "n" + std::to_string(rng() % 5000);
        }
        static const char alphabet[] = {'a', 'b', 'z', '0', '\x7f', '\x80', '\xff'};
        std::string key;
        for (int n = rng() % 4; n > 0; n--) {
            key += alphabet[rng() % sizeof alphabet];
        }
        return key;
    }

    void one_operation(Op op) {
        std::string key = random_key();
        switch (op) {
            case Insert:
                fast->insert(key.c_str());
                model->insert(key.c_str());
                ASSERT_EQ(fast->get(key.c_str()), model->get(key.c_str())) << key;
                break;
            case InsertLast:
                fast->insert_last(key.c_str());
                model->insert_last(key.c_str());
                ASSERT_EQ(fast->get(key.c_str()), model->get(key.c_str())) << key;
                break;
            case Get:
                ASSERT_EQ(fast->get(key.c_str()), model->get(key.c_str())) << key;
                break;
            case Nth: {
                int i = model->get(model->nth(0) ? model->nth(0) : "") - 2;
                i += static_cast<int>(rng() % (model->length() + 4));
                expect_same_text(fast->nth(i), model->nth(i));
                break;
            }
            case Next:
                expect_same_text(fast->next(), model->next());
                break;
            case Reset:
                fast->reset();
                model->reset();
                break;
            case Copy:
                fast.reset(fast->copy());
                model.reset(model->copy());
                compare_all();
                break;
            case Sort: {
                int start = static_cast<int>(rng() % 11) - 5;
                auto func = rng() % 2 ? strcmp_order : reverse_order_too;
                fast->sort(func, start);
                model->sort(func, start);
                compare_all();
                break;
            }
            case InsertRun:
                // Many sorted insertions with no query in between.
                for (int n = static_cast<int>(rng() % 3000); n > 0; n--) {
                    key = random_key();
                    fast->insert(key.c_str());
                    model->insert(key.c_str());
                }
                break;
            default:
                compare_all();
        }
    }

    static void expect_same_text(const char* got, const char* want) {
        if (!want) {
            ASSERT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            ASSERT_STREQ(got, want);
        }
    }

    // Also leaves both cursors at the end.
    void compare_all() {
        ASSERT_EQ(fast->length(), model->length());
        fast->reset();
        model->reset();
        for (int pos = 0;; pos++) {
            const char* want = model->next();
            const char* got = fast->next();
            expect_same_text(got, want);
            if (!want) {
                break;
            }
            ASSERT_EQ(fast->get(got), model->get(want)) << want;
            if (pos % 61 == 0) {
                int i = model->get(want);
                expect_same_text(fast->nth(i), want);
            }
        }
    }
};

// Keys inserted sorted in a long run are linked in by one sort when the chain
// is next needed; the chain must be the one sorted insertion one by one gives:
// the keys in strcmp order. Keys share long prefixes around the 16 bytes the
// sort compares first, and carry bytes from 0x80 up.
TEST(IndexTable, LongRunOfSortedInsertionGivesSortedChain) {
    std::mt19937 rng(7);
    Keys keys;
    for (int k = 0; k < 20000; k++) {
        std::string key(rng() % 20, 'p');
        for (int n = rng() % 4; n > 0; n--) {
            key += static_cast<char>(rng() % 2 ? 'a' + rng() % 3 : 0x7e + rng() % 4);
        }
        keys.push_back(key);
    }
    for (Keys start : {Keys{}, Keys{"m", "n"}, Keys{"\xfe", "\xff"}}) {
        SCOPED_TRACE(testing::Message() << "keys before: " << start.size());
        IndexTable t;
        Keys held = start;
        for (const std::string& key : start) {
            t.insert(key.c_str());
        }
        // A walk under way stands on the second key when the run begins.
        t.reset();
        t.next();
        for (const std::string& key : keys) {
            t.insert(key.c_str());
        }
        held.insert(held.end(), keys.begin(), keys.end());
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        if (!start.empty()) {
            const char* cursor = t.next();
            ASSERT_NE(cursor, nullptr);
            EXPECT_EQ(cursor, start[1]);
            auto behind = std::find(held.begin(), held.end(), start[1]) + 1;
            const char* following = t.next();
            if (behind == held.end()) {
                EXPECT_EQ(following, nullptr);
            } else {
                ASSERT_NE(following, nullptr);
                EXPECT_EQ(following, *behind);
            }
        }
        expect_numbered(t, held, 0);
        // The tree built for the chain keeps working for later insertions.
        t.insert("zzz-last");
        t.insert("");
        held.push_back("zzz-last");
        held.push_back("");
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        expect_numbered(t, held, 0);
    }
}

// Keys waiting for the sort that links them in are compared by their first
// sixteen bytes taken as numbers, then by the rest: runs sharing eight or
// sixteen bytes, keys that are prefixes of others, the empty key and high
// bytes must still come out in strcmp order, in small and large runs.
Keys keys_after(const std::string& stem, int n, int longest, std::mt19937& rng) {
    static const char tail[] = {'a', 'b', 'c', '\x7f', '\x80', '\xfe'};
    Keys keys;
    for (int k = 0; k < n; k++) {
        std::string key = stem;
        for (int m = static_cast<int>(rng() % (longest + 1)); m > 0; m--) {
            key += tail[rng() % sizeof tail];
        }
        keys.push_back(key);
    }
    return keys;
}

TEST(IndexTable, WaitingKeysSortByteForByte) {
    std::mt19937 rng(11);
    Keys staircase;  // each key leaves the run one byte further down
    for (int k = 0; k < 1500; k++) {
        staircase.push_back(std::string(k, 'q') + "r");
        staircase.push_back(std::string(k, 'q') + "\xf0");
    }
    Keys prefixes;  // every key a prefix of the next
    for (int k = 0; k <= 40; k++) {
        prefixes.push_back(std::string(k, '\x90'));
    }
    struct Case {
        const char* name;
        Keys keys;
    };
    const Case cases[] = {
        {"eight shared bytes", keys_after("abcdefgh", 6000, 5, rng)},
        {"seven shared bytes", keys_after("abcdefg", 6000, 5, rng)},
        {"sixteen shared bytes", keys_after("0123456789abcdef", 6000, 5, rng)},
        {"fifteen shared bytes", keys_after("0123456789abcde", 6000, 5, rng)},
        {"high shared bytes", keys_after("\xff\xfe\x80\x81\xff\xfe\x80\x81\xc3", 6000, 5, rng)},
        {"short keys", keys_after("", 20000, 12, rng)},
        {"few keys", keys_after("ab", 300, 4, rng)},
        {"staircase", staircase},
        {"prefixes and the empty key", prefixes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexTable t;
        Keys keys = c.keys;
        std::shuffle(keys.begin(), keys.end(), rng);
        for (const std::string& key : keys) {
            t.insert(key.c_str());
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        expect_numbered(t, keys, 0);
    }
}

TEST(IndexTable, AgreesWithStraightforwardModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 20240611u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The hash key changes with the run too: no answer may depend on it.
        set_index_table_seed(seed * 0x9e3779b97f4a7c15ull);
        Differential(seed).run(8000);
    }
}

}  // namespace

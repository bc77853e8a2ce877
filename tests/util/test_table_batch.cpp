// Inserting many keys at once, and placing many waiting keys on several
// threads, against the same work done one key at a time on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "table.h"
#include "textset.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

using Keys = std::vector<std::string>;

// The chain, then every key's index, as one list to compare.
Keys walk(IndexTable& t) {
    Keys seen;
    t.reset();
    while (const char* key = t.next()) {
        seen.push_back(key);
    }
    for (const std::string& key : Keys(seen)) {
        seen.push_back(std::to_string(t.get(key.c_str())));
    }
    return seen;
}

Keys random_keys(std::mt19937& rng, int n, const std::string& stem, int longest) {
    static const char bytes[] = {'a', 'b', 'z', '\t', '\x7f', '\x80', '\xff'};
    Keys keys;
    for (int k = 0; k < n; k++) {
        std::string key = stem.substr(0, rng() % (stem.size() + 1));
        for (int m = static_cast<int>(rng() % (longest + 1)); m > 0; m--) {
            key += bytes[rng() % sizeof bytes];
        }
        keys.push_back(key);
    }
    return keys;
}

int reverse_order(const char* a, const char* b) {
    return std::strcmp(b, a);
}

// How a table is filled before the batch: by sorted insertion, by appending
// (a listed chain out of order), or sorted under another function.
enum class Before { sorted, appended, reversed };

void fill(IndexTable& t, Before how, const Keys& keys) {
    if (how == Before::reversed) {
        t.sort(reverse_order, 0);
    }
    for (const std::string& key : keys) {
        if (how == Before::appended) {
            t.insert_last(key.c_str());
        } else {
            t.insert(key.c_str());
        }
    }
}

TEST(IndexTableBatch, InsertAllAsOneByOne) {
    struct Case {
        const char* name;
        Before how;
        int held;   // keys in the table before the batch
        int batch;  // keys of the batch, some held already, some twice
        bool settle_first;
    };
    const Case cases[] = {
        {"empty table, small batch", Before::sorted, 0, 5, false},
        {"empty table, large batch", Before::sorted, 0, 3000, false},
        {"small table grows in the batch", Before::sorted, 3, 40, false},
        {"sorted chain, keys waiting", Before::sorted, 500, 2000, false},
        {"sorted chain, settled", Before::sorted, 500, 2000, true},
        {"listed chain out of order", Before::appended, 300, 1500, true},
        {"listed chain, small", Before::appended, 4, 12, true},
        {"chain under another order", Before::reversed, 400, 1500, true},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys held = random_keys(rng, c.held, "shared-prefix-", 6);
        Keys batch = random_keys(rng, c.batch, "shared-prefix-", 6);
        for (size_t k = 0; k < held.size() && k < batch.size(); k += 3) {
            batch[k] = held[k];
        }
        IndexTable one;
        IndexTable all;
        fill(one, c.how, held);
        fill(all, c.how, held);
        if (c.settle_first) {
            one.settle();
            all.settle();
        }
        std::vector<const char*> texts;
        for (const std::string& key : batch) {
            one.insert(key.c_str());
            texts.push_back(key.c_str());
        }
        texts.push_back(nullptr);  // ignored, as insert ignores it
        all.insert_all(texts.data(), texts.size());
        EXPECT_EQ(all.length(), one.length());
        EXPECT_EQ(walk(all), walk(one));
    }
}

TEST(IndexTableBatch, SettleOnThreadsAsOnOne) {
    struct Case {
        const char* name;
        const char* stem;  // shared by many keys, in part
        int held;          // keys placed on the chain first
        int waiting;
    };
    const Case cases[] = {
        {"many waiting keys", "", 0, 150000},
        {"many keys sharing long prefixes", "0123456789abcdefghij", 0, 120000},
        {"merged into a settled chain", "ab", 20000, 100000},
        {"merged into a longer settled chain", "ab", 100000, 20000},
        {"too few to share out", "x", 0, 3000},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys held = random_keys(rng, c.held, c.stem, 10);
        Keys waiting = random_keys(rng, c.waiting, c.stem, 10);
        Keys expected;
        for (int threads : {1, 2, 5, 16}) {
            SCOPED_TRACE(threads);
            IndexTable t;
            fill(t, Before::sorted, held);
            t.settle();
            fill(t, Before::sorted, waiting);
            t.settle(threads);
            Keys seen = walk(t);
            if (threads == 1) {
                // The chain half of the walk is the distinct keys in strcmp order.
                std::vector<std::string> sorted(held);
                sorted.insert(sorted.end(), waiting.begin(), waiting.end());
                std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
                    return std::strcmp(a.c_str(), b.c_str()) < 0;
                });
                sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
                ASSERT_EQ(seen.size(), 2 * sorted.size());
                EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), seen.begin()));
                expected = seen;
            } else {
                EXPECT_EQ(seen, expected);
            }
        }
    }
}

// A walk that settles gives the chain that settling and walking give, each
// text with its length, and leaves the table as settling leaves it: whether
// the sort gives the texts as it places them or the chain is walked after.
TEST(IndexTableBatch, SettleWalkGivesTheChain) {
    struct Case {
        const char* name;
        Before how;
        int held;     // keys placed on the chain first
        int waiting;  // keys inserted after, left waiting
    };
    const Case cases[] = {
        {"small table", Before::sorted, 0, 6},
        {"waiting keys only", Before::sorted, 0, 3000},
        {"many waiting keys", Before::sorted, 0, 150000},
        {"sorted again with a shorter chain", Before::sorted, 2000, 20000},
        {"merged into a longer chain", Before::sorted, 20000, 3000},
        {"nothing waiting", Before::sorted, 5000, 0},
        {"listed chain", Before::appended, 3000, 0},
        {"chain under another order", Before::reversed, 1000, 4000},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys held = random_keys(rng, c.held, "0123456789abcdefghij", 10);
        Keys waiting = random_keys(rng, c.waiting, "0123456789abcdefghij", 10);
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            IndexTable walked;
            IndexTable settled;
            for (IndexTable* t : {&walked, &settled}) {
                fill(*t, c.how, held);
                t->settle();
                fill(*t, c.how == Before::appended ? Before::sorted : c.how, waiting);
            }
            Keys given;
            size_t wrong_lengths = 0;
            walked.settle_walk(threads, [&](const char* const* texts, const size_t* lengths, size_t n) {
                for (size_t k = 0; k < n; k++) {
                    given.push_back(texts[k]);
                    wrong_lengths += lengths[k] != std::strlen(texts[k]);
                }
            });
            settled.settle(threads);
            Keys expected = walk(settled);
            EXPECT_EQ(wrong_lengths, 0u);
            ASSERT_EQ(given.size() * 2, expected.size());
            EXPECT_TRUE(std::equal(given.begin(), given.end(), expected.begin()));
            EXPECT_EQ(walk(walked), expected);
        }
    }
}

}  // namespace

namespace {

HashedText hashed(const std::string& key, uint64_t seed) {
    return {key.c_str(), key.size(), XXH3_64bits_withSeed(key.data(), key.size(), seed)};
}

}  // namespace

// Texts found apart, in sets that split them by hash, taken whole into one
// table: the same chain and indices as inserting them one by one,
// lookups after (the index is built again), and `holds` agreeing with `get`.
TEST(IndexTableBatch, AbsorbAsOneByOne) {
    struct Case {
        const char* name;
        Before how;
        int held;
        int fresh;
        int parts;
    };
    const Case cases[] = {
        {"empty table, one small part", Before::sorted, 0, 3, 1},
        {"small table, parts that stay small", Before::sorted, 2, 12, 4},
        {"sorted chain, many parts", Before::sorted, 300, 5000, 16},
        {"listed chain out of order", Before::appended, 200, 3000, 3},
        {"chain under another order", Before::reversed, 100, 2000, 5},
        {"nothing new", Before::sorted, 50, 0, 4},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys held = random_keys(rng, c.held, "prefix-", 6);
        IndexTable one;
        IndexTable all;
        fill(one, c.how, held);
        fill(all, c.how, held);
        one.settle();
        all.settle();
        // New texts only, each in the part its hash picks.
        std::vector<std::unique_ptr<TextSet>> sets;
        uint64_t seed = index_table_seed();
        for (int p = 0; p < c.parts; p++) {
            sets.push_back(std::make_unique<TextSet>(seed, p % 2 == 1));
        }
        for (const std::string& key : random_keys(rng, c.fresh, "prefix-", 6)) {
            HashedText text = hashed(key, seed);
            if (!all.holds(text, seed)) {
                one.insert(key.c_str());
                sets[text.hash % sets.size()]->insert_all(&text, 1, seed);
            }
        }
        all.absorb(sets, 3);
        for (const auto& set : sets) {
            EXPECT_EQ(set->size(), 0u);
        }
        EXPECT_EQ(all.length(), one.length());
        EXPECT_EQ(walk(all), walk(one));
        all.insert("one more, after the absorb");
        one.insert("one more, after the absorb");
        EXPECT_EQ(walk(all), walk(one));
        for (const std::string& key : random_keys(rng, 200, "prefix-", 6)) {
            EXPECT_EQ(all.holds(hashed(key, seed), seed), all.get(key.c_str()) >= 0) << key;
            EXPECT_EQ(all.holds(hashed(key, seed ^ 1), seed ^ 1), all.get(key.c_str()) >= 0) << key;
        }
    }
}


// A text met under the tag of a shorter held one is told apart without
// reading past the held text: a long text has a block of its own that ends
// with it, where a read further on is caught by the address sanitizer.
TEST(IndexTableBatch, SameTagLongerTextReadsNoFurtherThanTheHeldOne) {
    IndexTable t;
    const std::string held(3 << 19, 'h');
    for (int k = 0; k < 20; k++) {
        t.insert_last(("short " + std::to_string(k)).c_str());
    }
    t.insert_last(held.c_str());
    uint64_t seed = index_table_seed();
    const std::string longer = held + " and more";
    HashedText forged = hashed(longer, seed);
    forged.hash = hashed(held, seed).hash;
    EXPECT_FALSE(t.holds(forged, seed));
    t.insert_all(&forged, 1, seed);
    EXPECT_EQ(t.length(), 22);
}

// A set of texts against a sorted list of the distinct ones: batches with
// repeats inside and across them, the empty text, texts of their own block
// (over 1 MiB) and texts hashed under another seed; holds, the count and the
// texts it gives back.
TEST(TextSet, HoldsEachTextOnce) {
    std::mt19937 rng(23);
    const uint64_t seed = index_table_seed();
    for (bool tight : {false, true}) {
        SCOPED_TRACE(tight ? "tight" : "doubling");
        TextSet set(seed, tight);
        std::vector<std::string> distinct;
        Keys pool = random_keys(rng, 30000, "a longer shared prefix ", 12);
        pool.push_back("");
        pool.push_back(std::string(3 << 19, 'L'));
        pool.push_back(std::string(3 << 19, 'L') + "x");
        for (int batch = 0; batch < 40; batch++) {
            std::vector<std::string> texts;
            for (int k = static_cast<int>(rng() % 3000); k > 0; k--) {
                texts.push_back(pool[rng() % (batch < 20 ? pool.size() / 4 : pool.size())]);
            }
            if (batch == 7) {
                texts.insert(texts.end(), pool.end() - 3, pool.end());
            }
            const uint64_t used = batch % 3 == 0 ? seed ^ 0x5eed : seed;
            std::vector<HashedText> hashed_texts;
            for (const std::string& text : texts) {
                hashed_texts.push_back(hashed(text, used));
            }
            set.insert_all(hashed_texts.data(), hashed_texts.size(), used);
            distinct.insert(distinct.end(), texts.begin(), texts.end());
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            ASSERT_EQ(set.size(), distinct.size()) << "batch " << batch;
        }
        for (int k = 0; k < 2000; k++) {
            const std::string& text = pool[rng() % pool.size()];
            bool held = std::binary_search(distinct.begin(), distinct.end(), text);
            EXPECT_EQ(set.holds(hashed(text, seed), seed), held);
            EXPECT_EQ(set.holds(hashed(text, seed + 1), seed + 1), held);
        }
        std::vector<std::string> given;
        set.each_text([&](const char* text) { given.push_back(text); });
        std::sort(given.begin(), given.end());
        EXPECT_EQ(given, distinct);

        // Texts held back are still held, but only the later ones are given.
        set.keep_back();
        std::vector<HashedText> later;
        std::vector<std::string> fresh;
        for (int k = 0; k < 500; k++) {
            fresh.push_back(k % 2 ? distinct[rng() % distinct.size()] : "later " + std::to_string(k));
        }
        fresh.push_back(std::string(3 << 19, 'M'));
        for (const std::string& text : fresh) {
            later.push_back(hashed(text, seed));
        }
        set.insert_all(later.data(), later.size(), seed);
        std::vector<std::string> expected;
        for (const std::string& text : fresh) {
            if (!std::binary_search(distinct.begin(), distinct.end(), text)) {
                expected.push_back(text);
            }
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        given.clear();
        set.each_text([&](const char* text) { given.push_back(text); });
        std::sort(given.begin(), given.end());
        EXPECT_EQ(given, expected);
        EXPECT_EQ(set.size(), expected.size());
        EXPECT_TRUE(set.holds(hashed(distinct.front(), seed), seed));
    }
}

// Texts under one forged tag, one probe run: told apart by their length
// byte and their bytes on both sides of the lengths a byte holds (255 and
// more compare to the end), down to the last byte; each held once, and the
// texts given back one by one.
TEST(TextSet, SameTagTextsOfEveryLength) {
    const uint64_t seed = index_table_seed();
    Keys texts;
    for (size_t length : {0, 1, 7, 8, 9, 16, 200, 253, 254, 255, 256, 257, 300, 1000}) {
        texts.push_back(std::string(length, 'a'));
        if (length > 0) {
            texts.push_back(std::string(length - 1, 'a') + "b");
        }
    }
    for (bool tight : {false, true}) {
        TextSet set(seed, tight);
        std::vector<HashedText> forged;
        for (int round = 0; round < 2; round++) {
            for (const std::string& text : texts) {
                forged.push_back(hashed(text, seed));
                forged.back().hash = 0x123456789abcdef0ull;
            }
        }
        set.insert_all(forged.data(), forged.size(), seed);
        EXPECT_EQ(set.size(), texts.size());
        Keys given;
        set.each_text([&](const char* text) { given.push_back(text); });
        EXPECT_EQ(given, texts);
        for (const HashedText& text : forged) {
            EXPECT_TRUE(set.holds(text, seed));
        }
        const std::string unheld(255, 'c');
        HashedText other = hashed(unheld, seed);
        other.hash = forged[0].hash;
        EXPECT_FALSE(set.holds(other, seed));
    }
}

// The texts after a mark are forgotten, those of new blocks and of blocks
// of their own included; the ones before it are given as before.
TEST(TextSet, ForgetsTheTextsSinceTheMark) {
    const uint64_t seed = index_table_seed();
    std::mt19937 rng(31);
    for (int kept : {0, 1, 3000}) {
        TextSet set(seed);
        std::vector<HashedText> before;
        Keys first = random_keys(rng, kept, "first ", 20);
        for (const std::string& text : first) {
            before.push_back(hashed(text, seed));
        }
        set.insert_all(before.data(), before.size(), seed);
        Keys expected;
        set.each_text([&](const char* text) { expected.push_back(text); });
        set.mark();
        Keys later = random_keys(rng, 50000, "later ", 30);
        later.push_back(std::string(3 << 19, 'x'));
        std::vector<HashedText> after;
        for (const std::string& text : later) {
            after.push_back(hashed(text, seed));
        }
        set.insert_all(after.data(), after.size(), seed);
        set.forget_since_mark();
        EXPECT_EQ(set.size(), expected.size());
        Keys given;
        set.each_text([&](const char* text) { given.push_back(text); });
        EXPECT_EQ(given, expected);
    }
}

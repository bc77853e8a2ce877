// The sort of a table's entries by text, on one thread and on several,
// against std::sort under strcmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "table_store.h"

namespace {

using Texts = std::vector<std::string>;

// n distinct texts: a random part of `stem`, then up to `longest` bytes from
// a few that sort apart as signed and as unsigned chars.
Texts distinct_texts(std::mt19937& rng, size_t n, const std::string& stem, int longest,
                     bool whole_stem) {
    static const char bytes[] = {'a', 'b', 'z', '\x01', '\x7f', '\x80', '\xc3', '\xff'};
    Texts texts;
    while (texts.size() < n) {
        std::string text = whole_stem ? stem : stem.substr(0, rng() % (stem.size() + 1));
        for (int m = static_cast<int>(rng() % (longest + 1)); m > 0; m--) {
            text += bytes[rng() % sizeof bytes];
        }
        texts.push_back(text);
        if (texts.size() == n) {
            std::sort(texts.begin(), texts.end());
            texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        }
    }
    std::shuffle(texts.begin(), texts.end(), rng);
    return texts;
}

// The entries after `skip` sorted by sort_by_text, as texts.
Texts sorted_by_table(const Texts& texts, size_t skip, int threads) {
    std::vector<const char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
    }
    std::vector<unsigned> entries;
    for (size_t e = skip; e < texts.size(); e++) {
        entries.push_back(static_cast<unsigned>(e));
    }
    sort_by_text(entries.data(), entries.data() + entries.size(), pointers.data(), threads);
    Texts order;
    for (unsigned e : entries) {
        order.push_back(texts[e]);
    }
    return order;
}

Texts sorted_by_strcmp(Texts texts, size_t skip) {
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(skip));
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return texts;
}

// Where two orders first differ, "" when they do not: a short message for a
// long list.
std::string first_difference(const Texts& seen, const Texts& expected) {
    if (seen.size() != expected.size()) {
        return "sizes " + std::to_string(seen.size()) + " and " + std::to_string(expected.size());
    }
    auto diff = std::mismatch(seen.begin(), seen.end(), expected.begin());
    if (diff.first == seen.end()) {
        return "";
    }
    return "at " + std::to_string(diff.first - seen.begin()) + ": " + *diff.first + " for " +
           *diff.second;
}

TEST(TableSortParallel, ThreadsGiveStrcmpOrder) {
    std::mt19937 rng(17);
    Texts staircase;  // each text leaves the run of q's one byte further on
    for (int k = 0; k < 400; k++) {
        staircase.push_back(std::string(k, 'q') + "r");
        staircase.push_back(std::string(k, 'q') + "\xf0");
        staircase.push_back(std::string(k, 'q'));
    }
    struct Case {
        const char* name;
        Texts texts;
        size_t skip;  // entries before these, not sorted
    };
    const Case cases[] = {
        {"few texts", distinct_texts(rng, 300, "ab", 6, false), 0},
        {"one spread of two bytes", distinct_texts(rng, 5000, "th", 8, true), 0},
        {"short texts, high bytes", distinct_texts(rng, 70000, "", 9, false), 0},
        {"eight shared bytes", distinct_texts(rng, 70000, "abcdefgh", 8, true), 0},
        {"sixteen shared bytes", distinct_texts(rng, 70000, "0123456789abcdef", 8, true), 0},
        {"fifteen and seventeen", distinct_texts(rng, 70000, "0123456789abcdefg", 8, false), 0},
        {"long shared prefix", distinct_texts(rng, 70000, std::string(45, '\xe2') + "x", 9, true), 0},
        {"mostly one start", distinct_texts(rng, 70000, "the purple wagon shines", 9, false), 0},
        {"after held entries", distinct_texts(rng, 90000, "kl", 9, false), 20000},
        {"staircase", staircase, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texts expected = sorted_by_strcmp(c.texts, c.skip);
        for (int threads : {1, 2, 7, 15}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(first_difference(sorted_by_table(c.texts, c.skip, threads), expected), "");
        }
    }
}

// From a million texts one thread sorts in batches as the threads do.
TEST(TableSort, OneThreadSortsAMillionInBatches) {
    std::mt19937 rng(23);
    Texts texts = distinct_texts(rng, (1 << 20) + 3, "th", 14, false);
    EXPECT_EQ(first_difference(sorted_by_table(texts, 0, 1), sorted_by_strcmp(texts, 0)), "");
}

}  // namespace

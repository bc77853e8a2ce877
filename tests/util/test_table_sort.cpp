// The sort of a table's entries by text, on one thread and on several,
// against std::sort under strcmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "table_sort.h"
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

// Where the texts lie: apart, each in its own string, or back to back with
// a NUL each, as a table's blocks hold them, but for every seventh text,
// which lies on its own, a gap of a NUL and a byte before every thirteenth,
// and one byte, its length as a set keeps it, before every eleventh.
enum class Layout { apart, back_to_back };

struct LaidTexts {
    std::vector<char> bytes;
    std::vector<std::string> own;
    std::vector<const char*> pointers;
};

void lay_out(const Texts& texts, Layout layout, LaidTexts& laid) {
    if (layout == Layout::apart) {
        for (const std::string& text : texts) {
            laid.pointers.push_back(text.c_str());
        }
        return;
    }
    size_t bytes = 0;
    for (const std::string& text : texts) {
        bytes += text.size() + 3;
    }
    laid.bytes.reserve(bytes);
    laid.own.reserve(texts.size());
    std::vector<size_t> at;
    for (size_t k = 0; k < texts.size(); k++) {
        if (k % 7 == 3) {
            laid.own.push_back(texts[k]);
            at.push_back(SIZE_MAX);
            continue;
        }
        if (k % 13 == 5) {
            laid.bytes.push_back('\0');
            laid.bytes.push_back('g');
        }
        if (k % 11 == 2) {
            laid.bytes.push_back(static_cast<char>(texts[k].size()));
        }
        at.push_back(laid.bytes.size());
        laid.bytes.insert(laid.bytes.end(), texts[k].begin(), texts[k].end());
        laid.bytes.push_back('\0');
    }
    size_t own = 0;
    for (size_t k = 0; k < texts.size(); k++) {
        laid.pointers.push_back(at[k] == SIZE_MAX ? laid.own[own++].c_str() : &laid.bytes[at[k]]);
    }
}

// The entries after `skip` sorted by sort_by_text, as texts: given counting
// up, as a table gives its waiting entries, or out of order. The stretches
// given along the way must be the result, in order, with the texts' lengths.
Texts sorted_by_table(const Texts& texts, size_t skip, int threads, bool counting = true,
                      Layout layout = Layout::apart) {
    LaidTexts laid;
    lay_out(texts, layout, laid);
    const std::vector<const char*>& pointers = laid.pointers;
    std::vector<unsigned> entries;
    for (size_t e = skip; e < texts.size(); e++) {
        entries.push_back(static_cast<unsigned>(e));
    }
    if (!counting) {
        std::reverse(entries.begin(), entries.end());
        std::swap(entries.front(), entries[entries.size() / 2]);
    }
    std::vector<unsigned> given;
    size_t wrong_lengths = 0;
    size_t wrong_texts = 0;
    sort_by_text(entries.data(), entries.data() + entries.size(), pointers.data(), threads,
                 [&](const unsigned* stretch, const char* const* given_texts, const size_t* lengths,
                     size_t n) {
                     for (size_t k = 0; k < n; k++) {
                         given.push_back(stretch[k]);
                         wrong_lengths += lengths[k] != texts[stretch[k]].size();
                         wrong_texts += given_texts[k] != pointers[stretch[k]];
                     }
                 });
    EXPECT_EQ(wrong_lengths, 0u);
    EXPECT_EQ(wrong_texts, 0u);
    EXPECT_TRUE(given == entries) << "the stretches given are not the sorted entries";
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

// Texts of about 8, 16 and 24 bytes, where a key's words end, that share
// all of those bytes or all but the last, and the empty text.
Texts word_edges(std::mt19937& rng, size_t n) {
    Texts texts{""};
    for (size_t k = 0; texts.size() < n; k++) {
        size_t length = 8 * (1 + k % 3) + rng() % 3 - 1;
        std::string text(length, 'w');
        text[length - 1] = "w\x80\xff"[k % 3];
        for (int m = static_cast<int>(rng() % 4); m > 0; m--) {
            text += static_cast<char>(rng() % 256 | 1);
        }
        texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::shuffle(texts.begin(), texts.end(), rng);
    return texts;
}

TEST(TableSortParallel, ThreadsGiveStrcmpOrder) {
    std::mt19937 rng(17);
    Texts staircase;  // each text leaves the run of q's one byte further on
    for (int k = 0; k < 400; k++) {
        staircase.push_back(std::string(k, 'q') + "r");
        staircase.push_back(std::string(k, 'q') + "\xf0");
        staircase.push_back(std::string(k, 'q'));
    }
    // Entries carry lengths up to 2^15 - 2 among 70000 entries: a few texts
    // are longer, and some share all of such a length.
    Texts long_ones = distinct_texts(rng, 70000, "lo", 9, false);
    for (int k = 0; k < 6; k++) {
        long_ones[static_cast<size_t>(k) * 9000] = std::string(32766 + k / 2, '\xc3') + (k % 2 ? "b" : "");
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
        {"word edges", word_edges(rng, 70000), 0},
        {"longer than a packed length", long_ones, 0},
        {"one text", {"solo"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texts expected = sorted_by_strcmp(c.texts, c.skip);
        for (int threads : {1, 2, 7, 15}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(first_difference(sorted_by_table(c.texts, c.skip, threads), expected), "");
        }
        for (int threads : {1, 7}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, entries out of order");
            EXPECT_EQ(first_difference(sorted_by_table(c.texts, c.skip, threads, false), expected), "");
        }
        for (int threads : {1, 2, 15}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, texts back to back");
            EXPECT_EQ(first_difference(
                          sorted_by_table(c.texts, c.skip, threads, true, Layout::back_to_back),
                          expected),
                      "");
        }
    }
}

// From a million texts one thread sorts in batches as the threads do.
TEST(TableSort, OneThreadSortsAMillionInBatches) {
    std::mt19937 rng(23);
    Texts texts = distinct_texts(rng, (1 << 20) + 3, "th", 14, false);
    Texts edges = word_edges(rng, 40000);
    texts.insert(texts.end(), edges.begin(), edges.end());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::shuffle(texts.begin(), texts.end(), rng);
    Texts expected = sorted_by_strcmp(texts, 0);
    EXPECT_EQ(first_difference(sorted_by_table(texts, 0, 1), expected), "");
    EXPECT_EQ(first_difference(sorted_by_table(texts, 0, 1, true, Layout::back_to_back), expected),
              "");
}

// A key holds a text's 16 bytes from a depth on, zeros after its end, read
// without a byte past the NUL: every length a key ends in, at each depth.
TEST(TableSort, KeysHoldTheBytesFromTheirDepth) {
    std::string all;
    for (int k = 0; k < 40; k++) {
        all += static_cast<char>(k % 3 == 0 ? 0xff - k : 'a' + k);
    }
    for (unsigned length = 0; length <= all.size(); length++) {
        // The text at the end of its own allocation, so that a read past
        // its NUL shows under the address sanitizer.
        std::unique_ptr<char[]> text(new char[length + 1]);
        std::memcpy(text.get(), all.data(), length);
        text[length] = '\0';
        for (unsigned depth = 0; depth <= length; depth += length < 20 ? 1 : 7) {
            SCOPED_TRACE("length " + std::to_string(length) + ", depth " + std::to_string(depth));
            unsigned char bytes[16] = {};
            std::memcpy(bytes, text.get() + depth, std::min(16u, length - depth));
            uint64_t high = 0;
            uint64_t low = 0;
            for (int b = 0; b < 8; b++) {
                high = high << 8 | bytes[b];
                low = low << 8 | bytes[8 + b];
            }
            textsort::SortKey key = textsort::sort_key(text.get(), depth, length, 9);
            EXPECT_EQ(key.high, high);
            EXPECT_EQ(key.low, low);
            EXPECT_EQ(key.entry, 9u);
            EXPECT_EQ(key.length, length);
        }
    }
}

// Entries packed with lengths as far as the bits above the entry numbers
// hold them; a longer length reads as none, and with no bits to spare the
// entries stay plain.
TEST(TableSort, PackedEntriesKeepEntryAndLength) {
    struct Case {
        unsigned entry_bits;
        unsigned entry;
        size_t length;
        bool has_length;
    };
    const Case cases[] = {
        {23, 4292228, 35, true},  {23, 0, 0, true},      {23, (1u << 23) - 1, 510, true},
        {23, 7, 511, false},      {23, 7, 100000, false}, {28, (1u << 28) - 1, 14, true},
        {28, 5, 15, false},       {1, 1, (1u << 31) - 2, true}, {32, 0xffffffffu, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry_bits) + " bits, length " + std::to_string(c.length));
        textsort::Packing packing;
        packing.entry_bits = c.entry_bits;
        unsigned packed = packing.pack(c.entry, c.length);
        EXPECT_EQ(packing.entry(packed), c.entry);
        EXPECT_EQ(packing.has_length(packed), c.has_length);
        if (c.has_length) {
            EXPECT_EQ(packing.length(packed), c.length);
        }
    }
}

}  // namespace

// Sorting a table's entries by text: the step that orders a large symbol set
// once before it is written.
#include "table_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A text's first 16 bytes as two big-endian numbers, zeros behind its end,
// so that comparing them compares the texts as strcmp does as far as they
// reach.
struct SortKey {
    uint64_t high;
    uint64_t low;
    unsigned entry;
};

uint64_t big_endian(const unsigned char* p) {
    uint64_t v = 0;
    for (int k = 0; k < 8; k++) {
        v = (v << 8) | p[k];
    }
    return v;
}

SortKey sort_key(const char* text, unsigned entry) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, text, strnlen(text, 16));
    return SortKey{big_endian(bytes), big_endian(bytes + 8), entry};
}

struct KeyOrder {
    const char* const* texts;
    bool operator()(const SortKey& a, const SortKey& b) const {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        // The same 16 bytes in two distinct texts: both are longer.
        return (a.low & 0xff) != 0 && std::strcmp(texts[a.entry] + 16, texts[b.entry] + 16) < 0;
    }
};

// Below this many keys one comparison sort is quicker than spreading them.
const size_t spread_from = 4096;
// Keys are spread by their first two bytes.
const int spread_bits = 16;

}  // namespace

// The keys are spread into runs by their first two bytes, a counting pass and
// a moving pass, and each run is sorted on its own: the runs are independent
// key ranges, which is where several threads could share the work.
void sort_by_text(unsigned* first, unsigned* last, const char* const* texts, int threads) {
    static_cast<void>(threads);
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) {
        return;
    }
    std::vector<SortKey> keys(n);
    for (size_t k = 0; k < n; k++) {
        keys[k] = sort_key(texts[first[k]], first[k]);
    }
    KeyOrder order{texts};
    if (n < spread_from) {
        std::sort(keys.begin(), keys.end(), order);
    } else {
        const int shift = 64 - spread_bits;
        std::vector<size_t> start((size_t{1} << spread_bits) + 1, 0);
        for (const SortKey& key : keys) {
            start[(key.high >> shift) + 1]++;
        }
        for (size_t b = 1; b < start.size(); b++) {
            start[b] += start[b - 1];
        }
        std::vector<SortKey> spread(n);
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (const SortKey& key : keys) {
            spread[fill[key.high >> shift]++] = key;
        }
        for (size_t b = 0; b + 1 < start.size(); b++) {
            if (start[b + 1] - start[b] > 1) {
                std::sort(spread.begin() + start[b], spread.begin() + start[b + 1], order);
            }
        }
        keys.swap(spread);
    }
    for (size_t k = 0; k < n; k++) {
        first[k] = keys[k].entry;
    }
}

#ifndef COLSIFT_TABLE_SORT_H
#define COLSIFT_TABLE_SORT_H

// The parts of the sort by text that its two stages share: the keys it
// compares, the spread of the entries into buckets, and small helpers.
#include "table_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace textsort {

// A text's 16 bytes from some depth on as two big-endian numbers, zeros
// behind its end, so that comparing them compares the texts as strcmp does
// as far as they reach; `length` is the whole text's. The key points at its
// text, so that going deeper, and giving the sorted texts, need not look up
// the entry's pointer again.
struct SortKey {
    uint64_t high;
    uint64_t low;
    const char* text;
    unsigned entry;
    unsigned length;
};

inline uint64_t big_endian(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint32_t big_endian_half(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The `rest` bytes at `p` (at most 8) as the top of a big-endian number,
// zeros below, read by loads that end where the bytes end, which overlap
// when fewer: nothing past the bytes is read.
inline uint64_t big_endian_head(const char* p, unsigned rest) {
    if (rest >= 8) {
        return big_endian(p);
    }
    if (rest >= 4) {
        return static_cast<uint64_t>(big_endian_half(p)) << 32 |
               static_cast<uint64_t>(big_endian_half(p + rest - 4)) << (64 - 8 * rest);
    }
    if (rest == 0) {
        return 0;
    }
    auto byte = [&](unsigned at) {
        return static_cast<uint64_t>(static_cast<unsigned char>(p[at])) << (56 - 8 * at);
    };
    return byte(0) | byte(rest / 2) | byte(rest - 1);
}

// The key of the bytes from `depth` on of a text of `length` bytes.
inline SortKey sort_key(const char* text, unsigned depth, unsigned length, unsigned entry) {
    const char* p = text + depth;
    unsigned rest = length - depth;
    if (rest >= 16) {
        return SortKey{big_endian(p), big_endian(p + 8), text, entry, length};
    }
    if (rest > 8) {
        return SortKey{big_endian(p), big_endian(p + rest - 8) << (8 * (16 - rest)), text, entry,
                       length};
    }
    return SortKey{big_endian_head(p, rest), 0, text, entry, length};
}

inline bool before(const SortKey& a, const SortKey& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// `before` as a type, which std::sort inlines where a function pointer may
// stay a call.
struct KeyOrder {
    bool operator()(const SortKey& a, const SortKey& b) const { return before(a, b); }
};

inline bool same_prefix(const SortKey& a, const SortKey& b) {
    return a.high == b.high && a.low == b.low;
}

// Runs `work(t)` for t in [0, threads), on threads - 1 new threads and this one.
template <class Work>
void on_threads(int threads, Work work) {
    std::vector<std::thread> others;
    for (int t = 1; t < threads; t++) {
        others.emplace_back(work, t);
    }
    work(0);
    for (std::thread& other : others) {
        other.join();
    }
}

// An array of plain values, left as it comes from the allocator.
template <class T>
void free_array(T* p) {
    std::free(p);
}

template <class T>
using RawArray = std::unique_ptr<T[], void (*)(T*)>;

template <class T>
RawArray<T> raw_array(size_t n) {
    return RawArray<T>(static_cast<T*>(table_allocate(std::max<size_t>(n, 1) * sizeof(T))),
                       free_array<T>);
}

// Entries that carry their texts' lengths above the entry number, as far as
// they fit: the keys are then made without measuring texts not yet read.
// A length that does not fit reads as none.
struct Packing {
    unsigned entry_bits = 32;

    unsigned entry(unsigned packed) const {
        return entry_bits == 32 ? packed : packed & ((1u << entry_bits) - 1);
    }
    unsigned none() const { return entry_bits == 32 ? 0 : (1u << (32 - entry_bits)) - 1; }
    bool has_length(unsigned packed) const { return entry_bits < 32 && (packed >> entry_bits) < none(); }
    unsigned length(unsigned packed) const { return packed >> entry_bits; }
    unsigned pack(unsigned entry, size_t length) const {
        if (entry_bits == 32) {
            return entry;
        }
        return entry | static_cast<unsigned>(std::min<size_t>(length, none())) << entry_bits;
    }
};

// Bucket numbers of this many splitters fit 15 bits.
const size_t max_splitters = 4096;

// Large sets are spread by splitters rather than by their first bytes, so
// that texts that mostly share a start still spread evenly: the splitters are
// keys of texts picked at even steps, and a key goes to the stretch between
// two splitters, or to the one of a splitter it equals.
class Splitters {
  public:
    Splitters(const unsigned* first, size_t n, const char* const* texts, size_t wanted);

    size_t buckets() const { return 2 * keys.size() + 1; }

    // The buckets of up to `group` keys, searched side by side so that
    // their steps overlap: bucket 2i holds the keys between splitters i - 1
    // and i, bucket 2i + 1 the keys equal to splitter i.
    static constexpr size_t group = 16;
    void buckets_of(const SortKey* of, size_t n, size_t* out) const;

    // A splitter's two words as one number, compared without a branch: a
    // search's steps are coin tosses that no branch predictor guesses.
    __extension__ typedef unsigned __int128 Wide;

  private:
    static Wide wide(const SortKey& key) { return static_cast<Wide>(key.high) << 64 | key.low; }

    // Just the keys' bytes, side by side, so that a search reads little.
    std::vector<Wide> keys;
};

// The entries in bucket order, packed with their lengths (in `entries`, or
// in place of the entries spread when those counted up from the first), and
// where each bucket starts (and one past the last).
struct Spread {
    RawArray<unsigned> entries{nullptr, free_array<unsigned>};
    Packing packing;
    std::vector<size_t> start;
};

// Each thread counts and places one stretch of the entries, after the same
// bucket's entries of the stretches before it, so the result is the
// one-thread result. The entries at `first` are left packed, or spread.
Spread spread_entries(unsigned* first, size_t n, const char* const* texts, int threads,
                      const Splitters& splitters);

// The keys of the entries made in their bucket's place, by the first two
// bytes of their texts; `start` gets the first key of every bucket, and one
// past the last.
const int spread_bits = 16;
void spread_keys(const unsigned* first, size_t n, const char* const* texts, SortKey* keys,
                 std::vector<size_t>& start);

// The entries need not lie in the order of their texts (a caller may have
// grouped them): the texts a few entries ahead are fetched meanwhile, and
// the pointers to them further ahead.
inline void fetch_ahead(const unsigned* entries, size_t k, size_t end, const char* const* texts) {
    const size_t ahead = 16;
    if (k + 2 * ahead < end) {
        __builtin_prefetch(&texts[entries[k + 2 * ahead]]);
    }
    if (k + ahead < end) {
        __builtin_prefetch(texts[entries[k + ahead]]);
    }
}

}  // namespace textsort

#endif

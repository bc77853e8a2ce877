// The first stage of the sort by text: the entries spread into buckets of
// texts that sort together, by splitters or by their first two bytes.
#include "table_sort.h"

#include <algorithm>
#include <utility>

namespace textsort {

Splitters::Splitters(const unsigned* first, size_t n, const char* const* texts, size_t wanted) {
    const size_t oversample = 8;
    size_t picks = std::min(n, wanted * oversample);
    std::vector<SortKey> sample;
    sample.reserve(picks);
    for (size_t k = 0; k < picks; k++) {
        const char* text = texts[first[n * k / picks]];
        sample.push_back(sort_key(text, 0, static_cast<unsigned>(std::strlen(text)), 0));
    }
    std::sort(sample.begin(), sample.end(), KeyOrder());
    for (size_t k = oversample / 2; k < sample.size(); k += oversample) {
        Wide key = wide(sample[k]);
        if (keys.empty() || keys.back() < key) {
            keys.push_back(key);
        }
    }
}

// Every search halves the same lengths, whatever its key: the keys take
// each step together.
void Splitters::buckets_of(const SortKey* of, size_t n, size_t* out) const {
    size_t low[group];
    Wide key[group];
    for (size_t i = 0; i < n; i++) {
        low[i] = 0;
        key[i] = wide(of[i]);
    }
    const Wide* split = keys.data();
    size_t length = keys.size();
    while (length > 1) {
        size_t half = length / 2;
        for (size_t i = 0; i < n; i++) {
            low[i] += half & (0 - static_cast<size_t>(split[low[i] + half - 1] < key[i]));
        }
        length -= half;
    }
    for (size_t i = 0; i < n; i++) {
        size_t less = low[i] + (length == 1 ? static_cast<size_t>(split[low[i]] < key[i]) : 0);
        out[i] = 2 * less + (less < keys.size() && split[less] == key[i]);
    }
}

namespace {

// Each stretch's counts per bucket made the places where its first key of
// each bucket goes: after the bucket's keys of the stretches before it.
// Gives the first place of every bucket, and one past the last.
std::vector<size_t> places_of(std::vector<std::vector<size_t>>& fill, size_t buckets) {
    std::vector<size_t> start(buckets + 1, 0);
    size_t at = 0;
    for (size_t b = 0; b < buckets; b++) {
        start[b] = at;
        for (std::vector<size_t>& stretch : fill) {
            size_t count = stretch[b];
            stretch[b] = at;
            at += count;
        }
    }
    start[buckets] = at;
    return start;
}

// Entry numbers below 2^bits leave the bits above them for lengths; with
// fewer than a few bits left, none are packed.
Packing packing_for(const unsigned* first, size_t n) {
    unsigned most = *std::max_element(first, first + n);
    unsigned bits = most == 0 ? 1 : 32 - static_cast<unsigned>(__builtin_clz(most));
    Packing packing;
    packing.entry_bits = bits <= 28 ? bits : 32;
    return packing;
}

// Marks a counted entry's bucket number when the next entry's text begins
// just after this one's NUL, or one byte later (a set keeps a length byte
// before each text): the moving pass then has its length without reading it.
const uint16_t abuts = 1u << 15;
const uint16_t one_between = 1u << 14;
const uint16_t marks = abuts | one_between;
static_assert(2 * max_splitters + 1 <= one_between, "bucket numbers leave the marks free");

// Where a text lies, as a number: texts of different blocks are compared.
uintptr_t place_of(const char* text) {
    return reinterpret_cast<uintptr_t>(text);
}

}  // namespace

// The counting pass packs each entry in place with its text's length, which
// the moving pass then carries along. Entries that count up from the first
// need no copy: the moving pass puts them in `first` itself, rather than
// reading a packed entry that another thread may have moved over. It takes a
// text's length from where the next entry's text begins when the counting
// pass marked the two texts as back to back, and measures the others again.
Spread spread_entries(unsigned* first, size_t n, const char* const* texts, int threads,
                      const Splitters& splitters) {
    size_t parts = static_cast<size_t>(threads);
    size_t buckets = splitters.buckets();
    std::vector<std::vector<size_t>> fill(parts, std::vector<size_t>(buckets, 0));
    auto stretch = [&](size_t t) { return std::make_pair(n * t / parts, n * (t + 1) / parts); };
    auto bucket = raw_array<uint16_t>(n);
    Spread spread;
    const unsigned base = first[0];
    bool counted = true;
    for (size_t k = 0; k < n && counted; k++) {
        counted = first[k] == base + k;
    }
    spread.packing = packing_for(first, n);
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& count = fill[static_cast<size_t>(t)];
        SortKey group[Splitters::group];
        size_t of[Splitters::group];
        uint16_t mark[Splitters::group] = {};
        for (size_t k = from; k < to; k += Splitters::group) {
            size_t m = std::min(Splitters::group, to - k);
            for (size_t i = 0; i < m; i++) {
                fetch_ahead(first, k + i, to, texts);
                const char* text = texts[first[k + i]];
                size_t length = std::strlen(text);
                group[i] = sort_key(text, 0, static_cast<unsigned>(std::min<size_t>(length, 16)), 0);
                if (!counted) {
                    first[k + i] = spread.packing.pack(first[k + i], length);
                } else {
                    mark[i] = 0;
                    if (k + i + 1 < n) {
                        uintptr_t after = place_of(text) + length + 1;
                        uintptr_t next = place_of(texts[base + k + i + 1]);
                        mark[i] = next == after ? abuts : next == after + 1 ? marks : 0;
                    }
                }
            }
            splitters.buckets_of(group, m, of);
            for (size_t i = 0; i < m; i++) {
                bucket[k + i] = static_cast<uint16_t>(of[i] | mark[i]);
                count[of[i]]++;
            }
        }
    });
    spread.start = places_of(fill, buckets);
    if (!counted) {
        spread.entries = raw_array<unsigned>(n);
    }
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& place = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            if (counted) {
                const unsigned entry = base + static_cast<unsigned>(k);
                const char* text = texts[entry];
                size_t between = bucket[k] & one_between ? 1 : 0;
                size_t length = bucket[k] & abuts
                                    ? place_of(texts[entry + 1]) - place_of(text) - 1 - between
                                    : std::strlen(text);
                first[place[bucket[k] & ~marks]++] = spread.packing.pack(entry, length);
            } else {
                spread.entries[place[bucket[k]]++] = first[k];
            }
        }
    });
    return spread;
}

void spread_keys(const unsigned* first, size_t n, const char* const* texts, SortKey* keys,
                 std::vector<size_t>& start) {
    const size_t buckets = size_t{1} << spread_bits;
    std::vector<std::vector<size_t>> fill(1, std::vector<size_t>(buckets, 0));
    auto key_of = [&](size_t k) {
        fetch_ahead(first, k, n, texts);
        const char* text = texts[first[k]];
        return sort_key(text, 0, static_cast<unsigned>(std::strlen(text)), first[k]);
    };
    auto bucket_of = [](const SortKey& key) { return static_cast<size_t>(key.high >> (64 - spread_bits)); };
    std::vector<size_t>& count = fill[0];
    for (size_t k = 0; k < n; k++) {
        count[bucket_of(key_of(k))]++;
    }
    start = places_of(fill, buckets);
    std::vector<size_t>& place = fill[0];
    for (size_t k = 0; k < n; k++) {
        SortKey key = key_of(k);
        keys[place[bucket_of(key)]++] = key;
    }
}

}  // namespace textsort

// Sorting a table's entries by text: the step that orders a large symbol set
// once before it is written.
#include "table_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A text's next 16 bytes as two big-endian numbers, zeros behind its end,
// so that comparing them compares the texts as strcmp does as far as they
// reach; `rest` counts the text's bytes from there on.
struct SortKey {
    uint64_t high;
    uint64_t low;
    unsigned entry;
    unsigned rest;
};

uint64_t big_endian(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

SortKey sort_key(const char* text, unsigned rest, unsigned entry) {
    if (rest >= 16) {
        return SortKey{big_endian(text), big_endian(text + 8), entry, rest};
    }
    char bytes[16] = {};
    std::memcpy(bytes, text, rest);
    return SortKey{big_endian(bytes), big_endian(bytes + 8), entry, rest};
}

bool before(const SortKey& a, const SortKey& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool same_prefix(const SortKey& a, const SortKey& b) {
    return a.high == b.high && a.low == b.low;
}

// Below this many keys one comparison sort is quicker than spreading them.
const size_t spread_from = 4096;
// Runs up to this long are sorted by comparing; longer ones by their bytes.
const size_t short_run = 64;

// A run of keys that agree in their first `depth` bytes of text and the
// first `known` bytes of their keys.
struct Run {
    size_t first;
    size_t last;
    size_t depth;
    size_t known;
};

// Keys that agree in all 16 bytes, of texts that go on, become a run of
// their own, keyed by the next 16 bytes.
void deepen(SortKey* keys, size_t first, size_t last, size_t depth, std::vector<Run>& runs,
            const char* const* texts) {
    if (last - first < 2 || (keys[first].low & 0xff) == 0) {
        return;
    }
    // The pointers to the texts are fetched twice as far ahead as the texts.
    const size_t ahead = 16;
    for (size_t m = first; m < last; m++) {
        if (m + 2 * ahead < last) {
            __builtin_prefetch(&texts[keys[m + 2 * ahead].entry]);
        }
        if (m + ahead < last) {
            __builtin_prefetch(texts[keys[m + ahead].entry] + depth + 16);
        }
        SortKey& key = keys[m];
        key = sort_key(texts[key.entry] + depth + 16, key.rest - 16, key.entry);
    }
    runs.push_back(Run{first, last, depth + 16, 0});
}

unsigned byte_of(const SortKey& key, size_t at) {
    uint64_t word = at < 8 ? key.high : key.low;
    return static_cast<unsigned>(word >> (56 - 8 * (at % 8))) & 0xff;
}

// The first key byte in which some keys of a run differ; 16 when none does.
size_t first_difference(const SortKey* keys, size_t first, size_t last) {
    uint64_t high = 0;
    uint64_t low = 0;
    for (size_t k = first + 1; k < last; k++) {
        high |= keys[k].high ^ keys[first].high;
        low |= keys[k].low ^ keys[first].low;
    }
    if (high != 0) {
        return static_cast<size_t>(__builtin_clzll(high)) / 8;
    }
    return low != 0 ? 8 + static_cast<size_t>(__builtin_clzll(low)) / 8 : 16;
}

// A short run by comparing; keys equal in all 16 bytes go deeper.
void sort_short_run(SortKey* keys, Run run, std::vector<Run>& runs, const char* const* texts) {
    std::sort(keys + run.first, keys + run.last, before);
    for (size_t k = run.first; k < run.last;) {
        size_t end = k + 1;
        while (end < run.last && same_prefix(keys[end], keys[k])) {
            end++;
        }
        deepen(keys, k, end, run.depth, runs, texts);
        k = end;
    }
}

// One run by the first key byte in which its keys differ: counted, then put
// in place by following each key to its byte's next free slot (no second
// array). Keys whose texts end before that byte are one text at most, the
// texts being distinct; the keys of each other byte are a run one byte on.
void sort_run(SortKey* keys, Run run, std::vector<Run>& runs, const char* const* texts) {
    if (run.last - run.first <= short_run) {
        sort_short_run(keys, run, runs, texts);
        return;
    }
    size_t first = run.first;
    size_t last = run.last;
    for (size_t at = run.known; at < 16;) {
        size_t count[256] = {};
        for (size_t k = first; k < last; k++) {
            count[byte_of(keys[k], at)]++;
        }
        unsigned lead = byte_of(keys[first], at);
        if (count[lead] == last - first) {
            if (lead == 0) {
                return;
            }
            at = first_difference(keys, first, last);
            continue;
        }
        size_t next[256];
        size_t end[256];
        size_t place = first;
        for (unsigned b = 0; b < 256; b++) {
            next[b] = place;
            place += count[b];
            end[b] = place;
        }
        for (unsigned b = 0; b < 256; b++) {
            while (next[b] < end[b]) {
                SortKey key = keys[next[b]];
                for (unsigned kb = byte_of(key, at); kb != b; kb = byte_of(key, at)) {
                    std::swap(key, keys[next[kb]++]);
                }
                keys[next[b]++] = key;
            }
        }
        for (unsigned b = 1; b < 256; b++) {
            if (count[b] > 1) {
                runs.push_back(Run{end[b] - count[b], end[b], run.depth, at + 1});
            }
        }
        return;
    }
    deepen(keys, first, last, run.depth, runs, texts);
}

// One thread spreads the keys by their first two bytes.
const int spread_bits = 16;
const size_t spreads = size_t{1} << spread_bits;
// Bucket numbers fit 16 bits.
const size_t max_splitters = 4096;

// Below this many keys a sort takes one thread.
const size_t threads_from = size_t{1} << 16;

// From this many keys even one thread sorts in batches: the scratch of all
// keys at once would outgrow the table it sorts.
const size_t batched_from = size_t{1} << 20;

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

// Large sets are spread by splitters rather than by their first bytes, so
// that texts that mostly share a start still spread evenly: the splitters are
// keys of texts picked at even steps, and a key goes to the stretch between
// two splitters, or to the one of a splitter it equals.
class Splitters {
  public:
    Splitters(const unsigned* first, size_t n, const char* const* texts, size_t wanted) {
        const size_t oversample = 8;
        size_t picks = std::min(n, wanted * oversample);
        std::vector<SortKey> sample;
        sample.reserve(picks);
        for (size_t k = 0; k < picks; k++) {
            const char* text = texts[first[n * k / picks]];
            sample.push_back(sort_key(text, static_cast<unsigned>(std::strlen(text)), 0));
        }
        std::sort(sample.begin(), sample.end(), before);
        for (size_t k = oversample / 2; k < sample.size(); k += oversample) {
            if (keys.empty() || before(keys.back(), sample[k])) {
                keys.push_back(sample[k]);
            }
        }
    }

    size_t buckets() const { return 2 * keys.size() + 1; }

    // Bucket 2i holds the keys between splitters i - 1 and i, bucket 2i + 1
    // the keys equal to splitter i.
    size_t bucket_of(const SortKey& key) const {
        const SortKey* low = keys.data();
        size_t length = keys.size();
        while (length > 1) {
            size_t half = length / 2;
            low = before(low[half - 1], key) ? low + half : low;
            length -= half;
        }
        size_t below = static_cast<size_t>(low - keys.data()) + (length == 1 && before(*low, key));
        return 2 * below + (below < keys.size() && same_prefix(keys[below], key));
    }

  private:
    std::vector<SortKey> keys;
};

// The entries need not lie in the order of their texts (a caller may have
// grouped them): the texts a few entries ahead are fetched meanwhile, and
// the pointers to them further ahead.
void fetch_ahead(const unsigned* entries, size_t k, size_t end, const char* const* texts) {
    const size_t ahead = 16;
    if (k + 2 * ahead < end) {
        __builtin_prefetch(&texts[entries[k + 2 * ahead]]);
    }
    if (k + ahead < end) {
        __builtin_prefetch(texts[entries[k + ahead]]);
    }
}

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

// The keys made in their bucket's place: each thread counts and places one
// stretch of the entries, after the same bucket's keys of the stretches
// before it, so the result is the one-thread result. `start` gets the first
// key of every bucket, and one past the last.
template <class BucketOf>
void spread_keys(const unsigned* first, size_t n, const char* const* texts, int threads,
                 size_t buckets, BucketOf bucket_of, SortKey* keys, std::vector<size_t>& start) {
    size_t parts = static_cast<size_t>(threads);
    std::vector<std::vector<size_t>> fill(parts, std::vector<size_t>(buckets, 0));
    auto stretch = [&](size_t t) { return std::make_pair(n * t / parts, n * (t + 1) / parts); };
    auto key_of = [&](size_t k) {
        fetch_ahead(first, k, n, texts);
        const char* text = texts[first[k]];
        return sort_key(text, static_cast<unsigned>(std::strlen(text)), first[k]);
    };
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& count = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            count[bucket_of(key_of(k))]++;
        }
    });
    start = places_of(fill, buckets);
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& place = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            SortKey key = key_of(k);
            keys[place[bucket_of(key)]++] = key;
        }
    });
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

// The entries in bucket order, and where each bucket starts (and one past
// the last). Each thread counts and places one stretch of the entries, after
// the same bucket's entries of the stretches before it, so the result is the
// one-thread result.
struct Spread {
    RawArray<unsigned> entries{nullptr, free_array<unsigned>};
    std::vector<size_t> start;
};

Spread spread_entries(const unsigned* first, size_t n, const char* const* texts, int threads,
                      const Splitters& splitters) {
    size_t parts = static_cast<size_t>(threads);
    size_t buckets = splitters.buckets();
    std::vector<std::vector<size_t>> fill(parts, std::vector<size_t>(buckets, 0));
    auto stretch = [&](size_t t) { return std::make_pair(n * t / parts, n * (t + 1) / parts); };
    auto bucket = raw_array<uint16_t>(n);
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& count = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            fetch_ahead(first, k, to, texts);
            const char* text = texts[first[k]];
            size_t b = splitters.bucket_of(sort_key(text, static_cast<unsigned>(std::strlen(text)), 0));
            bucket[k] = static_cast<uint16_t>(b);
            count[b]++;
        }
    });
    Spread spread;
    spread.start = places_of(fill, buckets);
    spread.entries = raw_array<unsigned>(n);
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& place = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            spread.entries[place[bucket[k]]++] = first[k];
        }
    });
    return spread;
}

void sort_runs(SortKey* keys, std::vector<Run> runs, const char* const* texts) {
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        sort_run(keys, run, runs, texts);
    }
}

// Each bucket is sorted on its own; the threads take them largest first,
// the next free thread the next bucket.
void sort_buckets(SortKey* keys, const std::vector<size_t>& start, size_t known,
                  const char* const* texts, int threads) {
    std::vector<Run> runs;
    for (size_t b = 0; b + 1 < start.size(); b++) {
        if (start[b + 1] - start[b] > 1) {
            runs.push_back(Run{start[b], start[b + 1], 0, known});
        }
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.last - a.first > b.last - b.first;
    });
    std::atomic<size_t> next{0};
    on_threads(threads, [&](int) {
        for (size_t r = next++; r < runs.size(); r = next++) {
            sort_runs(keys, {runs[r]}, texts);
        }
    });
}

// The keys of `n` entries made in `keys`, sorted, and their entries written
// to `out`.
void sort_entries(const unsigned* entries, size_t n, SortKey* keys, unsigned* out,
                  const char* const* texts) {
    for (size_t k = 0; k < n; k++) {
        fetch_ahead(entries, k, n, texts);
        const char* text = texts[entries[k]];
        keys[k] = sort_key(text, static_cast<unsigned>(std::strlen(text)), entries[k]);
    }
    if (n > 1) {
        sort_runs(keys, {Run{0, n, 0, 0}}, texts);
    }
    for (size_t k = 0; k < n; k++) {
        out[k] = keys[k].entry;
    }
}

// The keys of this many entries at most are held at once (more only when
// one bucket holds more).
const size_t batch_keys = size_t{1} << 19;

// The buckets a batch at a time, their keys side by side; within a batch the
// threads take the buckets largest first, the next free thread the next one.
void sort_spread(const Spread& spread, unsigned* first, const char* const* texts, int threads) {
    const std::vector<size_t>& start = spread.start;
    size_t buckets = start.size() - 1;
    size_t room = batch_keys;
    for (size_t b = 0; b < buckets; b++) {
        room = std::max(room, start[b + 1] - start[b]);
    }
    auto keys = raw_array<SortKey>(std::min(room, start[buckets]));
    for (size_t from = 0; from < buckets;) {
        size_t to = from + 1;
        while (to < buckets && start[to + 1] - start[from] <= room) {
            to++;
        }
        std::vector<size_t> order(to - from);
        std::iota(order.begin(), order.end(), from);
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return start[a + 1] - start[a] > start[b + 1] - start[b];
        });
        std::atomic<size_t> next{0};
        on_threads(threads, [&](int) {
            for (size_t r = next++; r < order.size(); r = next++) {
                size_t b = order[r];
                sort_entries(spread.entries.get() + start[b], start[b + 1] - start[b],
                             keys.get() + (start[b] - start[from]), first + start[b], texts);
            }
        });
        from = to;
    }
}

}  // namespace

// One thread spreads the keys into runs by their first two bytes, a counting
// pass and a moving pass, and sorts each run on its own. Several threads
// spread the entries by splitters taken from the texts, sharing out both
// passes, and sort the buckets a batch at a time, so that the 24-byte keys of
// only one batch are held (one thread would pay about a fifth more time for
// that). The order is the same for any thread count, since the texts are
// distinct.
void sort_by_text(unsigned* first, unsigned* last, const char* const* texts, int threads) {
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) {
        return;
    }
    if (threads < 1 || n < threads_from) {
        threads = 1;
    }
    threads = std::min(threads, 64);
    if (n < spread_from) {
        auto keys = raw_array<SortKey>(n);
        sort_entries(first, n, keys.get(), first, texts);
    } else if (threads == 1 && n < batched_from) {
        auto keys = raw_array<SortKey>(n);
        std::vector<size_t> start;
        spread_keys(first, n, texts, 1, spreads,
                    [&](const SortKey& key) { return static_cast<size_t>(key.high >> (64 - spread_bits)); },
                    keys.get(), start);
        sort_buckets(keys.get(), start, 2, texts, 1);
        for (size_t k = 0; k < n; k++) {
            first[k] = keys[k].entry;
        }
    } else {
        // Buckets of a few thousand keys, and enough of them that the
        // largest few do not hold the threads up; their keys are made a
        // batch at a time, so a large sort's scratch is one batch, not n keys.
        size_t wanted = std::min<size_t>(max_splitters, std::max(n / 8192, 32 * static_cast<size_t>(threads)));
        Splitters splitters(first, n, texts, wanted);
        Spread spread = spread_entries(first, n, texts, threads, splitters);
        sort_spread(spread, first, texts, threads);
    }
}

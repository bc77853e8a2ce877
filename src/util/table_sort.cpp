// Sorting a table's entries by text: the step that orders a large symbol set
// once before it is written.
#include "table_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// Keys are spread by their first two bytes.
const int spread_bits = 16;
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

const size_t spreads = size_t{1} << spread_bits;

// Below this many keys a sort takes one thread.
const size_t threads_from = size_t{1} << 16;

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

// With threads the keys are spread by splitters instead of their first two
// bytes, so that texts that mostly share a start still spread evenly: the
// splitters are keys of texts picked at even steps, and a key goes to the
// stretch between two splitters, or to the one of a splitter it equals.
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
        size_t low = 0;
        size_t high = keys.size();
        while (low < high) {
            size_t mid = low + (high - low) / 2;
            if (before(keys[mid], key)) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return 2 * low + (low < keys.size() && same_prefix(keys[low], key));
    }

  private:
    std::vector<SortKey> keys;
};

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
    start.assign(buckets + 1, 0);
    size_t at = 0;
    for (size_t b = 0; b < buckets; b++) {
        start[b] = at;
        for (size_t t = 0; t < parts; t++) {
            size_t count = fill[t][b];
            fill[t][b] = at;
            at += count;
        }
    }
    start[buckets] = at;
    on_threads(threads, [&](int t) {
        auto [from, to] = stretch(static_cast<size_t>(t));
        std::vector<size_t>& place = fill[static_cast<size_t>(t)];
        for (size_t k = from; k < to; k++) {
            SortKey key = key_of(k);
            keys[place[bucket_of(key)]++] = key;
        }
    });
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

}  // namespace

// One thread spreads the keys into runs by their first two bytes, a counting
// pass and a moving pass, and sorts each run on its own. Several threads
// spread them by splitters taken from the texts, sharing out both passes, and
// sort the buckets. The order is the same for any thread count, since the
// texts are distinct.
void sort_by_text(unsigned* first, unsigned* last, const char* const* texts, int threads) {
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) {
        return;
    }
    // Every key is written before it is read: the memory is left as it comes.
    std::unique_ptr<SortKey[], void (*)(SortKey*)> keys(
        static_cast<SortKey*>(table_allocate(n * sizeof(SortKey))),
        [](SortKey* p) { std::free(p); });
    if (threads < 1 || n < threads_from) {
        threads = 1;
    }
    threads = std::min(threads, 64);
    if (n < spread_from) {
        for (size_t k = 0; k < n; k++) {
            const char* text = texts[first[k]];
            keys[k] = sort_key(text, static_cast<unsigned>(std::strlen(text)), first[k]);
        }
        sort_runs(keys.get(), {Run{0, n, 0, 0}}, texts);
    } else if (threads == 1) {
        std::vector<size_t> start;
        spread_keys(first, n, texts, 1, spreads,
                    [&](const SortKey& key) { return static_cast<size_t>(key.high >> (64 - spread_bits)); },
                    keys.get(), start);
        sort_buckets(keys.get(), start, 2, texts, 1);
    } else {
        // Enough buckets that the largest few do not hold the threads up.
        Splitters splitters(first, n, texts, 32 * static_cast<size_t>(threads));
        std::vector<size_t> start;
        spread_keys(first, n, texts, threads, splitters.buckets(),
                    [&](const SortKey& key) { return splitters.bucket_of(key); }, keys.get(), start);
        sort_buckets(keys.get(), start, 0, texts, threads);
    }
    for (size_t k = 0; k < n; k++) {
        first[k] = keys[k].entry;
    }
}

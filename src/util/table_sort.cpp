// Sorting a table's entries by text: the step that orders a large symbol set
// once before it is written.
#include "table_sort.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

using namespace textsort;

namespace {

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
void deepen(SortKey* keys, size_t first, size_t last, size_t depth, std::vector<Run>& runs) {
    if (last - first < 2 || (keys[first].low & 0xff) == 0) {
        return;
    }
    const size_t ahead = 16;
    unsigned next = static_cast<unsigned>(depth + 16);
    for (size_t m = first; m < last; m++) {
        if (m + ahead < last) {
            __builtin_prefetch(keys[m + ahead].text + next);
        }
        SortKey& key = keys[m];
        key = sort_key(key.text, next, key.length, key.entry);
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
void sort_short_run(SortKey* keys, Run run, std::vector<Run>& runs) {
    std::sort(keys + run.first, keys + run.last, KeyOrder());
    for (size_t k = run.first; k < run.last;) {
        size_t end = k + 1;
        while (end < run.last && same_prefix(keys[end], keys[k])) {
            end++;
        }
        deepen(keys, k, end, run.depth, runs);
        k = end;
    }
}

// One run by the first key byte in which its keys differ: counted, then put
// in place by following each key to its byte's next free slot (no second
// array). Keys whose texts end before that byte are one text at most, the
// texts being distinct; the keys of each other byte are a run one byte on.
void sort_run(SortKey* keys, Run run, std::vector<Run>& runs) {
    if (run.last - run.first <= short_run) {
        sort_short_run(keys, run, runs);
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
    deepen(keys, first, last, run.depth, runs);
}

// Below this many keys a sort takes one thread.
const size_t threads_from = size_t{1} << 16;

// From this many keys even one thread sorts in batches: the scratch of all
// keys at once would outgrow the table it sorts.
const size_t batched_from = size_t{1} << 20;

void sort_runs(SortKey* keys, std::vector<Run> runs) {
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        sort_run(keys, run, runs);
    }
}

// Each bucket is sorted on its own; the threads take them largest first,
// the next free thread the next bucket.
void sort_buckets(SortKey* keys, const std::vector<size_t>& start, size_t known, int threads) {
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
            sort_runs(keys, {runs[r]});
        }
    });
}

// The keys of `n` entries made in `keys`, sorted, and their entries written
// to `out`. The texts come at random, so each is fetched a few entries ahead
// of its turn, as far as its end when its length is known, and the pointer
// to it further ahead.
void sort_entries(const unsigned* entries, size_t n, const Packing& packing, SortKey* keys,
                  unsigned* out, const char* const* texts) {
    const size_t ahead = 16;
    for (size_t k = 0; k < n; k++) {
        if (k + 2 * ahead < n) {
            __builtin_prefetch(&texts[packing.entry(entries[k + 2 * ahead])]);
        }
        if (k + ahead < n) {
            unsigned coming = entries[k + ahead];
            const char* text = texts[packing.entry(coming)];
            __builtin_prefetch(text);
            if (packing.has_length(coming)) {
                __builtin_prefetch(text + packing.length(coming));
            }
        }
        unsigned entry = packing.entry(entries[k]);
        const char* text = texts[entry];
        unsigned length = packing.has_length(entries[k]) ? packing.length(entries[k])
                                                         : static_cast<unsigned>(std::strlen(text));
        keys[k] = sort_key(text, 0, length, entry);
    }
    if (n > 1) {
        sort_runs(keys, {Run{0, n, 0, 0}});
    }
    for (size_t k = 0; k < n; k++) {
        out[k] = keys[k].entry;
    }
}

// Sorted keys to `placed`, a block at a time.
void give_sorted(const SortKey* keys, size_t n, const SortedStretch& placed) {
    if (!placed) {
        return;
    }
    const size_t block = 512;
    unsigned entries[block];
    const char* texts[block];
    size_t lengths[block];
    for (size_t from = 0; from < n; from += block) {
        size_t m = std::min(block, n - from);
        for (size_t k = 0; k < m; k++) {
            entries[k] = keys[from + k].entry;
            texts[k] = keys[from + k].text;
            lengths[k] = keys[from + k].length;
        }
        placed(entries, texts, lengths, m);
    }
}

// The keys of this many entries at most (12 MiB of them) are held at once
// by several threads (more only when one bucket holds more); one thread
// holds one bucket's.
const size_t batch_keys = size_t{3} << 17;

// The buckets a batch at a time, their keys side by side; within a batch the
// threads take the buckets largest first, the next free thread the next one.
// One thread's batches are of a bucket or a few small ones, whose texts are
// still in the cache when they go to `placed`.
void sort_spread(const Spread& spread, unsigned* first, const char* const* texts, int threads,
                 const SortedStretch& placed) {
    const std::vector<size_t>& start = spread.start;
    size_t buckets = start.size() - 1;
    size_t room = threads > 1 ? batch_keys : 1;
    for (size_t b = 0; b < buckets; b++) {
        room = std::max(room, start[b + 1] - start[b]);
    }
    auto keys = raw_array<SortKey>(std::min(room, start[buckets]));
    // A bucket is sorted in place when the spread went into `first`: its
    // keys are made before any entry of it is written.
    const unsigned* spread_out = spread.entries ? spread.entries.get() : first;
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
                sort_entries(spread_out + start[b], start[b + 1] - start[b], spread.packing,
                             keys.get() + (start[b] - start[from]), first + start[b], texts);
            }
        });
        give_sorted(keys.get(), start[to] - start[from], placed);
        from = to;
    }
}

}  // namespace

// One thread spreads the keys into runs by their first two bytes, a counting
// pass and a moving pass, and sorts each run on its own. From a million keys,
// and on several threads, the entries are spread by splitters taken from the
// texts, the threads sharing out both passes, and the buckets are sorted a
// batch at a time, so that the 24-byte keys of only one batch are held. The
// order is the same for any thread count, since the texts are distinct.
void sort_by_text(unsigned* first, unsigned* last, const char* const* texts, int threads,
                  const SortedStretch& placed) {
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) {
        return;
    }
    if (threads < 1 || n < threads_from) {
        threads = 1;
    }
    threads = std::min(threads, 64);
    if (n < spread_from) {
        auto keys = raw_array<SortKey>(n);
        sort_entries(first, n, Packing(), keys.get(), first, texts);
        give_sorted(keys.get(), n, placed);
    } else if (threads == 1 && n < batched_from) {
        auto keys = raw_array<SortKey>(n);
        std::vector<size_t> start;
        spread_keys(first, n, texts, keys.get(), start);
        sort_buckets(keys.get(), start, 2, 1);
        for (size_t k = 0; k < n; k++) {
            first[k] = keys[k].entry;
        }
        give_sorted(keys.get(), n, placed);
    } else {
        // Buckets of a few thousand keys, and enough of them that the
        // largest few do not hold the threads up; their keys are made a
        // batch at a time, so a large sort's scratch is one batch, not n keys.
        // One thread's buckets are smaller, so that a bucket's texts stay in
        // the cache from the making of its keys until they go to `placed`.
        size_t per_bucket = threads == 1 ? 2048 : 8192;
        size_t wanted = std::min<size_t>(max_splitters, std::max(n / per_bucket, 32 * static_cast<size_t>(threads)));
        Splitters splitters(first, n, texts, wanted);
        Spread spread = spread_entries(first, n, texts, threads, splitters);
        sort_spread(spread, first, texts, threads, placed);
    }
}

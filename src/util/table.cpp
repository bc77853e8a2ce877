#include "table.h"
#include "table_store.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

std::atomic<bool> seed_fixed{false};
std::atomic<uint64_t> fixed_seed{0};

uint64_t random_seed() {
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        // No entropy source: the clock and an address still differ per run.
        seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= reinterpret_cast<uintptr_t>(&seed) * 0x9e3779b97f4a7c15ull;
    }
    return seed;
}

// The first index has room for twice the keys a small table holds.
const int first_buckets = 32;

// At most four keys in five buckets.
bool too_full(int keys, int buckets) {
    return static_cast<long long>(keys) * 5 > static_cast<long long>(buckets) * 4;
}

int shift_for(int buckets) {
    int bits = 0;
    while ((1 << bits) < buckets) {
        bits++;
    }
    return 32 - bits;
}

}  // namespace

void set_index_table_seed(uint64_t seed) {
    fixed_seed = seed;
    seed_fixed = true;
}

uint64_t index_table_seed() {
    static const uint64_t process_seed = random_seed();
    return seed_fixed ? fixed_seed.load() : process_seed;
}

IndexTable::IndexTable()
    : size(0),
      bsize(32),
      num(0),
      offset(0),
      sortfunc(std::strcmp),
      table(nullptr),
      curr(-1),
      curpos(0),
      npending(0),
      ordered(1),
      smallused(0),
      smallorder(),
      small() {}

IndexTable::~IndexTable() {
    table_free_zeroed(table, static_cast<size_t>(size) * sizeof *table);
}

IndexTable* IndexTable::copy() {
    IndexTable* dup = new IndexTable();
    reset();
    while (const char* key = next()) {
        dup->insert_last(key);
    }
    return dup;
}

void IndexTable::insert(const char* key) {
    if (key) {
        lookup(key, 1, 1);
    }
}

void IndexTable::insert_last(const char* key) {
    if (key) {
        lookup(key, 1, 0);
    }
}

int IndexTable::get(const char* key) {
    int entry = key ? lookup(key, 0, 0) : -1;
    if (entry < 0) {
        return -1;
    }
    settle();
    return offset + position_of(entry);
}

char* IndexTable::nth(int i) {
    settle();
    long long pos = static_cast<long long>(i) - offset;
    if (pos < 0 || pos >= num) {
        return nullptr;
    }
    return const_cast<char*>(text(at(static_cast<int>(pos))));
}

void IndexTable::reset() {
    settle();
    curr = num > 0 ? static_cast<int>(at(0)) : -1;
    curpos = 0;
}

char* IndexTable::next() {
    settle();
    if (curr < 0) {
        return nullptr;
    }
    int pos = position_of(curr);
    const char* key = text(static_cast<unsigned>(curr));
    curpos = pos + 1;
    curr = curpos < num ? static_cast<int>(at(curpos)) : -1;
    // A walk touches the texts wherever they lie: the ones a few steps ahead
    // are fetched meanwhile, and the pointers to them further ahead.
    const int ahead = 16;
    if (store && curpos + 2 * ahead < num) {
        __builtin_prefetch(&store->keys[at(curpos + 2 * ahead)]);
        __builtin_prefetch(store->keys[at(curpos + ahead)]);
    }
    return const_cast<char*>(key);
}

int IndexTable::length() {
    return num;
}

uint64_t IndexTable::probes() const {
    return store ? store->probes : 0;
}

// The home bucket of a key; 0 while the table has no index.
int IndexTable::hash(const char* key) {
    if (!store || !table) {
        return 0;
    }
    uint32_t tag = static_cast<uint32_t>(XXH3_64bits_withSeed(key, std::strlen(key), store->seed) >> 32);
    return static_cast<int>(tag >> bsize);
}

// Finds a key's entry, or with `create` adds it: at its sorted place or at
// the end of the chain. Gives the entry, or -1 when it is not held.
int IndexTable::lookup(const char* key, int create, int sorted) {
    size_t length = std::strlen(key);
    uint32_t tag = 0;
    if (!store) {
        int entry = find_small(key, length);
        if (entry >= 0 || !create) {
            return entry;
        }
        if (num >= small_keys || length + 1 > static_cast<size_t>(small_bytes - smallused)) {
            grow_out_of_small();
        }
    }
    if (store) {
        index_now();
        tag = static_cast<uint32_t>(XXH3_64bits_withSeed(key, length, store->seed) >> 32);
    }
    return lookup_tagged(key, length, tag, create, sorted);
}

// The lookup of a key whose tag is known (any tag while the table is small).
int IndexTable::lookup_tagged(const char* key, size_t length, uint32_t tag, int create,
                              int sorted) {
    if (store) {
        int entry = find_tagged(key, length, tag, &store->probes);
        if (entry >= 0 || !create) {
            return entry;
        }
    }
    // Sorted insertion waits: one sort of the waiting keys gives the chain
    // that placing them one by one gives. Appending places what waits first.
    if (!sorted) {
        settle();
    }
    int entry = add_entry(key, length, tag);
    if (sorted) {
        npending++;
    } else {
        inlast(entry);
    }
    return entry;
}

// A key's entry in a small table, or -1.
int IndexTable::find_small(const char* key, size_t length) const {
    const char* p = small;
    for (int e = 0; e < num; e++) {
        size_t held = std::strlen(p);
        if (held == length && std::memcmp(p, key, length) == 0) {
            return e;
        }
        p += held + 1;
    }
    return -1;
}

// A key's entry by its tag in the index, or -1; `probes`, when given, counts
// the buckets visited.
int IndexTable::find_tagged(const char* key, size_t length, uint32_t tag, uint64_t* probes) const {
    uint32_t mask = static_cast<uint32_t>(size - 1);
    for (uint32_t b = tag >> bsize;; b = (b + 1) & mask) {
        if (probes) {
            ++*probes;
        }
        const IndexTableBucket& bucket = table[b];
        if (bucket.entry == 0) {
            return -1;
        }
        // strncmp stops at the held text's end: a shorter text of the same
        // tag may end where its block does.
        if (bucket.tag == tag && std::strncmp(store->keys[bucket.entry - 1], key, length + 1) == 0) {
            return static_cast<int>(bucket.entry - 1);
        }
    }
}

// The keys' tags are made first, and each key's home bucket is fetched a few
// keys ahead of its lookup, so the misses of many lookups overlap.
void IndexTable::insert_all(const char* const* keys, size_t n) {
    size_t k = 0;
    for (; k < n && !store; k++) {
        insert(keys[k]);
    }
    std::vector<HashedText> rest;
    rest.reserve(n - k);
    for (; k < n; k++) {
        if (keys[k]) {
            size_t length = std::strlen(keys[k]);
            rest.push_back({keys[k], length, XXH3_64bits_withSeed(keys[k], length, store->seed)});
        }
    }
    insert_all(rest.data(), rest.size(), store ? store->seed : 0);
}

void IndexTable::insert_all(const HashedText* keys, size_t n, uint64_t seed) {
    size_t k = 0;
    for (; k < n && !store; k++) {
        lookup(keys[k].text, 1, 1);
    }
    if (k < n) {
        index_now();
    }
    const size_t step = 4096;
    std::vector<uint32_t> tags;
    for (; k < n; k += step) {
        size_t count = std::min(step, n - k);
        tags.resize(count);
        for (size_t i = 0; i < count; i++) {
            const HashedText& key = keys[k + i];
            uint64_t hash = seed == store->seed ? key.hash
                                                : XXH3_64bits_withSeed(key.text, key.length, store->seed);
            tags[i] = static_cast<uint32_t>(hash >> 32);
        }
        insert_tagged(keys + k, tags.data(), count);
    }
}

// Three steps ahead of a key's lookup: its home bucket is fetched; then, when
// that bucket holds a key of the same tag, the pointer to that key's text;
// then the text. A text met again is mostly found at its home, so its lookup
// then finds everything in the cache.
void IndexTable::insert_tagged(const HashedText* keys, const uint32_t* tags, size_t n) {
    const size_t far = 24, mid = 12, near = 4;
    for (size_t i = 0; i < n; i++) {
        if (i + far < n) {
            __builtin_prefetch(&table[tags[i + far] >> bsize]);
        }
        if (i + mid < n) {
            const IndexTableBucket& home = table[tags[i + mid] >> bsize];
            if (home.entry != 0 && home.tag == tags[i + mid]) {
                __builtin_prefetch(&store->keys[home.entry - 1]);
            }
        }
        if (i + near < n) {
            const IndexTableBucket& home = table[tags[i + near] >> bsize];
            if (home.entry != 0 && home.tag == tags[i + near]) {
                __builtin_prefetch(store->keys[home.entry - 1]);
            }
        }
        lookup_tagged(keys[i].text, keys[i].length, tags[i], 1, 1);
    }
}

// The texts' copy and the index entry of a new key, not yet on the chain.
int IndexTable::add_entry(const char* key, size_t length, uint32_t tag) {
    int entry = num++;
    if (!store) {
        std::memcpy(small + smallused, key, length + 1);
        smallused = static_cast<unsigned char>(smallused + length + 1);
        return entry;
    }
    store->keys.push_back(store->arena.copy(key, length));
    place(tag, static_cast<uint32_t>(entry) + 1);
    if (too_full(num, size)) {
        resize(2 * size);
    }
    return entry;
}

// Puts a tag and an entry number in the first free bucket from its home.
void IndexTable::place(uint32_t tag, uint32_t entry) {
    uint32_t mask = static_cast<uint32_t>(size - 1);
    uint32_t b = tag >> bsize;
    while (table[b].entry != 0) {
        b = (b + 1) & mask;
    }
    table[b] = IndexTableBucket{tag, entry};
}

// The home bucket comes from the tag alone, so growing reads no text.
void IndexTable::resize(int n) {
    IndexTableBucket* old = table;
    int oldsize = size;
    table = static_cast<IndexTableBucket*>(table_allocate_zeroed(static_cast<size_t>(n) * sizeof *table));
    size = n;
    bsize = shift_for(n);
    // The old index is given back as it is read, and the new one is used as
    // it fills, so a large index is not held twice while it grows.
    const size_t oldbytes = static_cast<size_t>(oldsize) * sizeof *old;
    const int stretch = (4 << 20) / static_cast<int>(sizeof *old);
    for (int from = 0; from < oldsize; from += stretch) {
        int to = std::min(oldsize, from + stretch);
        for (int b = from; b < to; b++) {
            if (old[b].entry != 0) {
                place(old[b].tag, old[b].entry);
            }
        }
        table_forget(old, oldbytes, static_cast<size_t>(from) * sizeof *old,
                     static_cast<size_t>(to - from) * sizeof *old);
    }
    table_free_zeroed(old, oldbytes);
}

// The index of every entry, made again from the texts (after absorb dropped
// it). The tags are made a stretch at a time, and each bucket is fetched a
// few entries ahead of its placing.
void IndexTable::rebuild_index() {
    int n = first_buckets;
    while (too_full(num, n)) {
        n *= 2;
    }
    table = static_cast<IndexTableBucket*>(table_allocate_zeroed(static_cast<size_t>(n) * sizeof *table));
    size = n;
    bsize = shift_for(n);
    const int step = 4096, ahead = 16;
    std::vector<uint32_t> tags(step);
    for (int from = 0; from < num; from += step) {
        int count = std::min(step, num - from);
        for (int i = 0; i < count; i++) {
            const char* key = store->keys[from + i];
            tags[i] = static_cast<uint32_t>(XXH3_64bits_withSeed(key, std::strlen(key), store->seed) >> 32);
        }
        for (int i = 0; i < count; i++) {
            if (i + ahead < count) {
                __builtin_prefetch(&table[tags[i + ahead] >> bsize]);
            }
            place(tags[i], static_cast<uint32_t>(from + i) + 1);
        }
    }
}

void IndexTable::index_now() {
    if (store && !table) {
        rebuild_index();
    }
}

// The texts stay where they are, inside the object; the store points to them.
void IndexTable::grow_out_of_small() {
    auto grown = std::make_unique<IndexTableStore>();
    grown->seed = index_table_seed();
    grown->keys.reserve(2 * small_keys);
    char* p = small;
    for (int e = 0; e < num; e++) {
        grown->keys.push_back(p);
        p += std::strlen(p) + 1;
    }
    if (!identity()) {
        grown->order.assign(smallorder, smallorder + chained());
    }
    store = std::move(grown);
    resize(first_buckets);
    for (int e = 0; e < num; e++) {
        const char* key = store->keys[e];
        uint32_t tag = static_cast<uint32_t>(XXH3_64bits_withSeed(key, std::strlen(key), store->seed) >> 32);
        place(tag, static_cast<uint32_t>(e) + 1);
    }
}

const char* IndexTable::text(unsigned entry) const {
    if (store) {
        return store->keys[entry];
    }
    const char* p = small;
    for (unsigned e = 0; e < entry; e++) {
        p += std::strlen(p) + 1;
    }
    return p;
}

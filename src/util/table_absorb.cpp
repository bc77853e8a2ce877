// Taking whole sets of texts into a table: the step that gathers the texts
// that several threads found apart, each keeping one range of hashes.
#include <algorithm>
#include <atomic>

#include "table.h"
#include "table_sort.h"
#include "table_store.h"
#include "textset.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

bool IndexTable::holds(const HashedText& key, uint64_t seed) const {
    if (!store) {
        return find_small(key.text, key.length) >= 0;
    }
    uint64_t hash =
        seed == store->seed ? key.hash : XXH3_64bits_withSeed(key.text, key.length, store->seed);
    return find_tagged(key.text, key.length, static_cast<uint32_t>(hash >> 32), nullptr) >= 0;
}

// The sets' texts follow this table's entries, set by set, and wait for
// their sorted place as inserted keys do; the chain is then what inserting
// them one by one gives, since the place of a waiting key depends only on
// the keys, not on the order they came in.
void IndexTable::absorb(std::vector<std::unique_ptr<TextSet>>& sets, int threads) {
    size_t extra = 0;
    for (const auto& set : sets) {
        extra += set->size();
    }
    if (extra == 0) {
        return;
    }
    if (!store) {
        grow_out_of_small();
    }
    // The sets' indexes go before the entries grow. Each set's texts take
    // the entries after the sets before it, so the threads write apart.
    std::vector<size_t> first(sets.size());
    size_t at = store->keys.size();
    for (size_t s = 0; s < sets.size(); s++) {
        sets[s]->drop_index();
        first[s] = at;
        at += sets[s]->size();
    }
    size_t before = store->keys.size();
    store->keys.grow_to(at);
    char** keys = store->keys.data();
    // Written through at once: huge pages fault in 512 times fewer.
    table_advise_huge(keys + before, (at - before) * sizeof *keys);
    std::atomic<size_t> next{0};
    textsort::on_threads(static_cast<int>(std::min<size_t>(std::max(threads, 1), sets.size())),
                         [&](int) {
                             for (size_t s = next++; s < sets.size(); s = next++) {
                                 size_t e = first[s];
                                 sets[s]->each_text([&](char* text) { keys[e++] = text; });
                             }
                         });
    for (auto& set : sets) {
        for (char* block : set->release_blocks()) {
            store->arena.adopt_block(block);
        }
    }
    num += static_cast<int>(extra);
    npending += static_cast<int>(extra);
    drop_index();
}

void IndexTable::drop_index() {
    table_free_zeroed(table, static_cast<size_t>(size) * sizeof *table);
    table = nullptr;
    size = 0;
}

// Reading a settled table's chain by position, for walks that several threads
// share: nothing here writes to the table.
#include "table.h"
#include "table_store.h"

#include <algorithm>
#include <cstring>

// The chain is read in order but the entries' text pointers lie at random:
// the ones a few positions ahead are fetched while the earlier are copied.
void IndexTable::chain_texts(int from, int to, const char** out) const {
    from = std::max(from, 0);
    to = std::min(to, chained());
    const int ahead = 16;
    for (int pos = from; pos < to; pos++) {
        if (store && pos + ahead < to) {
            __builtin_prefetch(&store->keys[at(pos + ahead)]);
        }
        *out++ = text(at(pos));
    }
}

void IndexTable::entry_texts(const char** out) const {
    for (int e = 0; e < num; e++) {
        out[e] = text(static_cast<unsigned>(e));
    }
}

// A chain already settled, or one that the sort did not give, is walked a
// block at a time: the texts' pointers come by chain_texts, and each text is
// fetched a few ahead of its measuring.
void IndexTable::settle_walk(int threads, const ChainVisit& visit) {
    if (settle_giving(threads, &visit)) {
        return;
    }
    const int block = 512;
    const int ahead = 16;
    const char* texts[block];
    size_t lengths[block];
    for (int pos = 0; pos < num; pos += block) {
        int n = std::min(block, num - pos);
        chain_texts(pos, pos + n, texts);
        for (int k = 0; k < std::min(ahead, n); k++) {
            __builtin_prefetch(texts[k]);
        }
        for (int k = 0; k < n; k++) {
            if (k + ahead < n) {
                __builtin_prefetch(texts[k + ahead]);
            }
            lengths[k] = std::strlen(texts[k]);
        }
        visit(texts, lengths, static_cast<size_t>(n));
    }
}

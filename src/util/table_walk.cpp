// Reading a settled table's chain by position, for walks that several threads
// share: nothing here writes to the table.
#include "table.h"
#include "table_store.h"

#include <algorithm>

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

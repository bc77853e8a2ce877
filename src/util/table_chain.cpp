// The ordered chain of an index table: a permutation of the entries, kept as
// an array from position to entry (none while it is the order of entry), and
// the sorted placement of new keys, one at a time or all waiting ones at once.
#include "table.h"
#include "table_store.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Waiting keys from this many on are placed with the index let go.
const int drop_index_from = 1 << 20;

// Pointers to every entry's text, for the sorts and merges.
const char* const* texts_of(const IndexTableStore* store, const char* small, int num,
                            std::vector<const char*>& scratch) {
    if (store) {
        return store->keys.data();
    }
    scratch.clear();
    for (int e = 0; e < num; e++) {
        scratch.push_back(small);
        small += std::strlen(small) + 1;
    }
    return scratch.data();
}

// Makes a complete chain the store's order as it is, without a copy; none
// while it is the order of entry.
void take_order(IndexTableStore& store, TableVector<unsigned>& chain) {
    store.rank.clear();
    if (std::is_sorted(chain.begin(), chain.end())) {
        store.order.clear();
        store.order.shrink_to_fit();
    } else {
        store.order.swap(chain);
    }
}

}  // namespace

unsigned IndexTable::at(int pos) const {
    if (store) {
        return store->order.empty() ? static_cast<unsigned>(pos) : store->order[pos];
    }
    return smallorder[pos];
}

bool IndexTable::identity() const {
    if (store) {
        return store->order.empty();
    }
    for (int pos = 0; pos < chained(); pos++) {
        if (smallorder[pos] != pos) {
            return false;
        }
    }
    return true;
}

// Makes the given entries, in order, the chain.
void IndexTable::set_order(unsigned* chain, int n) {
    bool same = true;
    for (int pos = 0; pos < n && same; pos++) {
        same = chain[pos] == static_cast<unsigned>(pos);
    }
    if (!store) {
        std::copy(chain, chain + n, smallorder);
        return;
    }
    store->rank.clear();
    if (same) {
        store->order.clear();
        store->order.shrink_to_fit();
    } else {
        store->order.assign(chain, chain + n);
    }
}

// The position of an entry on the (settled) chain.
int IndexTable::position_of(int entry) {
    unsigned wanted = static_cast<unsigned>(entry);
    if (curpos < chained() && at(curpos) == wanted) {
        return curpos;
    }
    if (!store) {
        return static_cast<int>(std::find(smallorder, smallorder + chained(), wanted) - smallorder);
    }
    if (store->order.empty()) {
        return entry;
    }
    TableVector<unsigned>& rank = store->rank;
    if (rank.empty()) {
        rank.resize(store->order.size());
        for (size_t pos = 0; pos < store->order.size(); pos++) {
            rank[store->order[pos]] = static_cast<unsigned>(pos);
        }
    }
    return static_cast<int>(rank[wanted]);
}

// The newest entry goes at the end of the chain.
void IndexTable::inlast(int entry) {
    int pos = chained() - 1;
    unsigned e = static_cast<unsigned>(entry);
    if (ordered && pos > 0 && sortfunc(text(e), text(at(pos - 1))) < 0) {
        ordered = 0;
    }
    if (!store) {
        smallorder[pos] = static_cast<unsigned char>(e);
        return;
    }
    if (!store->order.empty()) {
        store->order.push_back(e);
    }
    if (!store->rank.empty()) {
        store->rank.push_back(static_cast<unsigned>(pos));
    }
}

// The newest entry goes in front of the first entry, counted from the head,
// that it does not compare greater than under func. Indices always follow
// the chain, so the renumber flag changes nothing.
void IndexTable::sortin(int (*func)(const char*, const char*), int entry, int renumber) {
    static_cast<void>(renumber);
    unsigned e = static_cast<unsigned>(entry);
    const char* key = text(e);
    int held = chained() - 1;
    int pos = 0;
    if (ordered && func == sortfunc) {
        int high = held;
        while (pos < high) {
            int mid = pos + (high - pos) / 2;
            if (func(key, text(at(mid))) > 0) {
                pos = mid + 1;
            } else {
                high = mid;
            }
        }
    } else {
        while (pos < held && func(key, text(at(pos))) > 0) {
            pos++;
        }
    }
    if (pos == held) {
        inlast(entry);
        return;
    }
    if (func != sortfunc) {
        ordered = 0;
    }
    if (store && !store->order.empty()) {
        store->order.insert(store->order.begin() + pos, e);
        store->rank.clear();
        return;
    }
    std::vector<unsigned> chain(static_cast<size_t>(held) + 1);
    for (int p = 0; p < held; p++) {
        chain[p + (p >= pos)] = at(p);
    }
    chain[pos] = e;
    set_order(chain.data(), held + 1);
}

// The waiting keys, sorted, then merged into the chain. Placing each in turn
// in front of the first entry not less gives the same chain: on a chain in
// order that is a plain merge, in which a key goes in front of the entries
// equal to it and of the keys equal to it that waited before it; otherwise a
// waiting key goes in front of the first entry greater than every entry
// before it and not less than the key.
void IndexTable::settle(int threads) {
    settle_giving(threads, nullptr);
}

// Settles the table; gives whether the sort gave `visit` the whole chain.
bool IndexTable::settle_giving(int threads, const ChainVisit* visit) {
    if (npending == 0) {
        return false;
    }
    int base = num - npending;
    if (npending == 1 && base > 0) {
        npending = 0;
        sortin(sortfunc, num - 1, 1);
        return false;
    }
    // The index of a large batch gives its room to the sort; the next lookup,
    // if any, builds it again.
    if (store && npending >= drop_index_from) {
        drop_index();
    }
    // For a walk, a chain in strcmp order that is no longer than the batch
    // is sorted again with it rather than merged, so that the sort gives the
    // whole chain: the texts being distinct, that is the merge's chain.
    if (visit && base > 0 && ordered && sortfunc == std::strcmp && base <= npending) {
        base = 0;
    }
    TableVector<unsigned> fresh(static_cast<size_t>(num - base));
    std::iota(fresh.begin(), fresh.end(), static_cast<unsigned>(base));
    std::vector<const char*> scratch;
    const char* const* texts = texts_of(store.get(), small, num, scratch);
    bool gave = false;
    if (sortfunc == std::strcmp) {
        SortedStretch placed;
        if (visit && base == 0) {
            placed = [&](const unsigned*, const char* const* given, const size_t* lengths,
                         size_t n) { (*visit)(given, lengths, n); };
            gave = true;
        }
        sort_by_text(fresh.data(), fresh.data() + fresh.size(), texts, threads, placed);
    } else {
        int (*func)(const char*, const char*) = sortfunc;
        std::sort(fresh.begin(), fresh.end(), [&](unsigned a, unsigned b) {
            int c = func(texts[a], texts[b]);
            return c < 0 || (c == 0 && a > b);
        });
    }
    npending = 0;
    if (base == 0) {
        ordered = 1;
        if (store) {
            take_order(*store, fresh);
        } else {
            set_order(fresh.data(), num);
        }
    } else {
        merge_pending(fresh.data(), static_cast<int>(fresh.size()));
    }
    return gave;
}

void IndexTable::merge_pending(unsigned* fresh, int n) {
    std::vector<const char*> scratch;
    const char* const* texts = texts_of(store.get(), small, num, scratch);
    int base = num - n;
    int (*func)(const char*, const char*) = sortfunc;
    TableVector<unsigned> chain;
    chain.reserve(static_cast<size_t>(num));
    int k = 0;
    if (ordered && base < n) {
        // Many new keys among few held ones: each held key's place among the
        // new keys, searched from the last one's, first by steps that double.
        // The new keys before a held one are those not greater than it.
        for (int pos = 0; pos < base; pos++) {
            unsigned entry = at(pos);
            const char* held = texts[entry];
            auto before = [&](int i) { return func(texts[fresh[i]], held) <= 0; };
            int low = k;
            int high = k;
            for (int step = 1; high < n && before(high); step *= 2) {
                low = high + 1;
                high = std::min(n, low + step);
            }
            while (low < high) {
                int mid = low + (high - low) / 2;
                if (before(mid)) {
                    low = mid + 1;
                } else {
                    high = mid;
                }
            }
            chain.insert(chain.end(), fresh + k, fresh + low);
            k = low;
            chain.push_back(entry);
        }
        chain.insert(chain.end(), fresh + k, fresh + n);
    } else if (ordered) {
        // Each key's place by binary search from the last one's; the runs of
        // the chain between them are copied without comparing.
        // The new texts lie anywhere: the ones a few keys ahead are fetched
        // meanwhile.
        const int ahead = 16;
        int from = 0;
        for (; k < n; k++) {
            if (k + ahead < n) {
                __builtin_prefetch(texts[fresh[k + ahead]]);
            }
            const char* key = texts[fresh[k]];
            int low = from;
            int high = base;
            while (low < high) {
                int mid = low + (high - low) / 2;
                if (func(key, texts[at(mid)]) > 0) {
                    low = mid + 1;
                } else {
                    high = mid;
                }
            }
            for (; from < low; from++) {
                chain.push_back(at(from));
            }
            chain.push_back(fresh[k]);
        }
        for (; from < base; from++) {
            chain.push_back(at(from));
        }
    } else {
        const char* top = nullptr;  // the greatest entry so far
        for (int pos = 0; pos < base; pos++) {
            unsigned entry = at(pos);
            const char* held = texts[entry];
            if (k < n && (!top || func(held, top) > 0)) {
                for (; k < n && func(texts[fresh[k]], held) <= 0; k++) {
                    chain.push_back(fresh[k]);
                }
                top = held;
            }
            chain.push_back(entry);
        }
        for (; k < n; k++) {
            chain.push_back(fresh[k]);
        }
    }
    if (store) {
        take_order(*store, chain);
    } else {
        set_order(chain.data(), num);
    }
}

// Every key placed anew by func. Keys the function finds equal keep the
// order of the chain before.
void IndexTable::sort(int (*func)(const char*, const char*), int start) {
    settle();
    std::vector<unsigned> chain(static_cast<size_t>(num));
    for (int pos = 0; pos < num; pos++) {
        chain[pos] = at(pos);
    }
    std::vector<const char*> scratch;
    const char* const* texts = texts_of(store.get(), small, num, scratch);
    if (func == std::strcmp) {
        sort_by_text(chain.data(), chain.data() + chain.size(), texts, 1);
    } else {
        std::stable_sort(chain.begin(), chain.end(),
                         [&](unsigned a, unsigned b) { return func(texts[a], texts[b]) < 0; });
    }
    offset = start;
    sortfunc = func;
    ordered = 1;
    set_order(chain.data(), num);
}

#include "table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The fields a descent reads lie last, next to the key text that follows
// the node in the same block, so a step down touches one cache line or two.
// A node's priority in the tree is its hash: random, yet fixed by the key,
// so that a table's shape, and so its speed, is the same from run to run.
struct IndexTableNode : IndexTableSlot {
    unsigned hashcode;  // the key's full hash, checked before comparing texts
    int count;          // nodes in the subtree
    IndexTableNode* parent;
    const char* greatest;  // greatest key of the subtree under sortfunc
    IndexTableNode* left;
    IndexTableNode* right;
};

namespace {

const int initial_buckets = 64;
const int initial_shift = 6;

int count_of(const IndexTableNode* node) {
    return node ? node->count : 0;
}

IndexTableNode* node_of(IndexTableSlot* slot) {
    return static_cast<IndexTableNode*>(slot);
}

// Node blocks grow from the first size up to the last, so a small table
// stays small and a large one allocates rarely.
const size_t first_block = 512;
const size_t last_block = 4 << 20;

// Memory of this size or more is taken in whole huge pages and marked for
// them where the system has them: a large table is touched at random, and
// with small pages nearly every touch would miss the address cache.
const size_t huge_page = 2 << 20;

void* allocate(size_t bytes) {
    if (bytes < huge_page) {
        return std::malloc(bytes);
    }
    bytes = (bytes + huge_page - 1) / huge_page * huge_page;
    void* block = std::aligned_alloc(huge_page, bytes);
#ifdef MADV_HUGEPAGE
    if (block) {
        madvise(block, bytes, MADV_HUGEPAGE);
    }
#endif
    return block;
}

template <class T>
T* allocate_zeroed(int n) {
    size_t bytes = static_cast<size_t>(n) * sizeof(T);
    void* block = allocate(bytes);
    std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// The number of one-bit right shifts that bring n to 0.
int significant_bits(int n) {
    int bits = 0;
    for (; n > 0; n >>= 1) {
        bits++;
    }
    return bits;
}

// No child has a higher priority than its parent.
unsigned priority_of(const IndexTableNode* node) {
    return node->hashcode;
}

// FNV-1a over the bytes, then a final mix so that the low bits, which pick
// the bucket, depend on every byte: texts sharing a long prefix or suffix
// (numbers, e-mail addresses) still spread over all buckets.
unsigned full_hash(const char* key) {
    unsigned h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++) {
        h = (h ^ *p) * 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

int bucket_of(unsigned hashcode, int buckets) {
    return static_cast<int>(hashcode & static_cast<unsigned>(buckets - 1));
}

// The bit of a hash value in its bucket's presence mask, from the high bits,
// which the bucket number does not use.
unsigned presence_bit(unsigned hashcode) {
    return 1u << (hashcode >> 27);
}

// The first node of a subtree in post-order.
IndexTableNode* deepest_first(IndexTableNode* node) {
    for (;;) {
        if (node->left) {
            node = node->left;
        } else if (node->right) {
            node = node->right;
        } else {
            return node;
        }
    }
}

}  // namespace

IndexTable::IndexTable()
    : size(initial_buckets),
      bsize(initial_shift),
      num(0),
      offset(0),
      sortfunc(std::strcmp),
      table(allocate_zeroed<IndexTableSlot*>(initial_buckets)),
      first(nullptr),
      last(nullptr),
      curr(nullptr),
      root(nullptr),
      seed(0),
      ordered(1),
      greatestkept(0),
      numbered(1),
      slowgets(0),
      pending(nullptr),
      npending(0),
      present(allocate_zeroed<unsigned>(initial_buckets)),
      order(nullptr),
      orderpos(0),
      blocks(nullptr),
      blockpos(nullptr),
      blockleft(0) {}

IndexTable::~IndexTable() {
    while (blocks) {
        char* before = *reinterpret_cast<char**>(blocks);
        std::free(blocks);
        blocks = before;
    }
    std::free(table);
    std::free(present);
    std::free(order);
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

// Places every key anew by sorted insertion, in bucket order, so keys the
// function finds equal end up as sorted insertion one by one would leave them.
void IndexTable::sort(int (*func)(const char*, const char*), int start) {
    forgetorder();
    // Keys still waiting lie in the buckets too and are placed with the rest.
    pending = nullptr;
    npending = 0;
    first = nullptr;
    last = nullptr;
    root = nullptr;
    ordered = 1;
    greatestkept = 0;
    offset = start;
    sortfunc = func;
    for (int b = 0; b < size; b++) {
        for (IndexTableSlot* slot = table[b]; slot; slot = slot->hnext) {
            sortin(func, slot, 0);
        }
    }
    renumber();
}

int IndexTable::get(const char* key) {
    settle();
    IndexTableSlot* slot = key ? lookup(key, 0, 0) : nullptr;
    if (!slot) {
        return -1;
    }
    if (numbered) {
        return slot->index;
    }
    int index = rank(node_of(slot)) + offset;
    if (++slowgets > num / 16) {
        renumber();
    }
    return index;
}

char* IndexTable::nth(int i) {
    settle();
    long long pos = static_cast<long long>(i) - offset;
    if (pos < 0 || pos >= num) {
        return nullptr;
    }
    return select(static_cast<int>(pos))->key;
}

void IndexTable::reset() {
    settle();
    curr = first;
    orderpos = 0;
}

char* IndexTable::next() {
    settle();
    if (!curr) {
        return nullptr;
    }
    // Walking the chain in order touches its entries wherever they lie: the
    // ones a few steps ahead are fetched meanwhile.
    if (order && orderpos < num && order[orderpos] == curr) {
        const int ahead = 16;
        if (orderpos + ahead < num) {
            __builtin_prefetch(order[orderpos + ahead]);
        }
        orderpos++;
    }
    char* key = curr->key;
    curr = curr->next;
    return key;
}

int IndexTable::length() {
    return num;
}

int IndexTable::hash(const char* key) {
    return bucket_of(full_hash(key), size);
}

IndexTableSlot* IndexTable::lookup(const char* key, int create, int sorted) {
    unsigned hashcode = full_hash(key);
    int bucket = bucket_of(hashcode, size);
    // A new key becomes the bucket's head: its slot is fetched meanwhile.
    __builtin_prefetch(&table[bucket]);
    if (present[bucket] & presence_bit(hashcode)) {
        for (IndexTableSlot* slot = table[bucket]; slot; slot = slot->hnext) {
            if (node_of(slot)->hashcode == hashcode && std::strcmp(slot->key, key) == 0) {
                return slot;
            }
        }
    }
    if (!create) {
        return nullptr;
    }
    // Under strcmp, sorted insertion into a chain in order gives the sorted
    // chain whatever the order of the keys: they can wait and be linked in by
    // one sort when the chain is next needed.
    bool later = sorted && ordered && sortfunc == std::strcmp;
    if (!later) {
        settle();
    }
    IndexTableNode* node = newnode(key);
    node->hashcode = hashcode;
    node->hnext = table[bucket];
    if (later) {
        node->next = pending;
        pending = node;
        npending++;
    } else if (sorted) {
        sortin(sortfunc, node, 1);
    } else {
        inlast(node);
    }
    table[bucket] = node;
    present[bucket] |= presence_bit(hashcode);
    num++;
    if (num > 4 * size) {
        resize(8 * size);
    }
    return node;
}

// Relinks the existing slots into eight times as many buckets; no key moves.
void IndexTable::resize(int n) {
    IndexTableSlot** old = table;
    int oldsize = size;
    size = n;
    bsize = significant_bits(n);
    table = allocate_zeroed<IndexTableSlot*>(n);
    std::free(present);
    present = allocate_zeroed<unsigned>(n);
    num = 0;
    for (int b = 0; b < oldsize; b++) {
        IndexTableSlot* slot = old[b];
        while (slot) {
            IndexTableSlot* following = slot->hnext;
            int bucket = bucket_of(node_of(slot)->hashcode, n);
            slot->hnext = table[bucket];
            table[bucket] = slot;
            present[bucket] |= presence_bit(node_of(slot)->hashcode);
            num++;
            slot = following;
        }
    }
    std::free(old);
}

void IndexTable::inlast(IndexTableSlot* slot) {
    linkin(node_of(slot), 0);
}

// Places the slot by `func`. Indices always follow the chain, so the
// renumber flag changes nothing here. Placing by another order than sortfunc
// leaves the chain's order unknown, and the greatest keys of the subtrees are
// worked out anew under each order.
void IndexTable::sortin(int (*func)(const char*, const char*), IndexTableSlot* slot, int renumber) {
    static_cast<void>(renumber);
    if (func == sortfunc) {
        linkin(node_of(slot), 1);
        return;
    }
    int (*own)(const char*, const char*) = sortfunc;
    sortfunc = func;
    ordered = 0;
    greatestkept = 0;
    linkin(node_of(slot), 1);
    sortfunc = own;
    greatestkept = 0;
}

// A node and its key text lie side by side in the current block.
IndexTableNode* IndexTable::newnode(const char* key) {
    size_t length = std::strlen(key) + 1;
    // The block's first `align` bytes hold the link to the block before.
    const size_t align = alignof(IndexTableNode);
    static_assert(alignof(IndexTableNode) >= sizeof(char*), "room for the block link");
    size_t need = (sizeof(IndexTableNode) + length + align - 1) / align * align;
    if (need > blockleft) {
        size_t current = static_cast<size_t>(blockpos - blocks) + blockleft;
        size_t grown = blocks ? std::min(2 * current, last_block) : first_block;
        size_t bytes = std::max(grown, need + align);
        char* block = static_cast<char*>(allocate(bytes));
        *reinterpret_cast<char**>(block) = blocks;
        blocks = block;
        blockpos = block + align;
        blockleft = bytes - align;
    }
    IndexTableNode* node = new (blockpos) IndexTableNode();
    blockpos += need;
    blockleft -= need;
    node->key = reinterpret_cast<char*>(node) + sizeof(IndexTableNode);
    std::memcpy(node->key, key, length);
    return node;
}

// Links the node into the tree and the chain: at the end, or (sorted) in
// front of the first entry, counted from the head, that its key does not
// compare greater than.
void IndexTable::linkin(IndexTableNode* node, int sorted) {
    forgetorder();
    if (ordered && !sorted && last && sortfunc(node->key, last->key) < 0) {
        ordered = 0;
    }
    if (sorted && !ordered && !greatestkept) {
        regreatest();
    }
    node->left = node->right = node->parent = nullptr;
    node->count = 1;
    node->greatest = node->key;
    IndexTableSlot* pred = descend(node, sorted);
    IndexTableSlot*& link = pred ? pred->next : first;
    node->next = link;
    link = node;
    if (node->next) {
        numbered = 0;
        slowgets = 0;
    } else {
        last = node;
        node->index = offset + (count_of(root) - 1);
    }
    rotateup(node);
}

// Hangs the node as a leaf at its place, counting it into every subtree on
// the way. On a chain out of order, a subtree holds an entry not less than
// the key exactly when its greatest key is not less. Returns the entry the
// node follows on the chain, null at the head.
IndexTableSlot* IndexTable::descend(IndexTableNode* node, int sorted) {
    const char* key = node->key;
    IndexTableSlot* pred = nullptr;
    IndexTableNode* parent = nullptr;
    IndexTableNode** link = &root;
    bool above_all = false;  // greater than every key of the current subtree
    while (IndexTableNode* t = *link) {
        t->count++;
        parent = t;
        bool left = false;
        if (sorted && ordered) {
            left = sortfunc(key, t->key) <= 0;
        } else if (sorted && t->left && sortfunc(key, t->left->greatest) <= 0) {
            left = true;
        } else if (sorted && sortfunc(key, t->key) <= 0) {
            // Behind everything in the left subtree, all of it less.
            sorted = 0;
            above_all = true;
            left = true;
        }
        if (left) {
            link = &t->left;
            continue;
        }
        if (greatestkept && (above_all || sortfunc(key, t->greatest) > 0)) {
            t->greatest = key;
        }
        pred = t;
        link = &t->right;
    }
    *link = node;
    node->parent = parent;
    return pred;
}

void IndexTable::rotateup(IndexTableNode* node) {
    while (node->parent && priority_of(node) > priority_of(node->parent)) {
        IndexTableNode* up = node->parent;
        IndexTableNode* above = up->parent;
        if (node == up->left) {
            up->left = node->right;
            if (up->left) {
                up->left->parent = up;
            }
            node->right = up;
        } else {
            up->right = node->left;
            if (up->right) {
                up->right->parent = up;
            }
            node->left = up;
        }
        up->parent = node;
        node->parent = above;
        if (!above) {
            root = node;
        } else if (above->left == up) {
            above->left = node;
        } else {
            above->right = node;
        }
        pull(up);
        pull(node);
    }
}

void IndexTable::pull(IndexTableNode* node) {
    node->count = 1 + count_of(node->left) + count_of(node->right);
    if (!greatestkept) {
        return;
    }
    node->greatest = node->key;
    if (node->left && sortfunc(node->left->greatest, node->greatest) > 0) {
        node->greatest = node->left->greatest;
    }
    if (node->right && sortfunc(node->right->greatest, node->greatest) > 0) {
        node->greatest = node->right->greatest;
    }
}

// Computes every subtree's greatest key and keeps them from now on.
void IndexTable::regreatest() {
    greatestkept = 1;
    pullall();
}

// Recomputes every subtree's count (and greatest key), children before parents.
void IndexTable::pullall() {
    for (IndexTableNode* t = root ? deepest_first(root) : nullptr; t;) {
        pull(t);
        IndexTableNode* up = t->parent;
        t = up && t == up->left && up->right ? deepest_first(up->right) : up;
    }
}

void IndexTable::renumber() {
    int pos = 0;
    for (IndexTableSlot* slot = first; slot; slot = slot->next) {
        slot->index = offset + pos++;
    }
    numbered = 1;
    slowgets = 0;
}

IndexTableNode* IndexTable::select(int pos) {
    IndexTableNode* t = root;
    for (;;) {
        int before = count_of(t->left);
        if (pos == before) {
            return t;
        }
        if (pos < before) {
            t = t->left;
        } else {
            pos -= before + 1;
            t = t->right;
        }
    }
}

int IndexTable::rank(IndexTableNode* node) {
    int pos = count_of(node->left);
    for (IndexTableNode* t = node; t->parent; t = t->parent) {
        if (t == t->parent->right) {
            pos += count_of(t->parent->left) + 1;
        }
    }
    return pos;
}

namespace {

// A key's first 16 bytes as two big-endian numbers, zeros behind its end, so
// that comparing them compares the keys as strcmp does as far as they reach.
struct SortEntry {
    uint64_t high;
    uint64_t low;
    IndexTableNode* node;
};

SortEntry sort_entry(IndexTableNode* node) {
    SortEntry entry{0, 0, node};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(node->key);
    int k = 0;
    for (; k < 8 && *p; k++, p++) {
        entry.high |= static_cast<uint64_t>(*p) << (56 - 8 * k);
    }
    for (k = 0; k < 8 && *p; k++, p++) {
        entry.low |= static_cast<uint64_t>(*p) << (56 - 8 * k);
    }
    return entry;
}

bool sorts_before(const SortEntry& a, const SortEntry& b) {
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    // Equal first 16 bytes of two distinct keys: both are longer.
    return (a.low & 0xff) != 0 && std::strcmp(a.node->key + 16, b.node->key + 16) < 0;
}

}  // namespace

// Links the waiting keys in: one by one when they are few, otherwise by
// sorting them, merging them into the chain and building the tree anew.
void IndexTable::settle() {
    if (!pending) {
        return;
    }
    if (npending >= 64 && static_cast<long long>(npending) * 8 >= num) {
        bulksettle();
        return;
    }
    IndexTableSlot* slot = pending;
    pending = nullptr;
    npending = 0;
    while (slot) {
        IndexTableSlot* following = slot->next;
        sortin(sortfunc, slot, 1);
        slot = following;
    }
}

void IndexTable::forgetorder() {
    std::free(order);
    order = nullptr;
}

// The waiting keys sorted, then merged with the chain into the new order of
// the chain, all in one array of num entries.
void IndexTable::sortpending() {
    forgetorder();
    size_t count = static_cast<size_t>(npending);
    SortEntry* entries = static_cast<SortEntry*>(std::malloc(count * sizeof(SortEntry)));
    size_t k = 0;
    for (IndexTableSlot* slot = pending; slot; slot = slot->next) {
        entries[k++] = sort_entry(node_of(slot));
    }
    pending = nullptr;
    npending = 0;
    std::sort(entries, entries + count, sorts_before);
    // The nodes, in order, into the front of the same block: entry k is read
    // before slot k, which lies inside it, is written.
    IndexTableSlot** fresh = reinterpret_cast<IndexTableSlot**>(entries);
    for (k = 0; k < count; k++) {
        fresh[k] = entries[k].node;
    }
    // Shrinking gives the rest of the block back; should it fail, the block stays.
    if (void* shrunk = std::realloc(fresh, count * sizeof(IndexTableSlot*))) {
        fresh = static_cast<IndexTableSlot**>(shrunk);
    }
    if (!first) {
        order = fresh;
        return;
    }
    order = static_cast<IndexTableSlot**>(std::malloc(static_cast<size_t>(num) * sizeof *order));
    IndexTableSlot* old = first;
    size_t n = 0;
    for (k = 0; old || k < count;) {
        if (k == count || (old && std::strcmp(old->key, fresh[k]->key) < 0)) {
            order[n++] = old;
            old = old->next;
        } else {
            order[n++] = fresh[k++];
        }
    }
    std::free(fresh);
}

void IndexTable::bulksettle() {
    sortpending();
    // One pass in the new order links the chain, numbers every entry and
    // builds the treap: the right spine on a stack, each node hung below the
    // last spine node of higher or equal priority. A node leaves the spine
    // with both subtrees complete, so its count is final.
    std::vector<IndexTableNode*> spine;
    IndexTableSlot** tail = &first;
    const int count = num;
    const int ahead = 16;
    for (int k = 0; k < count; k++) {
        if (k + ahead < count) {
            __builtin_prefetch(order[k + ahead]);
            __builtin_prefetch(reinterpret_cast<char*>(order[k + ahead]) + 64);
        }
        IndexTableSlot* pick = order[k];
        *tail = pick;
        tail = &pick->next;
        pick->index = offset + k;

        IndexTableNode* node = node_of(pick);
        IndexTableNode* below = nullptr;
        while (!spine.empty() && priority_of(spine.back()) < priority_of(node)) {
            below = spine.back();
            spine.pop_back();
            pull(below);
        }
        node->left = below;
        node->right = nullptr;
        if (below) {
            below->parent = node;
        }
        node->parent = spine.empty() ? nullptr : spine.back();
        if (node->parent) {
            node->parent->right = node;
        }
        spine.push_back(node);
    }
    *tail = nullptr;
    last = count > 0 ? order[count - 1] : nullptr;
    root = spine.empty() ? nullptr : spine.front();
    for (; !spine.empty(); spine.pop_back()) {
        pull(spine.back());
    }
    numbered = 1;
    slowgets = 0;
}

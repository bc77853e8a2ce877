/*
 * Maps texts to integer indexes and back. Each slot sits in two structures at once: a bucket chain
 * through `hnext`, which finds a key, and one ordered list through `next`, which fixes the
 * indexes, running up from `offset`. Both inserts go through lookup, which places a new slot in
 * the list either by sort order or at the end. The table owns its slots and key copies, and a
 * single cursor serves reset and next.
 */
#include "table.h"

#include <cstring>

namespace {

const int initial_buckets = 64;
const int initial_shift = 6;

char* copy_text(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// The number of one-bit right shifts that bring n to 0.
int significant_bits(int n) {
    int bits = 0;
    for (; n > 0; n >>= 1) {
        bits++;
    }
    return bits;
}

}  // namespace

IndexTable::IndexTable()
    : size(initial_buckets),
      bsize(initial_shift),
      num(0),
      offset(0),
      sortfunc(std::strcmp),
      table(new IndexTableSlot*[initial_buckets]()),
      first(nullptr),
      last(nullptr),
      curr(nullptr) {}

IndexTable::~IndexTable() {
    for (int b = 0; b < size; b++) {
        IndexTableSlot* slot = table[b];
        while (slot) {
            IndexTableSlot* following = slot->hnext;
            delete[] slot->key;
            delete slot;
            slot = following;
        }
    }
    delete[] table;
}

// Walks with this table's own cursor, so a walk already under way is lost and needs a new reset.
IndexTable* IndexTable::copy() {
    IndexTable* dup = new IndexTable();
    reset();
    while (const char* key = next()) {
        dup->insert_last(key);
    }
    return dup;
}

// Places a new key by sort order, which raises the index of each key after it; indexes handed out
// earlier may no longer hold. A key already held stays where it is.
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

void IndexTable::sort(int (*func)(const char*, const char*), int start) {
    first = nullptr;
    last = nullptr;
    offset = start;
    sortfunc = func;
    for (int b = 0; b < size; b++) {
        for (IndexTableSlot* slot = table[b]; slot; slot = slot->hnext) {
            // Relinking overwrites `next` but not `hnext`, so the bucket walk stays valid.
            // Numbering waits for the single pass below instead of being redone for each slot.
            sortin(func, slot, 0);
        }
    }
    int index = start;
    for (IndexTableSlot* slot = first; slot; slot = slot->next) {
        slot->index = index++;
    }
}

int IndexTable::get(const char* key) {
    if (!key) {
        return -1;
    }
    IndexTableSlot* slot = lookup(key, 0, 0);
    return slot ? slot->index : -1;
}

char* IndexTable::nth(int i) {
    // Widened first, because subtracting the offset could overflow an int.
    long long pos = static_cast<long long>(i) - offset;
    if (pos < 0 || pos >= num) {
        return nullptr;
    }
    IndexTableSlot* slot = first;
    for (; pos > 0; pos--) {
        slot = slot->next;
    }
    return slot->key;
}

void IndexTable::reset() {
    curr = first;
}

char* IndexTable::next() {
    if (!curr) {
        return nullptr;
    }
    char* key = curr->key;
    curr = curr->next;
    return key;
}

int IndexTable::length() {
    return num;
}

int IndexTable::hash(const char* key) {
    int h = 0;
    // Bytes are read as unsigned, since a negative one could give a negative bucket.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++) {
        h ^= *p;
        h <<= 1;
        // Keeps h below `size`, a power of two. With 64 buckets and a shift of 6, "a" (97) doubles
        // to 194, and 3 ^ 2 gives bucket 1.
        h = (h >> bsize) ^ (h & (size - 1));
    }
    return h;
}

IndexTableSlot* IndexTable::lookup(const char* key, int create, int sorted) {
    int bucket = hash(key);
    for (IndexTableSlot* slot = table[bucket]; slot; slot = slot->hnext) {
        if (std::strcmp(slot->key, key) == 0) {
            return slot;
        }
    }
    if (!create) {
        return nullptr;
    }
    IndexTableSlot* slot = new IndexTableSlot{copy_text(key), 0, nullptr, table[bucket]};
    // Must run before `num` grows, because inlast takes the new index from the old count.
    if (sorted) {
        sortin(sortfunc, slot, 1);
    } else {
        inlast(slot);
    }
    table[bucket] = slot;
    num++;
    // The 257th key takes the table from 64 to 512 buckets. Slots are relinked, not reallocated,
    // so `slot` is still good to return.
    if (num > 4 * size) {
        resize(8 * size);
    }
    return slot;
}

void IndexTable::resize(int n) {
    IndexTableSlot** old = table;
    int oldsize = size;
    // Both fields are set before any rehashing, as hash reads them.
    size = n;
    bsize = significant_bits(n);
    table = new IndexTableSlot*[n]();
    num = 0;
    for (int b = 0; b < oldsize; b++) {
        IndexTableSlot* slot = old[b];
        while (slot) {
            IndexTableSlot* following = slot->hnext;
            int bucket = hash(slot->key);
            slot->hnext = table[bucket];
            table[bucket] = slot;
            num++;
            slot = following;
        }
    }
    delete[] old;
}

void IndexTable::inlast(IndexTableSlot* slot) {
    slot->next = nullptr;
    slot->index = offset + num;
    if (last) {
        last->next = slot;
    } else {
        first = slot;
    }
    last = slot;
}

void IndexTable::sortin(int (*func)(const char*, const char*), IndexTableSlot* slot, int renumber) {
    if (!first || func(slot->key, first->key) <= 0) {
        slot->next = first;
        first = slot;
        if (!last) {
            last = slot;
        }
        if (renumber) {
            slot->index = offset;
        }
    } else {
        IndexTableSlot* p = first;
        // Stops at the first key that is not smaller, so a slot comparing equal goes in front of
        // it.
        while (p->next && func(slot->key, p->next->key) > 0) {
            p = p->next;
        }
        slot->next = p->next;
        p->next = slot;
        if (!slot->next) {
            last = slot;
        }
        if (renumber) {
            slot->index = p->index + 1;
        }
    }
    // Inserting b between a (0) and c (1) gives b index 1 and moves c to 2.
    if (renumber) {
        for (IndexTableSlot* p = slot; p->next; p = p->next) {
            p->next->index = p->index + 1;
        }
    }
}

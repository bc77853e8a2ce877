/*
 * Each entry sits in two linked lists at once: a bucket chain through hnext, which finds a key,
 * and one list from first to last through next, which holds the order. Inserting goes through
 * lookup, which returns an entry already held or links a new one into both lists, by sortin or at
 * the tail. Indices run without gaps from offset along the ordered list, and nth and the stored
 * index of an entry rely on that. reset and next share the single cursor curr, so two walks of one
 * table cannot overlap.
 */
#ifndef COLSIFT_TABLE_REFERENCE_H
#define COLSIFT_TABLE_REFERENCE_H

#include <cstring>

// The obviously right string index table: a hash index and one chain whose
// entries carry their indices, walked for sorted insertion, renumbering and
// nth. Quadratic to fill, so only for checking the real table on small sizes.
class ReferenceTable {
  public:
    ReferenceTable() : buckets(new Slot*[size]()) {}
    ~ReferenceTable() {
        for (int b = 0; b < size; b++) {
            for (Slot* s = buckets[b]; s;) {
                Slot* following = s->hnext;
                delete[] s->key;
                delete s;
                s = following;
            }
        }
        delete[] buckets;
    }
    ReferenceTable(const ReferenceTable&) = delete;
    ReferenceTable& operator=(const ReferenceTable&) = delete;

    // The walk uses this table's own cursor and leaves it at the end. The copy starts with offset
    // 0 and strcmp order, so indices that began at 5 here begin at 0 there.
    ReferenceTable* copy() {
        ReferenceTable* dup = new ReferenceTable();
        reset();
        while (const char* key = next()) {
            dup->insert_last(key);
        }
        return dup;
    }
    void insert(const char* key) {
        if (key) {
            lookup(key, true, true);
        }
    }
    void insert_last(const char* key) {
        if (key) {
            lookup(key, true, false);
        }
    }
    // Rebuilds the order by walking the buckets through hnext, which sortin leaves alone while it
    // overwrites next. Indices are set in one pass afterwards, and later sorted inserts use func
    // and start too.
    void sort(int (*func)(const char*, const char*), int start) {
        first = last = nullptr;
        offset = start;
        sortfunc = func;
        for (int b = 0; b < size; b++) {
            for (Slot* s = buckets[b]; s; s = s->hnext) {
                sortin(s, false);
            }
        }
        int pos = 0;
        for (Slot* s = first; s; s = s->next) {
            s->index = start + pos++;
        }
    }
    int get(const char* key) {
        Slot* s = key ? lookup(key, false, false) : nullptr;
        return s ? s->index : -1;
    }
    char* nth(int i) {
        // The wider type keeps the subtraction from overflowing when offset is negative. With
        // offset 5 and three entries, i = 6 gives pos 1, the second entry.
        long long pos = static_cast<long long>(i) - offset;
        if (pos < 0 || pos >= num) {
            return nullptr;
        }
        Slot* s = first;
        for (; pos > 0; pos--) {
            s = s->next;
        }
        return s->key;
    }
    void reset() { curr = first; }
    char* next() {
        if (!curr) {
            return nullptr;
        }
        char* key = curr->key;
        curr = curr->next;
        return key;
    }
    int length() { return num; }
    int buckets_in_use() { return size; }

  private:
    struct Slot {
        char* key;
        int index;
        Slot* next;
        Slot* hnext;
    };
    int size = 64;
    int bsize = 6;
    int num = 0;
    int offset = 0;
    int (*sortfunc)(const char*, const char*) = std::strcmp;
    Slot** buckets;
    Slot* first = nullptr;
    Slot* last = nullptr;
    Slot* curr = nullptr;

    int hash(const char* key) {
        int h = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++) {
            h ^= *p;
            h <<= 1;
            // Folding after each byte keeps h below size. In the first 64 buckets "a" (97) doubles
            // to 194, and 194 >> 6 is 3, 194 & 63 is 2, so the bucket is 1.
            h = (h >> bsize) ^ (h & (size - 1));
        }
        return h;
    }

    Slot* lookup(const char* key, bool create, bool sorted) {
        int bucket = hash(key);
        for (Slot* s = buckets[bucket]; s; s = s->hnext) {
            if (std::strcmp(s->key, key) == 0) {
                return s;
            }
        }
        if (!create) {
            return nullptr;
        }
        char* text = new char[std::strlen(key) + 1];
        std::strcpy(text, key);
        Slot* s = new Slot{text, 0, nullptr, buckets[bucket]};
        if (sorted) {
            sortin(s, true);
        } else {
            s->index = offset + num;
            (last ? last->next : first) = s;
            last = s;
        }
        buckets[bucket] = s;
        // The 257th key takes 64 buckets to 512. The slots are relinked, not copied, so s stays
        // valid.
        if (++num > 4 * size) {
            grow();
        }
        return s;
    }

    void grow() {
        Slot** old = buckets;
        int oldsize = size;
        size *= 8;
        bsize = 0;
        for (int n = size; n > 0; n >>= 1) {
            bsize++;
        }
        buckets = new Slot*[size]();
        for (int b = 0; b < oldsize; b++) {
            for (Slot* s = old[b]; s;) {
                Slot* following = s->hnext;
                int bucket = hash(s->key);
                s->hnext = buckets[bucket];
                buckets[bucket] = s;
                s = following;
            }
        }
        delete[] old;
    }

    void sortin(Slot* s, bool renumber) {
        if (!first || sortfunc(s->key, first->key) <= 0) {
            s->next = first;
            first = s;
            if (!last) {
                last = s;
            }
            s->index = offset;
        } else {
            Slot* p = first;
            // Stopping at the first key not smaller puts a new entry before those that compare
            // equal, as the <= 0 test does at the head.
            while (p->next && sortfunc(s->key, p->next->key) > 0) {
                p = p->next;
            }
            s->next = p->next;
            p->next = s;
            if (!s->next) {
                last = s;
            }
            s->index = p->index + 1;
        }
        if (renumber) {
            for (Slot* p = s; p->next; p = p->next) {
                p->next->index = p->index + 1;
            }
        }
    }
};

#endif

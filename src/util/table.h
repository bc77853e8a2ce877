#ifndef COLSIFT_TABLE_H
#define COLSIFT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A set of distinct texts with hash lookup, one ordered chain (appended or
// sorted) and dense indices: a key's index is its chain position plus offset.
struct IndexTableSlot {
    char* key;
    int index;
    IndexTableSlot* next;
    IndexTableSlot* hnext;
};

// One bucket of the open-addressing index: the high half of the key's hash
// and the key's entry number plus one (0 marks a free bucket).
struct IndexTableBucket {
    uint32_t tag;
    uint32_t entry;
};

// A text with its length and its 64-bit hash under some table seed, made
// ahead of an insertion (on another thread, say).
struct HashedText {
    const char* text;
    size_t length;
    uint64_t hash;
};

// What a table holds once it outgrows its inline room: the texts, the chain
// order when it differs from the order of entry, and positions by entry.
struct IndexTableStore;

class TextSet;

// Told texts of a chain in chain order, a block at a time, with their lengths.
using ChainVisit = std::function<void(const char* const* texts, const size_t* lengths, size_t n)>;

// The key of the hash is random per process. A test may fix it; tables
// created afterwards use the fixed key, so their probe counts repeat.
void set_index_table_seed(uint64_t seed);
uint64_t index_table_seed();

// Keys are kept as entries, numbered 0, 1, ... in order of first insertion;
// the chain is a permutation of the entries. Keys inserted sorted wait, and
// are placed by one sort when an index, a text by number or a walk is next
// asked for. A small table keeps its texts inside the object, allocating
// nothing, and finds them by scanning.
class IndexTable {
  public:
    IndexTable();
    ~IndexTable();
    IndexTable(const IndexTable&) = delete;
    IndexTable& operator=(const IndexTable&) = delete;

    IndexTable* copy();
    void insert(const char* key);
    void insert_last(const char* key);
    void sort(int (*func)(const char*, const char*), int start);
    int get(const char* key);
    char* nth(int i);
    void reset();
    char* next();
    int length();

    // Inserts the keys as insert does, one after the other, with the same
    // entries and chain; the index is read for many keys at once.
    void insert_all(const char* const* keys, size_t n);
    // The same for texts hashed under `seed`; a table whose own seed
    // differs hashes them again.
    void insert_all(const HashedText* keys, size_t n, uint64_t seed);

    // Whether the table holds the text; only reads, so threads may ask at
    // once while nobody changes the table. The index must be there (see
    // index_now).
    bool holds(const HashedText& key, uint64_t seed) const;
    // Builds the index now if the table has none (after absorb).
    void index_now();
    // Takes every text of the sets as insert would, one after the other; the
    // sets must hold no text of this table nor of each other. Their texts
    // are taken over, not copied, and the sets are left empty; up to
    // `threads` threads take the texts' places. The index is built again at
    // the next lookup.
    void absorb(std::vector<std::unique_ptr<TextSet>>& sets, int threads = 1);

    // Places the waiting keys on the chain now. The sort of a large batch
    // takes up to `threads` threads; the chain is the same for any count.
    void settle(int threads = 1);

    // The texts at chain positions [from, to) into `out`, for a settled
    // table. It only reads, so several threads may call it at once.
    void chain_texts(int from, int to, const char** out) const;
    // Every text, in order of entry, into `out` (length() of them), whether
    // or not it has its place on the chain yet. It only reads.
    void entry_texts(const char** out) const;

    // Settles the table as settle does and gives every text of the chain to
    // `visit`, in order. When the whole chain waits for a sort, its texts
    // are given as the sort places them, while they are still in the cache;
    // `visit` must then not touch the table.
    void settle_walk(int threads, const ChainVisit& visit);

  protected:
    int size;   // buckets of the index, a power of two; 0 while the table is small
    int bsize;  // right shift that takes a 32-bit tag to its home bucket
    int num;
    int offset;
    int (*sortfunc)(const char*, const char*);
    IndexTableBucket* table;
    std::unique_ptr<IndexTableStore> store;  // null while the table is small
    int curr;      // entry under the cursor, -1 once it has passed the end
    int curpos;    // chain position of curr, when the chain has not moved it
    int npending;  // the newest npending entries wait for their sorted place
    // Whether the chain is in sortfunc order, so a sorted place is found by
    // a merge or a binary search.
    unsigned char ordered;
    // A small table: its chain, position to entry, and its texts back to back.
    enum { small_keys = 8, small_bytes = 31 };
    unsigned char smallused;
    unsigned char smallorder[small_keys];
    char small[small_bytes];

    int hash(const char* key);
    int lookup(const char* key, int create, int sorted);
    int lookup_tagged(const char* key, size_t length, uint32_t tag, int create, int sorted);
    void resize(int n);
    void rebuild_index();
    void drop_index();
    void inlast(int entry);
    void sortin(int (*func)(const char*, const char*), int entry, int renumber);

    // Buckets visited by lookups since the table was made (a test hook).
    uint64_t probes() const;

  private:
    const char* text(unsigned entry) const;
    unsigned at(int pos) const;
    int chained() const { return num - npending; }
    bool identity() const;
    void set_order(unsigned* chain, int n);
    int position_of(int entry);
    int add_entry(const char* key, size_t length, uint32_t tag);
    int find_small(const char* key, size_t length) const;
    int find_tagged(const char* key, size_t length, uint32_t tag, uint64_t* probes) const;
    void grow_out_of_small();
    void place(uint32_t tag, uint32_t entry);
    void merge_pending(unsigned* fresh, int n);
    bool settle_giving(int threads, const ChainVisit* visit);
    void insert_tagged(const HashedText* keys, const uint32_t* tags, size_t n);
};

#endif

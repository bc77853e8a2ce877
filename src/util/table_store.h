#ifndef COLSIFT_TABLE_STORE_H
#define COLSIFT_TABLE_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

// Memory of this size or more is taken in whole huge pages and marked for
// them where the system has them: a large table is touched at random, and
// with small pages nearly every touch would miss the address cache.
void* table_allocate(size_t bytes);
// Zeroed memory for an index, freed with table_free_zeroed. A large block
// comes straight from the system, so its pages are used only once written,
// and a part read for the last time can be given back early (table_forget;
// it reads as zero afterwards).
void* table_allocate_zeroed(size_t bytes);
void table_free_zeroed(void* block, size_t bytes);
void table_forget(void* block, size_t block_bytes, size_t from, size_t bytes);
// Gives back the whole pages of a block from table_allocate past its first
// `used` bytes, which are then never written; they read as zero.
void table_trim(void* block, size_t used, size_t bytes);
// Marks the whole huge pages inside the bytes for huge pages, where the
// system has them: for memory about to be written through.
void table_advise_huge(void* bytes, size_t size);

// For the arrays a large table reads at random.
template <class T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(table_allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { std::free(p); }
    bool operator==(const TableAllocator&) const { return true; }
    bool operator!=(const TableAllocator&) const { return false; }
};

template <class T>
using TableVector = std::vector<T, TableAllocator<T>>;

// An array of plain values that grows by realloc: a large one grows by
// remapping its pages rather than copying them, so it is never held twice.
template <class T>
class ReallocArray {
  public:
    ReallocArray() = default;
    ~ReallocArray() { std::free(items); }
    ReallocArray(const ReallocArray&) = delete;
    ReallocArray& operator=(const ReallocArray&) = delete;

    void reserve(size_t n) {
        if (n > room) {
            regrow(n);
        }
    }
    // Room for n values, the ones past the present count left to be written.
    void grow_to(size_t n) {
        reserve(n);
        count = n;
    }
    void push_back(T value) {
        if (count == room) {
            regrow(room ? 2 * room : 16);
        }
        items[count++] = value;
    }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T* data() { return items; }
    const T* data() const { return items; }
    size_t size() const { return count; }

  private:
    void regrow(size_t n) {
        void* grown = std::realloc(items, n * sizeof(T));
        if (!grown) {
            throw std::bad_alloc();
        }
        // No huge pages here: the system would fill the new room with them
        // at once, holding the array twice over.
        items = static_cast<T*>(grown);
        room = n;
    }

    T* items = nullptr;
    size_t count = 0;
    size_t room = 0;
};

// Texts copied back to back into blocks that only grow in number: a text
// never moves, so pointers to it stay valid for the arena's life.
class TextArena {
  public:
    TextArena() = default;
    ~TextArena();
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A copy of the `length` bytes and a NUL.
    char* copy(const char* text, size_t length);
    // Takes the other arena's blocks: its texts stay where they are.
    void adopt(TextArena& other);
    // Takes a block from table_allocate whose first pointer's worth of bytes
    // is free for the link; its texts stay where they are.
    void adopt_block(char* block);

  private:
    char* blocks = nullptr;  // newest block; each starts with a link to the one before
    char* pos = nullptr;
    size_t left = 0;
    size_t current = 0;  // size of the newest ordinary block
};

struct IndexTableStore {
    ReallocArray<char*> keys;    // entry to text
    TableVector<unsigned> order;  // chain position to entry; empty while they are equal
    TableVector<unsigned> rank;   // entry to chain position; empty until asked for
    TextArena arena;
    uint64_t seed = 0;
    uint64_t probes = 0;
};

// Told each stretch of a sort's result, in order, as soon as it is final:
// its entries, their texts and the texts' lengths.
using SortedStretch = std::function<void(const unsigned* entries, const char* const* texts,
                                         const size_t* lengths, size_t n)>;

// Sorts entry numbers by their texts under strcmp. Two 8-byte prefixes of
// each text are compared as numbers first; only texts sharing 16 bytes are
// compared further. Each stretch of the result goes to `placed`, when given,
// while its texts are likely still in the cache.
void sort_by_text(unsigned* first, unsigned* last, const char* const* texts, int threads,
                  const SortedStretch& placed = SortedStretch());

#endif

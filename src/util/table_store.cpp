#include "table_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

const size_t huge_page = 2 << 20;

// Text blocks grow from the first size to the last, so a small table stays
// small and a large one allocates rarely. A text too long for a last-size
// block gets a block of its own.
const size_t first_block = 256;
const size_t last_block = 4 << 20;

}  // namespace

void* table_allocate(size_t bytes) {
    void* block = nullptr;
    if (bytes < huge_page) {
        block = std::malloc(bytes);
    } else {
        bytes = (bytes + huge_page - 1) / huge_page * huge_page;
        block = std::aligned_alloc(huge_page, bytes);
#ifdef MADV_HUGEPAGE
        if (block) {
            madvise(block, bytes, MADV_HUGEPAGE);
        }
#endif
    }
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

namespace {

size_t whole_huge_pages(size_t bytes) {
    return (bytes + huge_page - 1) / huge_page * huge_page;
}

bool from_the_system(size_t bytes) {
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
    return bytes >= 2 * huge_page;
#else
    static_cast<void>(bytes);
    return false;
#endif
}

// Gives the system `advice` for the whole pages of `page` bytes in a block.
[[maybe_unused]] void advise_pages(void* block, size_t bytes, uintptr_t page, int advice) {
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, advice);
    }
}

// Makes the whole pages of a fresh block present and writable at once. An
// index is read before it is written: page by page, each first read would
// map the shared zero page and each first write then replace it, which
// makes the system flush the address caches of every processor running
// one of the program's threads.
void populate(void* block, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    if (bytes >= (256 << 10)) {
        advise_pages(block, bytes, 4096, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

}  // namespace

// A large block is mapped on its own, aligned to huge pages: the system gives
// it zeroed, page by page as it is first written.
void* table_allocate_zeroed(size_t bytes) {
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
    if (from_the_system(bytes)) {
        size_t size = whole_huge_pages(bytes);
        void* mapped = mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
        if (aligned > start) {
            munmap(mapped, aligned - start);
        }
        uintptr_t end = start + size + huge_page;
        if (end > aligned + size) {
            munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
        }
        void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
        madvise(block, size, MADV_HUGEPAGE);
#endif
        return block;
    }
#endif
    void* block = std::calloc(bytes, 1);
    if (!block) {
        throw std::bad_alloc();
    }
    populate(block, bytes);
    return block;
}

void table_free_zeroed(void* block, size_t bytes) {
    if (!block) {
        return;
    }
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
    if (from_the_system(bytes)) {
        munmap(block, whole_huge_pages(bytes));
        return;
    }
#endif
    std::free(block);
}

namespace {

// Gives the pages of bytes [first, last) of a block back to the system; they
// read as zero afterwards.
void give_back(void* block, size_t first, size_t last) {
#if defined(MADV_DONTNEED)
    if (last > first) {
        madvise(static_cast<char*>(block) + first, last - first, MADV_DONTNEED);
    }
#else
    static_cast<void>(block);
    static_cast<void>(first);
    static_cast<void>(last);
#endif
}

}  // namespace

void table_forget(void* block, size_t block_bytes, size_t from, size_t bytes) {
    if (from_the_system(block_bytes)) {
        give_back(block, (from + huge_page - 1) / huge_page * huge_page,
                  (from + bytes) / huge_page * huge_page);
    }
}

// Only a block of huge pages is worth it: its last page may hold up to 2 MiB
// that no text will fill.
void table_advise_huge(void* bytes, size_t size) {
#ifdef MADV_HUGEPAGE
    advise_pages(bytes, size, huge_page, MADV_HUGEPAGE);
#else
    static_cast<void>(bytes);
    static_cast<void>(size);
#endif
}

void table_trim(void* block, size_t used, size_t bytes) {
    const size_t page = 4096;
    if (bytes >= huge_page) {
        give_back(block, (used + page - 1) / page * page, bytes);
    }
}

TextArena::~TextArena() {
    while (blocks) {
        char* before;
        std::memcpy(&before, blocks, sizeof before);
        std::free(blocks);
        blocks = before;
    }
}

char* TextArena::copy(const char* text, size_t length) {
    const size_t link = sizeof(char*);
    size_t need = length + 1;
    if (need > left) {
        if (need + link > last_block / 4) {
            // Its own block, behind the newest, which keeps its room.
            char* own = static_cast<char*>(table_allocate(need + link));
            if (blocks) {
                std::memcpy(own, blocks, link);
                std::memcpy(blocks, &own, link);
            } else {
                std::memset(own, 0, link);
                blocks = own;
            }
            std::memcpy(own + link, text, length);
            own[link + length] = '\0';
            return own + link;
        }
        current = current ? std::min(2 * current, last_block) : first_block;
        while (current < need + link) {
            current *= 2;
        }
        char* block = static_cast<char*>(table_allocate(current));
        std::memcpy(block, &blocks, link);
        blocks = block;
        pos = block + link;
        left = current - link;
    }
    char* copied = pos;
    std::memcpy(copied, text, length);
    copied[length] = '\0';
    pos += need;
    left -= need;
    return copied;
}

void TextArena::adopt(TextArena& other) {
    if (!other.blocks) {
        return;
    }
    if (!blocks) {
        std::swap(blocks, other.blocks);
        std::swap(pos, other.pos);
        std::swap(left, other.left);
        std::swap(current, other.current);
        return;
    }
    // The other chain goes behind the newest block, which keeps its room.
    const size_t link = sizeof(char*);
    char* tail = other.blocks;
    for (;;) {
        char* before;
        std::memcpy(&before, tail, link);
        if (!before) {
            break;
        }
        tail = before;
    }
    std::memcpy(tail, blocks, link);
    std::memcpy(blocks, &other.blocks, link);
    other.blocks = nullptr;
    other.pos = nullptr;
    other.left = 0;
    other.current = 0;
}

void TextArena::adopt_block(char* block) {
    const size_t link = sizeof(char*);
    if (!blocks) {
        std::memset(block, 0, link);
        blocks = block;
        return;
    }
    // Behind the newest block, which keeps its room.
    std::memcpy(block, blocks, link);
    std::memcpy(blocks, &block, link);
}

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

void advise_huge_pages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < 2 * huge_page) {
        return;
    }
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + huge_page - 1) / huge_page * huge_page;
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) / huge_page * huge_page;
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

void* table_allocate_zeroed(size_t bytes) {
    void* block = table_allocate(bytes);
    std::memset(block, 0, bytes);
    return block;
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

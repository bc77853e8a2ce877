#ifndef COLSIFT_TEXTSET_H
#define COLSIFT_TEXTSET_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "table.h"

// A set of distinct texts and nothing else: no numbers, no order. The texts
// lie back to back in blocks, each after a byte of its length (255: that
// long or longer), and each bucket of the open-addressing index
// holds a text's place in them beside part of its hash, so a lookup reads
// the bucket and the text and nothing between (an IndexTable also reads the
// entry's pointer). An IndexTable takes such sets whole (IndexTable::absorb).
class TextSet {
  public:
    // A tight set's index grows by a quarter at a time and its blocks stay
    // small, using less memory for more work; any other's index doubles.
    explicit TextSet(uint64_t seed, bool tight = false);
    ~TextSet();
    TextSet(const TextSet&) = delete;
    TextSet& operator=(const TextSet&) = delete;

    // Adds the texts not held yet, in order; they are hashed under `seed`.
    void insert_all(const HashedText* texts, size_t n, uint64_t seed);
    bool holds(const HashedText& text, uint64_t seed) const;
    // The texts held so far are held but not given: each_text and size pass
    // over them (an owner's own texts, so that one lookup tells a new text).
    void keep_back();
    // The texts it gives.
    size_t size() const { return count - kept_back; }

    // Gives the index's memory back; the set takes no text afterwards.
    void drop_index();
    // Remembers the texts held so far; forget_since_mark lets the later ones
    // go, and the index with them: the set takes no text afterwards.
    void mark();
    void forget_since_mark();
    // Each text in turn, as a pointer into its block.
    template <class Take>
    void each_text(Take take) const;
    // Hands the blocks over (see TextArena::adopt_block) and leaves the set
    // empty.
    std::vector<char*> release_blocks();

    // A block begins with this much room for a link to another block.
    static const size_t link = sizeof(char*);
    // The length byte of a text this long or longer.
    static constexpr size_t longest_byte = 255;

  private:
    struct Block {
        char* base;
        size_t used;  // bytes from base on, the link included
    };

    // In line where the lookups run (only textset.cpp uses them).
    inline const char* text_at(uint64_t bucket) const;
    // Whether the held text of a bucket is the `length` bytes of `text`.
    inline bool same(uint64_t bucket, const char* text, size_t length) const;
    // The 28-bit tag of a text hashed under `s`, hashed again when `s` is
    // not this set's seed.
    inline uint64_t tag_of(const HashedText& text, uint64_t s) const;
    // The bucket that holds the text, or the free one where it would go.
    inline size_t find(const char* text, size_t length, uint64_t tag) const;
    uint64_t keep(const char* text, size_t length);
    void grow();
    // The home bucket of a 28-bit tag: the buckets split the tags' range evenly.
    size_t home(uint64_t tag) const { return static_cast<size_t>((tag * room) >> 28); }

    const uint64_t seed;
    const bool tight;
    uint64_t* buckets = nullptr;  // 0 for a free one
    size_t room = 0;              // buckets
    size_t count = 0;
    size_t kept_back = 0;
    // Where the texts given begin: a block, a place in it (of a length
    // byte), and a single.
    size_t given_block = 0;
    size_t given_at = link;
    size_t given_single = 0;
    struct Mark {
        size_t count, blocks, used, singles, current;
    };
    Mark marked{0, 0, 0, 0, 0};
    std::vector<Block> blocks;   // the shorter texts
    std::vector<char*> singles;  // longer texts, a block each
    size_t current = 0;          // size of the newest ordinary block
};

template <class Take>
void TextSet::each_text(Take take) const {
    for (size_t b = given_block; b < blocks.size(); b++) {
        const Block& block = blocks[b];
        for (size_t at = b == given_block ? given_at : link; at < block.used;) {
            char* text = block.base + at + 1;
            size_t length = static_cast<unsigned char>(text[-1]);
            take(text);
            at += 2 + (length < longest_byte ? length : std::strlen(text));
        }
    }
    for (size_t s = given_single; s < singles.size(); s++) {
        take(singles[s] + link);
    }
}

#endif

#include "textset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "table_store.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// A bucket: the top 28 bits of a text's 32-bit tag, then where the text lies.
// A place is a block number and an offset in it, or, with the top place bit
// set, the number of a text that has a block of its own.
const int place_bits = 36;
const uint64_t place_mask = (uint64_t(1) << place_bits) - 1;
const uint64_t single_bit = uint64_t(1) << (place_bits - 1);
const int offset_bits = 22;
const uint64_t offset_mask = (uint64_t(1) << offset_bits) - 1;
const size_t most_blocks = size_t(1) << (place_bits - 1 - offset_bits);

// Blocks grow from the first size to the last, which an offset spans; a text
// longer than a quarter of that gets a block of its own. A tight set's blocks
// stay below a huge page: the newest block of each of many sets would hold
// most of one unfilled.
const size_t first_block = 256;
const size_t last_block = size_t(1) << offset_bits;
const size_t last_tight_block = size_t(1) << 20;

const size_t first_room = 64;

// Buckets from a text's home looked at for the text to fetch ahead.
const size_t probe_ahead = 4;

// The index grows when it is four fifths full.
bool too_full(size_t keys, size_t buckets) {
    return keys * 5 > buckets * 4;
}

}  // namespace

TextSet::TextSet(uint64_t s, bool t) : seed(s), tight(t) {}

TextSet::~TextSet() {
    drop_index();
    for (const Block& block : blocks) {
        std::free(block.base);
    }
    for (char* single : singles) {
        std::free(single);
    }
}

void TextSet::drop_index() {
    table_free_zeroed(buckets, room * sizeof *buckets);
    buckets = nullptr;
    room = 0;
}

std::vector<char*> TextSet::release_blocks() {
    drop_index();
    // No text comes any more: the room left in the newest block goes back.
    if (!blocks.empty()) {
        table_trim(blocks.back().base, blocks.back().used, current);
    }
    std::vector<char*> out;
    out.reserve(blocks.size() + singles.size());
    for (const Block& block : blocks) {
        out.push_back(block.base);
    }
    out.insert(out.end(), singles.begin(), singles.end());
    blocks.clear();
    singles.clear();
    count = 0;
    kept_back = 0;
    given_block = 0;
    given_at = link;
    given_single = 0;
    current = 0;
    return out;
}

void TextSet::mark() {
    marked = {count, blocks.size(), blocks.empty() ? 0 : blocks.back().used, singles.size(),
              current};
}

void TextSet::forget_since_mark() {
    drop_index();
    for (size_t b = marked.blocks; b < blocks.size(); b++) {
        std::free(blocks[b].base);
    }
    blocks.resize(marked.blocks);
    if (!blocks.empty()) {
        blocks.back().used = marked.used;
    }
    for (size_t s = marked.singles; s < singles.size(); s++) {
        std::free(singles[s]);
    }
    singles.resize(marked.singles);
    count = marked.count;
    current = marked.current;
}

void TextSet::keep_back() {
    kept_back = count;
    given_block = blocks.empty() ? 0 : blocks.size() - 1;
    given_at = blocks.empty() ? link : blocks.back().used;
    given_single = singles.size();
}

__attribute__((always_inline)) inline const char* TextSet::text_at(uint64_t bucket) const {
    uint64_t place = bucket & place_mask;
    if (place & single_bit) {
        return singles[static_cast<size_t>(place & ~single_bit)] + link;
    }
    return blocks[static_cast<size_t>(place >> offset_bits)].base + (place & offset_mask);
}

__attribute__((always_inline)) inline uint64_t TextSet::tag_of(const HashedText& text,
                                                               uint64_t s) const {
    uint64_t hash = s == seed ? text.hash : XXH3_64bits_withSeed(text.text, text.length, seed);
    return hash >> (32 + 4);
}

// A held text of a block tells its length in the byte before it, so only one
// of the same length is compared, and no further than both ends; a longer
// one, or one of its own block, is compared no further than its own end.
__attribute__((always_inline)) inline bool TextSet::same(uint64_t bucket, const char* text,
                                                         size_t length) const {
    const char* held = text_at(bucket);
    if (length < longest_byte && !((bucket & place_mask) & single_bit)) {
        return static_cast<unsigned char>(held[-1]) == length &&
               std::memcmp(held, text, length) == 0;
    }
    return std::strncmp(held, text, length + 1) == 0;
}

// Probes from the text's home.
__attribute__((always_inline)) inline size_t TextSet::find(const char* text, size_t length,
                                                           uint64_t tag) const {
    size_t at = home(tag);
    for (; buckets[at] != 0; at = at + 1 == room ? 0 : at + 1) {
        if ((buckets[at] >> place_bits) == tag && same(buckets[at], text, length)) {
            break;
        }
    }
    return at;
}

// A copy of the text and its NUL, and its place; in a block, after its
// length byte.
uint64_t TextSet::keep(const char* text, size_t length) {
    const size_t largest = tight ? last_tight_block : last_block;
    if (length + 1 + link > largest / 4) {
        char* own = static_cast<char*>(table_allocate(length + 1 + link));
        std::memset(own, 0, link);
        std::memcpy(own + link, text, length);
        own[link + length] = '\0';
        singles.push_back(own);
        return single_bit | (singles.size() - 1);
    }
    size_t need = length + 2;
    if (blocks.empty() || blocks.back().used + need > current) {
        if (blocks.size() == most_blocks) {
            throw std::bad_alloc();
        }
        current = current ? std::min(2 * current, largest) : first_block;
        while (current < need + link) {
            current *= 2;
        }
        char* base = static_cast<char*>(table_allocate(current));
        std::memset(base, 0, link);
        blocks.push_back(Block{base, link});
    }
    Block& block = blocks.back();
    char* at = block.base + block.used;
    at[0] = static_cast<char>(length < longest_byte ? length : longest_byte);
    std::memcpy(at + 1, text, length);
    at[1 + length] = '\0';
    uint64_t place = (uint64_t(blocks.size() - 1) << offset_bits) | (block.used + 1);
    block.used += need;
    return place;
}

void TextSet::grow() {
    uint64_t* old = buckets;
    size_t oldroom = room;
    room = !room ? first_room : tight ? room + room / 4 : 2 * room;
    buckets = static_cast<uint64_t*>(table_allocate_zeroed(room * sizeof *buckets));
    for (size_t b = 0; b < oldroom; b++) {
        if (old[b] != 0) {
            size_t at = home(old[b] >> place_bits);
            while (buckets[at] != 0) {
                at = at + 1 == room ? 0 : at + 1;
            }
            buckets[at] = old[b];
        }
    }
    table_free_zeroed(old, oldroom * sizeof *old);
}

bool TextSet::holds(const HashedText& text, uint64_t s) const {
    return room != 0 && buckets[find(text.text, text.length, tag_of(text, s))] != 0;
}

// Two steps ahead of a text's lookup: its home bucket is fetched; then, when
// one of the buckets from there holds a text of the same tag, that text. The
// room the batch may need is made first, so the fetches ahead read the index
// the lookups use.
void TextSet::insert_all(const HashedText* texts, size_t n, uint64_t s) {
    const size_t step = 4096;
    const size_t far = 16, near = 6;
    uint64_t tags[step];
    for (size_t k = 0; k < n; k += step) {
        size_t m = std::min(step, n - k);
        const HashedText* batch = texts + k;
        for (size_t i = 0; i < m; i++) {
            tags[i] = tag_of(batch[i], s);
        }
        while (too_full(count + m, room)) {
            grow();
        }
        for (size_t i = 0; i < m; i++) {
            if (i + far < m) {
                __builtin_prefetch(&buckets[home(tags[i + far])]);
            }
            if (i + near < m) {
                // The first held text of the same tag among the few buckets
                // from its home, which the fetch ahead brought.
                const uint64_t tag = tags[i + near];
                size_t at = home(tag);
                for (size_t left = probe_ahead; buckets[at] != 0 && left > 0; left--) {
                    if ((buckets[at] >> place_bits) == tag) {
                        __builtin_prefetch(text_at(buckets[at]) - 1);
                        break;
                    }
                    at = at + 1 == room ? 0 : at + 1;
                }
            }
            size_t at = find(batch[i].text, batch[i].length, tags[i]);
            if (buckets[at] == 0) {
                buckets[at] = (tags[i] << place_bits) | keep(batch[i].text, batch[i].length);
                count++;
            }
        }
    }
}

// Finding the TAB, CR and LF of a text: a symbol is kept and saved with a
// space for each, and most texts hold none, which a look at eight bytes at a
// time tells.
#ifndef COLSIFT_UTIL_LINEBREAKS_H
#define COLSIFT_UTIL_LINEBREAKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether any byte of the word is below 14 (TAB, LF and CR are).
inline bool word_has_low_byte(uint64_t word) {
    const uint64_t ones = 0x0101010101010101ull;
    return ((word - 14 * ones) & ~word & (ones << 7)) != 0;
}

inline bool half_word_has_low_byte(uint32_t word) {
    const uint32_t ones = 0x01010101u;
    return ((word - 14 * ones) & ~word & (ones << 7)) != 0;
}

// The place of the first TAB, CR or LF in the `length` bytes of `text`, or
// `length` when there is none. Reads only those bytes: a text of four bytes
// or more in words, the last one overlapping the one before it, so that only
// a word with a low byte is looked at byte by byte.
inline size_t first_line_break(const char* text, size_t length) {
    size_t k = 0;
    if (length >= 4 && length < 8) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, text, sizeof first);
        std::memcpy(&last, text + length - 4, sizeof last);
        if (!half_word_has_low_byte(first) && !half_word_has_low_byte(last)) {
            return length;
        }
    } else if (length >= 8) {
        uint64_t word;
        for (; k + 8 <= length; k += 8) {
            std::memcpy(&word, text + k, sizeof word);
            if (word_has_low_byte(word)) {
                break;
            }
        }
        if (k + 8 > length) {
            std::memcpy(&word, text + length - 8, sizeof word);
            if (!word_has_low_byte(word)) {
                return length;
            }
            k = length - 8;
        }
    }
    for (; k < length; k++) {
        char c = text[k];
        if (c == '\t' || c == '\n' || c == '\r') {
            break;
        }
    }
    return k;
}

#endif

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

// The place of the first TAB, CR or LF in the `length` bytes of `text`, or
// `length` when there is none. Reads only those bytes.
inline size_t first_line_break(const char* text, size_t length) {
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t word;
        std::memcpy(&word, text + k, sizeof word);
        if (word_has_low_byte(word)) {
            break;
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

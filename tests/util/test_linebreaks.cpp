// Finding a text's first TAB, CR or LF a word at a time, against a byte loop:
// every length up to a few words, the break at every place or nowhere, with
// other low bytes (which the word test also flags) before and after it. Each
// text lies in a block of its own size, so the address sanitizer catches a
// read past it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "linebreaks.h"

namespace {

size_t first_by_bytes(const std::string& text) {
    size_t k = text.find_first_of("\t\r\n");
    return k == std::string::npos ? text.size() : k;
}

TEST(LineBreaks, FirstBreakAsByteByByte) {
    for (size_t length = 0; length <= 40; length++) {
        for (size_t at = 0; at <= length; at++) {
            for (const char* marks : {"\t", "\r", "\n", "\x01", "\x0b\x0c"}) {
                std::string text(length, 'a');
                for (size_t m = 0; marks[m] && at + m < length; m++) {
                    text[at + m] = marks[m];
                }
                if (length > 2 && at > 1) {
                    text[at / 2] = '\x0d' - 1;  // a low byte that is no break
                }
                std::unique_ptr<char[]> exact(new char[length]);
                std::memcpy(exact.get(), text.data(), length);
                EXPECT_EQ(first_line_break(exact.get(), length), first_by_bytes(text))
                    << "length " << length << " at " << at;
            }
        }
    }
}

}  // namespace

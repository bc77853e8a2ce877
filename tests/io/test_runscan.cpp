// The maskers of special bytes, every one this processor runs, against the
// byte-by-byte answer: a special byte at every offset of a window, and
// windows at every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "runscan.h"

namespace {

TEST(SpecialMaskers, AgreeWithTheBytesAtEveryOffsetAndAlignment) {
    const char sets[][5] = {{',', '\n', '\r', '\0', '"'},
                            {'\t', '\n', '\r', '\0', '\0'},
                            {'\xFF', '\n', '\r', '\0', '\x80'}};
    const std::vector<SpecialMasker> maskers = special_maskers();
    ASSERT_FALSE(maskers.empty());
    EXPECT_EQ(best_special_masker(), maskers.back());
    std::mt19937 gen(3);
    for (const auto& chars : sets) {
        SpecialBytes special;
        set_special_bytes(special, chars, 5);
        std::vector<char> bytes(64 * 5 + 64);
        for (int round = 0; round < 200; round++) {
            for (char& b : bytes) {
                // Mostly plain bytes, some special ones, some near them in value.
                unsigned pick = gen() % 8;
                b = pick == 0   ? chars[gen() % 5]
                    : pick == 1 ? static_cast<char>(chars[gen() % 5] ^ 1)
                                : static_cast<char>(gen());
            }
            // Every offset of the first window holds a special byte in some round.
            bytes[static_cast<size_t>(round % 64)] = chars[round % 5];
            const size_t shift = static_cast<size_t>(round % 64);
            const char* p = bytes.data() + shift;
            for (SpecialMasker masker : maskers) {
                uint64_t masks[4] = {0, 0, 0, 0};
                masker(p, 4, masks, special);
                for (size_t i = 0; i < 256; i++) {
                    bool expected = memchr(chars, p[i], 5) != nullptr;
                    bool got = (masks[i / 64] >> (i % 64)) & 1;
                    ASSERT_EQ(got, expected) << "byte " << i << " shift " << shift;
                }
            }
        }
    }
}

}  // namespace

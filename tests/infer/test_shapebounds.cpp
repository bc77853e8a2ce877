// The shapes of taken texts: which texts lie between two noted ones of their
// shape, read where bytes around them hold anything, as in the block
// reader's buffer (control bytes among them, which the digit test passes
// when the bytes outside a text are not left out).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classify.h"
#include "shapebounds.h"

namespace {

// A text with `around` in the bytes before and after it.
class Surrounded {
    char bytes[64];

  public:
    Surrounded(const std::string& text, char around) {
        memset(bytes, around, sizeof bytes);
        memcpy(bytes + 24, text.c_str(), text.size() + 1);
    }
    const char* get() const { return bytes + 24; }
};

struct Probe {
    const char* text;
    char around;
    bool held;
};

struct Case {
    std::vector<std::pair<const char*, char>> noted;
    std::vector<Probe> probes;
};

TEST(ShapeBounds, HoldsTheTextsBetweenNotedOnesOfTheirShape) {
    const Case cases[] = {
        {{{"10", '\0'}, {"99", '\x09'}},
         {{"05", '\x05', false},
          {"50", '\0', true},
          {"50", '\x07', true},
          {"10", '\x01', true},
          {"99", '\0', true},
          {"5", '\0', false},
          {"-50", '\0', false},
          {"5.", '\0', false},
          {"100", '\0', false}}},
        {{{"-1.25", '\0'}, {"-3.50", 'x'}},
         {{"-2.00", '\0', true},
          {"-1.25", '7', true},
          {"-3.50", '\0', true},
          {"-1.20", '\0', false},
          {"-4.00", '\0', false},
          {"+2.00", '\0', false},
          {"-2,00", '\0', false},
          {"-2/00", '\0', false},
          {"-2.0a", '\0', false},
          {"-2.0:", '\0', false},
          {"--2.0", '\0', false},
          {"2.000", '\0', false},
          {"-200.", '\0', false}}},
        {{{"1234567890123456", '\0'}, {"1234567890123999", '\0'}},
         {{"1234567890123500", '\x03', true},
          {"1234567890123457", '\0', true},
          {"1234567890124000", '\0', false},
          {"1234567890123455", '\0', false},
          {"2234567890123456", '\0', false},
          {"123456789012345", '\0', false}}},
        {{{"12345.678", '\x02'}, {"99999.999", '\x02'}},
         {{"50000.000", '\0', true},
          {"50000,000", '\0', false},
          {"5000.0000", '\0', false},
          {"12345.677", '\0', false},
          {"0x000.000", '\0', false}}},
        {{}, {{"1", '\0', false}, {"", '\0', false}, {"-0.5", '\0', false}}},
        {{{"7", '\0'}}, {{"", '\0', false}, {"7", '\0', true}, {"8", '\0', false}}},
    };
    for (const Case& c : cases) {
        ShapeBounds bounds;
        for (const auto& noted : c.noted) {
            Surrounded text(noted.first, noted.second);
            bounds.note(text.get(), strlen(noted.first));
        }
        for (const Probe& probe : c.probes) {
            Surrounded text(probe.text, probe.around);
            ShapeBounds::Key key;
            bool shaped = false;
            const size_t n = strlen(probe.text);
            EXPECT_EQ(bounds.holds(text.get(), n, key, shaped), probe.held)
                << probe.text << " around " << static_cast<int>(probe.around) << " after "
                << (c.noted.empty() ? "nothing" : c.noted[0].first);
            // A held text has its slot's shape, and no slot is the empty text's.
            EXPECT_TRUE(shaped || !probe.held) << probe.text;
            EXPECT_TRUE(n > 0 || !shaped);
        }
    }
}

// A noted text is held, and one of at most 8 bytes gives get_cont's float
// bit for bit: texts near float halfway points and limits, minus zeros,
// leading zeros, points first and last, and random ones of 1 to 16 bytes.
TEST(ShapeBounds, NotedTextsGiveTheirFloat) {
    std::vector<std::string> texts = {
        "0",        "-0",       "-0.000",   "0.0",      "1.",       ".5",       "-.5",
        "-1.",      "16777217", "16777216", "33554431", "33554433", "0.1",      "0.3",
        "9999.999", "99999999", "-9999999", "1.000001", "0.000001", ".0000001", "00000000",
        "-0000000", "1.5",      "8388609.", "8388608.5", "2.5e1",   "1234567890123456"};
    std::mt19937 gen(3);
    for (int k = 0; k < 20000; k++) {
        std::string text = gen() % 3 == 0 ? "-" : "";
        const size_t length = 1 + gen() % 16;
        while (text.size() < length) {
            text += static_cast<char>('0' + gen() % 10);
        }
        if (gen() % 4 != 0 && length > 1) {
            text[text[0] == '-' ? 1 + gen() % (length - 1) : gen() % length] = '.';
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        classify::ShortDecimal d;
        if (text.size() > 16 || !classify::scan_short_decimal(text.c_str(), d)) {
            continue;
        }
        Surrounded padded(text, '\x05');
        ShapeBounds bounds;
        bounds.note(padded.get(), text.size());
        ShapeBounds::Key key;
        bool shaped = false;
        ASSERT_TRUE(bounds.holds(padded.get(), text.size(), key, shaped) && shaped) << text;
        if (text.size() <= 8) {
            const float got = bounds.value(padded.get(), text.size(), key);
            const float want = get_cont(text.c_str());
            ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " " << want;
        }
    }
}

}  // namespace

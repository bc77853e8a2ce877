/*
 * Checks that the text made for a float reads back through get_cont to the same float, and that it
 * is the familiar "%g" text whenever that is exact enough. Fixed cases come first, then random
 * floats, then a continuous range that is saved and read again.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "formatcont.h"
#include "formatkind_helpers.h"
#include "readtokens.h"
#include "realtext.h"

namespace {

std::string percent_g(float v) {
    char text[32];
    snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

}  // namespace

// "%g" keeps six digits, so 2129061 would become 2.12906e+06 and read back as 2129060; such values
// need the longer text. 0.1 reads back from six digits and stays short.
TEST(RealText, SixDigitsWhereTheyReadBackShortestOtherwise) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},
        {-1.0f, "-1"},
        {0.0f, "0"},
        {1e6f, "1e+06"},
        {2.5e-7f, "2.5e-07"},
        {123456.0f, "123456"},
        {2129061.0f, "2129061"},
        {1000001.0f, "1000001"},
        {16777216.0f, "16777216"},
        {-2129061.0f, "-2129061"},
        {0.1234567f, "0.1234567"},
        {0.1f, "0.1"},
        {FLT_MAX, "3.4028235e+38"},
        {FLT_MIN, "1.1754944e-38"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(real_text(c.value).text, c.text) << c.value;
        EXPECT_EQ(get_cont(real_text(c.value).text), c.value) << c.value;
    }
}

// Random floats of every size: the text always reads back to the same float,
// and it is "%g"'s wherever that reads back.
TEST(RealText, EveryTextReadsBack) {
    std::mt19937 gen(2129061);
    for (int k = 0; k < 200000; k++) {
        uint32_t bits = static_cast<uint32_t>(gen());
        float value;
        memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        // Every other round uses a whole number from -50000000 to 49999999 instead, a range where
        // six digits are often too few.
        if (k % 2) {
            value = static_cast<float>(static_cast<int>(gen() % 100000000) - 50000000);
        }
        RealText real = real_text(value);
        const char* text = real.text;
        ASSERT_EQ(is_cont(text), 1) << text;
        ASSERT_EQ(get_cont(text), value) << text;
        std::string g = percent_g(value);
        if (get_cont(g.c_str()) == value) {
            ASSERT_EQ(g, text);
        }
    }
}

// A continuous range saved from the data covers the data when read back.
TEST(RealText, SavedContinuousRangeCoversItsValues) {
    // If the upper bound were saved with six digits, 2129061 would come back as 2129060 and the
    // largest value would lie outside its own range.
    for (const char* top : {"2129061", "1000001", "16777215", "0.1234567", "3.4028235e38"}) {
        SCOPED_TRACE(top);
        FormatSpecCont spec(nullptr);
        spec.add("-0.30000001");
        spec.add(top);
        std::string line = kindtest::expect_round_trip(spec);
        // The saved line ends in a newline, which is cut off before the line is read again.
        std::unique_ptr<FormatSpecCont> again(
            kindtest::read_line<FormatSpecCont>(line.substr(0, line.size() - 1)));
        EXPECT_EQ(again->min, spec.min);
        EXPECT_EQ(again->max, spec.max);
    }
}

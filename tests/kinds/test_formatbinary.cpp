/*
 * Checks the binary column kind from its format-file line through adding, converting and printing
 * values to saving. Adding tests that a value lies between 0 and 1, whereas converting takes any
 * number and turns only missing or unreadable texts into the all-ones cell. Neither step clears
 * the unset flag, which stays at 1 throughout. Warnings are compared as exact text captured from
 * standard error, so an unexpected extra line fails a test too.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formatbinary.h"
#include "formatkind_helpers.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

namespace {

// "%.5f" of a float, printed into a buffer of ample size.
std::string reference_text(float v) {
    // The longest text printed here, from -FLT_MAX, needs 46 characters and a terminator, so 128
    // bytes never cut it short.
    char buf[128];
    snprintf(buf, sizeof buf, "%.5f", static_cast<double>(v));
    return buf;
}

}  // namespace

TEST(FormatSpecBinary, InitDropsSurplusArgumentsWithAWarning) {
    struct Case {
        const char* line;
        const char* warning;
        const char* saved;
    };
    // However many surplus arguments there are, a single warning names the first one and the
    // column is still usable. A quoted name before the kind is not an argument and is kept in the
    // saved line.
    const std::vector<Case> cases = {
        {"binary:", "", "binary:\n"},
        {"binary:\t1", "Too many binary format arguments: 1 ...\n", "binary:\n"},
        {"binary:\tx\ty", "Too many binary format arguments: x ...\n", "binary:\n"},
        {"\"flag\"\tbinary:", "", "\"flag\"\tbinary:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<FormatSpecBinary> spec;
        EXPECT_EQ(warnings_of([&] { spec.reset(read_line<FormatSpecBinary>(c.line)); }), c.warning);
        EXPECT_EQ(saved(*spec), c.saved);
        EXPECT_EQ(spec->unset, 1);
    }
}

TEST(FormatSpecBinary, SavedLinesReadBackTheSame) {
    FormatSpecBinary plain(nullptr);
    FormatSpecBinary named("flag");
    EXPECT_EQ(kindtest::expect_round_trip(plain), "binary:\n");
    EXPECT_EQ(kindtest::expect_round_trip(named), "\"flag\"\tbinary:\n");
}

TEST(FormatSpecBinary, AddAcceptsMissingAndValuesFromZeroToOne) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // The whole text has to be a number: 1x, 0x and a trailing space are refused although each
    // begins with a valid digit. Empty, - and ? count as missing and pass silently, but a lone
    // point does not.
    const std::vector<Case> cases = {
        {"0", true},     {"1", true},    {"0.5", true},  {"-0", true},  {"1e-3", true},
        {"", true},      {"-", true},    {"?", true},    {".", false},  {"2", false},
        {"-0.1", false}, {"1.5", false}, {"abc", false}, {"+1", false}, {"1 ", false},
        // Texts that begin as a lone 0 or 1 does.
        {"00", true},    {"01", true},   {"10", false},  {"0x", false}, {"1x", false},
    };
    FormatSpecBinary spec(nullptr);
    for (const Case& c : cases) {
        std::string expected = c.accepted ? "" : std::string("Bad binary value: ") + c.text + "\n";
        EXPECT_EQ(warnings_of([&] { spec.add(c.text); }), expected) << c.text;
    }
    EXPECT_EQ(spec.unset, 1);
}

TEST(FormatSpecBinary, InterpretConvertsEveryNumberWithoutRangeTest) {
    struct Case {
        const char* text;
        int missing;  // 1: the all-ones cell
        float value;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"0", 0, 0.0f, ""}, {"1", 0, 1.0f, ""},     {"0.25", 0, 0.25f, ""},
        {"2", 0, 2.0f, ""}, {"-3.5", 0, -3.5f, ""}, {"-", 1, 0, ""},
        {"", 1, 0, ""},     {".", 1, 0, "Bad binary value: .\n"},
        {"abc", 1, 0, "Bad binary value: abc\n"},
    };
    FormatSpecBinary spec(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        intfloat cell;
        EXPECT_EQ(warnings_of([&] { cell = spec.interpret(c.text); }), c.warning);
        if (c.missing) {
            // The all-ones pattern is a NaN when read as a float and would not equal even itself,
            // so the missing cell is compared as an integer.
            EXPECT_EQ(cell.i, -1);
        } else {
            // Exact comparison works because every number in the table, such as 0.25 or -3.5, has
            // an exact float form.
            EXPECT_EQ(cell.f, c.value);
        }
    }
    EXPECT_EQ(spec.unset, 1);
}

TEST(FormatSpecBinary, QuietSwitchSilencesWarnings) {
    // The switch stays on until the end of the test, so it covers the adding, converting and
    // line-reading warnings alike.
    kindtest::Quiet quiet;
    FormatSpecBinary spec(nullptr);
    EXPECT_EQ(warnings_of([&] {
                  spec.add("7");
                  spec.interpret("x");
                  delete read_line<FormatSpecBinary>("binary:\t1");
              }),
              "");
}

TEST(FormatSpecBinary, RepresentPrintsFiveDecimals) {
    FormatSpecBinary spec(nullptr);
    // The integer -1 builds the missing cell, while -1.0f below builds an ordinary number with a
    // different bit pattern.
    EXPECT_STREQ(spec.represent(intfloat(-1)), "?");
    EXPECT_STREQ(spec.represent(intfloat(0.25f)), "0.25000");
    EXPECT_STREQ(spec.represent(intfloat(1.0f)), "1.00000");
    EXPECT_STREQ(spec.represent(intfloat(-1.0f)), "-1.00000");
}

TEST(FormatSpecBinary, RepresentPrintsLargeValuesInFull) {
    FormatSpecBinary spec(nullptr);
    for (float v : {1e5f, -1e4f, 123456789.0f, FLT_MAX, -FLT_MAX}) {
        EXPECT_EQ(spec.represent(intfloat(v)), reference_text(v));
    }
    // The 46 characters are a sign, 39 digits, the point and 5 decimals.
    EXPECT_EQ(std::string(spec.represent(intfloat(-FLT_MAX))).size(), 46u);
}

/*
 * Exercises the integer column kind, which keeps its range as `offset`, the lowest value, and
 * `num`, normally the count of values; a cell is the value minus the offset. A format line, add or
 * usurp sets the range, and interpret then leaves it alone. If interpret comes first on an unset
 * column, the column turns `dynamic` instead: it starts at 0 and grows upward as texts are
 * converted. The tests follow both paths, along with the limits of 32-bit integers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formatdiscr.h"
#include "formatkind_helpers.h"
#include "formatunknown.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

namespace {

using Discr = std::unique_ptr<FormatSpecDiscr>;

Discr from_line(const char* line) {
    return Discr(read_line<FormatSpecDiscr>(line));
}

// An undecided column whose statistics are set by hand.
std::unique_ptr<FormatSpecUnknown> undecided(float min, float max) {
    auto spec = std::make_unique<FormatSpecUnknown>(nullptr);
    // The add clears `unset`, without which usurp would ignore the column. Overwriting the limits
    // afterwards allows values that no short list of texts would give, such as NaN.
    spec->add("0");
    spec->min = min;
    spec->max = max;
    return spec;
}

void expect_range(FormatSpecDiscr& spec, int offset, int num) {
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(spec.offset, offset);
    EXPECT_EQ(spec.num, num);
}

}  // namespace

TEST(FormatSpecDiscr, InitReadsTheRange) {
    struct Case {
        const char* line;
        int unset;
        int offset;
        int num;
        const char* warning;
        const char* saved;
    };
    // One argument is a count starting at 0, two are the lowest and highest value: -2 and 3 give
    // offset -2 and num 3 + 2 + 1 = 6. A range starting at 0 saves in the short form, so 0 and 9
    // come back as 10. A single -3 is refused because it would be a negative count, though
    // negative limits are fine in a pair.
    const std::vector<Case> cases = {
        {"discr:", 1, 0, 0, "", "discr:\n"},
        {"discr:\t5", 0, 0, 5, "", "discr:\t5\n"},
        {"discr:\t0", 0, 0, 0, "", "discr:\t0\n"},
        {"discr:\t1\t6", 0, 1, 6, "", "discr:\t1\t6\n"},
        {"discr:\t0\t9", 0, 0, 10, "", "discr:\t10\n"},
        {"discr:\t-2\t3", 0, -2, 6, "", "discr:\t-2\t3\n"},
        {"discr:\t-5\t-2", 0, -5, 4, "", "discr:\t-5\t-2\n"},
        {"\"n\"\tdiscr:\t3", 0, 0, 3, "", "\"n\"\tdiscr:\t3\n"},
        {"discr:\tx", 1, 0, 0, "Strange discr format argument: x\n", "discr:\n"},
        {"discr:\t-3", 1, 0, 0, "Strange discr format argument: -3\n", "discr:\n"},
        {"discr:\t1\tx", 1, 0, 0, "Strange discr format arguments: 1 x\n", "discr:\n"},
        {"discr:\t1.5\t3", 1, 0, 0, "Strange discr format arguments: 1.5 3\n", "discr:\n"},
        {"discr:\t1\t2\t3\t4", 1, 0, 0, "To many discr format arguments: 1 2 3 ...\n", "discr:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Discr spec;
        EXPECT_EQ(warnings_of([&] { spec = from_line(c.line); }), c.warning);
        EXPECT_EQ(spec->unset, c.unset);
        EXPECT_EQ(spec->offset, c.offset);
        EXPECT_EQ(spec->num, c.num);
        // Reading a line never makes a column dynamic, not even a bare "discr:"; that waits for
        // the first interpret.
        EXPECT_EQ(spec->dynamic, 0);
        EXPECT_EQ(saved(*spec), c.saved);
    }
}

TEST(FormatSpecDiscr, SavedLinesReadBackTheSame) {
    std::vector<Discr> specs;
    specs.push_back(std::make_unique<FormatSpecDiscr>(nullptr));
    specs.push_back(std::make_unique<FormatSpecDiscr>("n"));
    // The first pair starts at 0 and so saves as a count; the other three save as two limits, with
    // a positive, a mixed and a wholly negative range.
    for (const std::vector<const char*>& values :
         std::vector<std::vector<const char*>>{{"0", "4"}, {"3", "8"}, {"-3", "2"}, {"-7", "-4"}}) {
        specs.push_back(std::make_unique<FormatSpecDiscr>(nullptr));
        for (const char* v : values) {
            specs.back()->add(v);
        }
    }
    for (auto& spec : specs) {
        kindtest::expect_round_trip(*spec);
    }
    EXPECT_EQ(saved(*specs.back()), "discr:\t-7\t-4\n");
}

TEST(FormatSpecDiscr, AddWidensTheRange) {
    FormatSpecDiscr spec(nullptr);
    for (const char* v : {"3", "", "1", "?", "7", "2"}) {
        spec.add(v);
    }
    // The values seen run from 1 to 7, hence seven of them, whether or not each one occurred.
    expect_range(spec, 1, 7);
    spec.add("-2");
    // Lowering the offset must keep the top at 7, so num grows to 7 + 2 + 1 = 10.
    expect_range(spec, -2, 10);
    EXPECT_EQ(saved(spec), "discr:\t-2\t7\n");
}

TEST(FormatSpecDiscr, AddWarnsAboutNonIntegers) {
    FormatSpecDiscr spec(nullptr);
    // A plus sign, an exponent or a fraction is refused even where the number would be whole.
    for (const char* text : {"x", "1.5", "+3", "1e3", "--1"}) {
        EXPECT_EQ(warnings_of([&] { spec.add(text); }),
                  std::string("Bad discr value: ") + text + "\n");
    }
    EXPECT_EQ(spec.unset, 1);
}

TEST(FormatSpecDiscr, InterpretConvertsWithoutRangeTest) {
    struct Case {
        const char* line;
        const char* text;
        int cell;
        const char* warning;
    };
    // In the range 1 to 6, the text 3 gives cell 3 - 1 = 2 and 9 gives 8 although it is above the
    // top. A value one below the offset lands on -1, the missing cell, without a warning: 0 - 1,
    // or -3 + 2. In a column starting at 0, -3 is refused with a warning instead.
    const std::vector<Case> cases = {
        {"discr:\t1\t6", "3", 2, ""},
        {"discr:\t1\t6", "9", 8, ""},
        {"discr:\t1\t6", "0", -1, ""},
        {"discr:\t1\t6", "", -1, ""},
        {"discr:\t5", "-3", -1, "Bad discr value: -3\n"},
        {"discr:\t-2\t3", "-3", -1, ""},
        {"discr:\t-2\t3", "-2", 0, ""},
        {"discr:\t-2\t3", "abc", -1, "Bad discr value: abc\n"},
        {"discr:\t5", "2.0", -1, "Bad discr value: 2.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.text);
        Discr spec = from_line(c.line);
        std::string before = saved(*spec);
        intfloat cell;
        EXPECT_EQ(warnings_of([&] { cell = spec->interpret(c.text); }), c.warning);
        EXPECT_EQ(cell.i, c.cell);
        // The text 9 lies outside 1 to 6 and still must not widen the range.
        EXPECT_EQ(saved(*spec), before);
        EXPECT_EQ(spec->dynamic, 0);
    }
}

TEST(FormatSpecDiscr, InterpretGrowsAColumnWithoutRange) {
    // With no range given, the offset stays 0 and each cell equals its value, so cells handed out
    // early remain valid as the column grows. num ends one above the largest value: 9 gives 10.
    Discr spec = from_line("discr:");
    std::vector<int> cells;
    for (const char* text : {"4", "2", "", "9"}) {
        cells.push_back(spec->interpret(text).i);
    }
    EXPECT_EQ(cells, (std::vector<int>{4, 2, -1, 9}));
    EXPECT_EQ(spec->dynamic, 1);
    expect_range(*spec, 0, 10);
    EXPECT_EQ(saved(*spec), "discr:\t10\n");
    // Admitting -1 would lower the offset and change the meaning of cells already handed out, so a
    // dynamic column ignores it. Growing upward is harmless: 12 gives num 13.
    spec->add("-1");
    expect_range(*spec, 0, 10);
    spec->add("12");
    expect_range(*spec, 0, 13);
}

TEST(FormatSpecDiscr, FirstInterpretOfAMissingValueMakesTheColumnDynamic) {
    FormatSpecDiscr spec(nullptr);
    // Even a missing text opens the column; nothing is counted, so it saves with a count of 0.
    EXPECT_EQ(spec.interpret("?").i, -1);
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(spec.dynamic, 1);
    EXPECT_EQ(saved(spec), "discr:\t0\n");
}

TEST(FormatSpecDiscr, RepresentAndGetDiscrAddTheOffset) {
    Discr spec = from_line("discr:\t-2\t3");
    // Cell 3 with offset -2 stands for 1. The missing cell -1 is recognised before the offset is
    // added, otherwise it would print as -3.
    EXPECT_STREQ(spec->represent(intfloat(3)), "1");
    EXPECT_EQ(spec->get_discr(3), 1);
    EXPECT_STREQ(spec->represent(intfloat(0)), "-2");
    EXPECT_STREQ(spec->represent(intfloat(-1)), "?");
    EXPECT_EQ(spec->getnum(), 6);
    EXPECT_EQ(spec->type(), FORMATSPEC_DISCR);
}

// Cells the column never makes are represented with 32-bit arithmetic; the
// range itself never wraps.
TEST(FormatSpecDiscr, RepresentWrapsAt32Bits) {
    FormatSpecDiscr low(nullptr);
    EXPECT_STREQ(low.represent(intfloat(INT_MIN)), "-2147483648");
    EXPECT_STREQ(low.represent(intfloat(INT_MAX)), "2147483647");

    Discr shifted = from_line("discr:\t1\t6");
    EXPECT_STREQ(shifted->represent(intfloat(INT_MAX)), "-2147483648");
    EXPECT_EQ(shifted->get_discr(INT_MAX), INT_MIN);

    FormatSpecDiscr extremes(nullptr);
    extremes.add("2147483647");
    extremes.add("-2147483648");
    // The true count, 2 to the power 32, does not fit an int, so num stops at INT_MAX. The saved
    // upper limit cannot come from offset + num - 1, which would be -2 here.
    expect_range(extremes, INT_MIN, INT_MAX);
    EXPECT_EQ(saved(extremes), "discr:\t-2147483648\t2147483647\n");

    // The cell of 2147483647 would be 2147483652: refused, not wrapped.
    Discr negative = from_line("discr:\t-5\t3");
    EXPECT_EQ(warnings_of([&] { EXPECT_EQ(negative->interpret("2147483647").i, -1); }),
              "Bad discr value: 2147483647\n");
}

TEST(FormatSpecDiscr, UsurpTakesTheTruncatedRange) {
    struct Case {
        float min;
        float max;
        int offset;
        int num;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Limits are cut toward zero: -1.5 and 2.7 become -1 and 2, giving 2 + 1 + 1 = 4 values. NaN
    // counts as 0, and values beyond the int range stop at its ends; a plain cast of these would
    // be undefined.
    const std::vector<Case> cases = {
        {0, 7, 0, 8},
        {1, 3, 1, 3},
        {-1.5f, 2.7f, -1, 4},
        {nan, nan, 0, 1},
        {3e9f, 3e9f, INT_MAX, 1},
        {-3e9f, -3e9f, INT_MIN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " " + std::to_string(c.max));
        FormatSpecDiscr spec(nullptr);
        // The temporary column lives until the end of the whole expression, so the raw pointer
        // stays valid during usurp.
        spec.usurp(undecided(c.min, c.max).get());
        expect_range(spec, c.offset, c.num);
    }
}

TEST(FormatSpecDiscr, UsurpWidensAnExistingRange) {
    Discr spec = from_line("discr:\t3\t5");
    // 4 is already inside 3 to 5. The next two calls extend the range downward to 1 and then
    // upward to 9.
    spec->usurp(undecided(4, 4).get());
    expect_range(*spec, 3, 3);
    spec->usurp(undecided(1, 4).get());
    expect_range(*spec, 1, 5);
    spec->usurp(undecided(2, 9).get());
    expect_range(*spec, 1, 9);

    FormatSpecUnknown nothing(nullptr);
    spec->usurp(&nothing);
    expect_range(*spec, 1, 9);
    FormatSpecDiscr fresh(nullptr);
    fresh.usurp(&nothing);
    EXPECT_EQ(fresh.unset, 1);
}

TEST(FormatSpecDiscr, CopyKeepsEveryMember) {
    Discr spec = from_line("\"n\"\tdiscr:");
    // Converting a value before copying makes the column dynamic with num 4, so the copy has more
    // than default members to carry over.
    spec->interpret("3");
    std::unique_ptr<FormatSpec> dup(spec->copy());
    auto* copy = static_cast<FormatSpecDiscr*>(dup.get());
    EXPECT_STREQ(copy->name, "n");
    EXPECT_NE(copy->name, spec->name);
    EXPECT_EQ(copy->dynamic, 1);
    expect_range(*copy, 0, 4);
    // The copy is still dynamic and grows to 10; the original must keep its 4.
    copy->interpret("9");
    EXPECT_EQ(spec->num, 4);
}

TEST(FormatSpecDiscr, QuietSwitchSilencesWarnings) {
    kindtest::Quiet quiet;
    FormatSpecDiscr spec(nullptr);
    EXPECT_EQ(warnings_of([&] {
                  spec.add("x");
                  spec.interpret("x");
                  // These lines reach init's separate complaints about one bad argument, a bad
                  // pair and too many arguments.
                  for (const char* line : {"discr:\tx", "discr:\t1\tx", "discr:\t1\t2\t3"}) {
                      delete read_line<FormatSpecDiscr>(line);
                  }
              }),
              "");
}

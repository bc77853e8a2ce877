/*
 * Exercises the column kind whose state is a float range, `min` to `max`, with an `unset` flag
 * telling whether that range means anything yet. The range comes from a format line through init,
 * from texts through add, or from an undecided column through usurp, and the tests read it back
 * from the fields or from the saved line. Interpret turns a text into a cell without consulting
 * the range, and represent turns a cell back into text. Refused input is checked for its warning
 * and for the state it leaves behind.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formatcont.h"
#include "formatkind_helpers.h"
#include "formatunknown.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

namespace {

// The texts go through the undecided column's own add, so usurp later meets statistics that were
// gathered and not set by hand. Missing texts such as "" and "?" leave the result unset.
std::unique_ptr<FormatSpecUnknown> undecided(const std::vector<const char*>& values) {
    auto spec = std::make_unique<FormatSpecUnknown>(nullptr);
    for (const char* v : values) {
        spec->add(v);
    }
    return spec;
}

// The longest finite float needs 47 characters in this notation, so 128 bytes never cut the text
// short.
std::string reference_text(float v) {
    char buf[128];
    snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

}  // namespace

TEST(FormatSpecCont, InitReadsTwoNumbers) {
    struct Case {
        const char* line;
        int unset;
        float min;
        float max;
        const char* warning;
        const char* saved;
    };
    // The order of the two numbers is not checked: 5 and 1 stay min 5, max 1. A refused line ends
    // in the state of a bare "cont:", unset with both limits 0, and therefore saves without
    // arguments. The warning quotes at most three arguments, so 1 2 3 4 becomes "1 2 3 ...".
    const std::vector<Case> cases = {
        {"cont:", 1, 0, 0, "", "cont:\n"},
        {"cont:\t-1\t7", 0, -1, 7, "", "cont:\t-1\t7\n"},
        {"cont:\t5\t1", 0, 5, 1, "", "cont:\t5\t1\n"},
        {"cont:\t.5\t2e3", 0, 0.5f, 2000, "", "cont:\t0.5\t2000\n"},
        {"\"h\"\tcont:\t0\t1", 0, 0, 1, "", "\"h\"\tcont:\t0\t1\n"},
        {"cont:\t1", 1, 0, 0, "Bad number of cont format arguments: 1\n", "cont:\n"},
        {"cont:\t1\t2\t3\t4", 1, 0, 0, "Bad number of cont format arguments: 1 2 3 ...\n",
         "cont:\n"},
        {"cont:\t1\tx", 1, 0, 0, "Strange cont format arguments: 1 x\n", "cont:\n"},
        {"cont:\t+1\t2", 1, 0, 0, "Strange cont format arguments: +1 2\n", "cont:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<FormatSpecCont> spec;
        // Reading happens inside the capture because init is what warns; the spec is declared
        // outside so that it outlives the lambda.
        EXPECT_EQ(warnings_of([&] { spec.reset(read_line<FormatSpecCont>(c.line)); }), c.warning);
        EXPECT_EQ(spec->unset, c.unset);
        EXPECT_EQ(spec->min, c.min);
        EXPECT_EQ(spec->max, c.max);
        EXPECT_EQ(saved(*spec), c.saved);
    }
}

TEST(FormatSpecCont, SavedLinesReadBackTheSame) {
    std::vector<std::unique_ptr<FormatSpecCont>> specs;
    specs.push_back(std::make_unique<FormatSpecCont>(nullptr));
    specs.push_back(std::make_unique<FormatSpecCont>("h"));
    // Each text is paired with 1000001, a seven-digit whole number that a float holds exactly but
    // six significant digits would round to 1000000.
    for (const char* values : {"-1", "0.1234567", "1e-7", "-3e38"}) {
        specs.push_back(std::make_unique<FormatSpecCont>(nullptr));
        specs.back()->add(values);
        specs.back()->add("1000001");
    }
    for (auto& spec : specs) {
        kindtest::expect_round_trip(*spec);
    }
    // Six digits would not read back to these floats: the shortest texts that do.
    EXPECT_EQ(saved(*specs[3]), "cont:\t0.1234567\t1000001\n");
}

TEST(FormatSpecCont, AddWidensTheRange) {
    FormatSpecCont spec(nullptr);
    // The missing texts "" and "?" stand between real values to show that they neither move a
    // limit nor stop later values from doing so.
    for (const char* v : {"2.5", "", "-1", "?", "7"}) {
        spec.add(v);
    }
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(spec.min, -1);
    EXPECT_EQ(spec.max, 7);
    // 3 lies inside -1 to 7, so neither limit moves.
    spec.add("3");
    EXPECT_EQ(saved(spec), "cont:\t-1\t7\n");
    EXPECT_EQ(warnings_of([&] { spec.add("abc"); }), "Bad cont value: abc\n");
    // A comma is not taken as a decimal point, and the leading 1 is not used on its own either.
    EXPECT_EQ(warnings_of([&] { spec.add("1,5"); }), "Bad cont value: 1,5\n");
    EXPECT_EQ(saved(spec), "cont:\t-1\t7\n");
}

TEST(FormatSpecCont, BadValueLeavesAnUnsetColumnUnset) {
    FormatSpecCont spec(nullptr);
    kindtest::Quiet quiet;
    spec.add("abc");
    spec.add("");
    EXPECT_EQ(spec.unset, 1);
}

// A lone point is no number: it is refused and cannot freeze the range.
TEST(FormatSpecCont, LonePointIsRefusedAndLeavesTheRangeOpen) {
    FormatSpecCont spec(nullptr);
    EXPECT_EQ(warnings_of([&] { spec.add("."); }), "Bad cont value: .\n");
    EXPECT_EQ(spec.unset, 1);
    spec.add("5");
    spec.add("-5");
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(spec.min, -5.0f);
    EXPECT_EQ(spec.max, 5.0f);
}

TEST(FormatSpecCont, InterpretIgnoresTheRange) {
    struct Case {
        const char* text;
        int missing;
        float value;
        const char* warning;
    };
    // The column's range is 0 to 1, so 1e6 and -1 prove that values outside it still convert. Two
    // kinds of missing result are told apart: "" and "-" are silent, while "." and "abc" also
    // warn.
    const std::vector<Case> cases = {
        {"1e6", 0, 1e6f, ""},
        {"-1", 0, -1.0f, ""},
        {"0.5", 0, 0.5f, ""},
        {"", 1, 0, ""},
        {"-", 1, 0, ""},
        {".", 1, 0, "Bad cont value: .\n"},
        {"abc", 1, 0, "Bad cont value: abc\n"},
    };
    std::unique_ptr<FormatSpecCont> spec(read_line<FormatSpecCont>("cont:\t0\t1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        intfloat cell;
        EXPECT_EQ(warnings_of([&] { cell = spec->interpret(c.text); }), c.warning);
        // A missing cell is the integer -1. The number -1.0 must not be mistaken for it, which is
        // why the other branch also checks the integer side of the cell.
        if (c.missing) {
            EXPECT_EQ(cell.i, -1);
        } else {
            EXPECT_EQ(cell.f, c.value);
            EXPECT_NE(cell.i, -1);
        }
    }
    // Had interpret widened the range as add does, this line would now run from -1 to 1e6.
    EXPECT_EQ(saved(*spec), "cont:\t0\t1\n");
}

TEST(FormatSpecCont, InterpretSetsAnUnsetColumnToTheEmptyRange) {
    FormatSpecCont spec(nullptr);
    // The first interpret settles an unset column even when the text is missing. From then on the
    // range counts as 0 to 0, so adding 5 widens it to 0 to 5 and does not start afresh at 5 to 5.
    spec.interpret("");
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(saved(spec), "cont:\t0\t0\n");
    spec.add("5");
    EXPECT_EQ(saved(spec), "cont:\t0\t5\n");
}

TEST(FormatSpecCont, RepresentPrintsSixDecimals) {
    FormatSpecCont spec(nullptr);
    // The argument type picks the meaning: the integer -1 is the missing marker, the float -1.0f
    // an ordinary number.
    EXPECT_STREQ(spec.represent(intfloat(-1)), "?");
    EXPECT_STREQ(spec.represent(intfloat(-1.0f)), "-1.000000");
    EXPECT_STREQ(spec.represent(intfloat(0.5f)), "0.500000");
}

TEST(FormatSpecCont, RepresentPrintsLargeValuesInFull) {
    FormatSpecCont spec(nullptr);
    for (float v : {1e12f, -1e11f, 3e20f, FLT_MAX, -FLT_MAX}) {
        EXPECT_EQ(spec.represent(intfloat(v)), reference_text(v));
    }
    // One sign, 39 digits before the point, the point and six decimals make 47.
    EXPECT_EQ(std::string(spec.represent(intfloat(-FLT_MAX))).size(), 47u);
}

TEST(FormatSpecCont, UsurpTakesOrWidensTheRange) {
    // Quarters are exact in binary, so the limits can be compared for equality.
    auto quarter = undecided({"0.25", "0.75"});
    FormatSpecCont fresh(nullptr);
    fresh.usurp(quarter.get());
    EXPECT_EQ(fresh.unset, 0);
    EXPECT_EQ(fresh.min, 0.25f);
    EXPECT_EQ(fresh.max, 0.75f);

    std::unique_ptr<FormatSpecCont> ranged(read_line<FormatSpecCont>("cont:\t0.5\t2"));
    // Only the lower limit moves: 0.25 is below 0.5, while 0.75 is already inside the range that
    // ends at 2.
    ranged->usurp(quarter.get());
    EXPECT_EQ(ranged->min, 0.25f);
    EXPECT_EQ(ranged->max, 2.0f);

    auto wide = undecided({"0", "9"});
    ranged->usurp(wide.get());
    EXPECT_EQ(ranged->min, 0.0f);
    EXPECT_EQ(ranged->max, 9.0f);
}

TEST(FormatSpecCont, UsurpOfAnUnsetUndecidedColumnChangesNothing) {
    auto nothing = undecided({"", "?"});
    FormatSpecCont fresh(nullptr);
    fresh.usurp(nothing.get());
    EXPECT_EQ(fresh.unset, 1);
    std::unique_ptr<FormatSpecCont> ranged(read_line<FormatSpecCont>("cont:\t1\t2"));
    ranged->usurp(nothing.get());
    EXPECT_EQ(saved(*ranged), "cont:\t1\t2\n");
}

TEST(FormatSpecCont, CopyKeepsRangeAndName) {
    std::unique_ptr<FormatSpecCont> spec(read_line<FormatSpecCont>("\"h\"\tcont:\t-2\t3"));
    std::unique_ptr<FormatSpec> dup(spec->copy());
    EXPECT_EQ(dup->type(), FORMATSPEC_CONT);
    EXPECT_EQ(saved(*dup), "\"h\"\tcont:\t-2\t3\n");
    // This compares addresses, not texts: each spec must own its name, or the two would depend on
    // one string.
    EXPECT_NE(dup->name, spec->name);
    FormatSpecCont unset(nullptr);
    std::unique_ptr<FormatSpec> dup_unset(unset.copy());
    EXPECT_EQ(dup_unset->unset, 1);
}

TEST(FormatSpecCont, QuietSwitchSilencesWarnings) {
    kindtest::Quiet quiet;
    FormatSpecCont spec(nullptr);
    // One call for each source of warnings: add, interpret and init. The caller owns what
    // read_line returns, hence the delete.
    EXPECT_EQ(warnings_of([&] {
                  spec.add("x");
                  spec.interpret("x");
                  delete read_line<FormatSpecCont>("cont:\t1");
              }),
              "");
}

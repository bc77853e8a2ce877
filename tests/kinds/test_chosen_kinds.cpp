// Kinds chosen from values accept those values; integer ranges never wrap at
// 32 bits; dates that do not exist are no dates.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "dtforms.h"
#include "formatdatetime.h"
#include "formatdiscr.h"
#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formatunknown.h"
#include "readtokens.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

// Checks get_int32 through both its results: the return value says whether the text was taken, and
// the second argument receives the number. Since value starts at 0 for each row, a refused text
// must leave 0 there and not a wrapped or partly read number.
TEST(ChosenKinds, IntegerTextsThatFitAnInt) {
    // Leading zeros do not count against the range, so the 22-character text ending in 2147483647
    // still fits. 4294967305 is 2^32 + 9 and would turn into 9 if cut to 32 bits. A plus sign, a
    // decimal point, an exponent, a leading space, a lone minus and an empty text are all refused.
    const struct {
        const char* text;
        int fits;
        int value;
    } cases[] = {
        {"0", 1, 0},
        {"-0", 1, 0},
        {"007", 1, 7},
        {"2147483647", 1, INT_MAX},
        {"-2147483648", 1, INT_MIN},
        {"0000000000002147483647", 1, INT_MAX},
        {"2147483648", 0, 0},
        {"-2147483649", 0, 0},
        {"3000000000", 0, 0},
        {"4294967305", 0, 0},
        {"12345678901234567890", 0, 0},
        {"+1", 0, 0},
        {"1.0", 0, 0},
        {"1e3", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {" 1", 0, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(get_int32(c.text, value), c.fits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A range from the format file is never narrowed and reads back the same; a
// bound past the int range is a bad argument.
TEST(ChosenKinds, DiscreteRangesOfTheFormatFileHold) {
    // A single argument n stands for the range 0 to n - 1, so 2147483648 is the largest one
    // allowed: its top value is INT_MAX. 2147483649 would need a top of 2147483648 and is refused.
    // After a refused line the column has no range, so adding 5 and 6 gives exactly 5 to 6, while
    // an accepted range already holds both values and stays as it was.
    const struct {
        const char* line;
        const char* warning;
        const char* after;  // saved after absorbing 5 and 6
    } cases[] = {
        {"discr:\t0\t2147483647", "", "discr:\t2147483648\n"},
        {"discr:\t2147483648", "", "discr:\t2147483648\n"},
        {"discr:\t-2147483648\t2147483647", "", "discr:\t-2147483648\t2147483647\n"},
        {"discr:\t-1\t2147483647", "", "discr:\t-1\t2147483647\n"},
        {"discr:\t2147483649", "Strange discr format argument: 2147483649\n", "discr:\t5\t6\n"},
        {"discr:\t4294967305", "Strange discr format argument: 4294967305\n", "discr:\t5\t6\n"},
        {"discr:\t0\t3000000000", "Strange discr format arguments: 0 3000000000\n",
         "discr:\t5\t6\n"},
        {"discr:\t-3000000000\t1", "Strange discr format arguments: -3000000000 1\n",
         "discr:\t5\t6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<FormatSpecDiscr> spec;
        EXPECT_EQ(warnings_of([&] { spec.reset(read_line<FormatSpecDiscr>(c.line)); }), c.warning);
        spec->add("5");
        spec->add("6");
        EXPECT_EQ(saved(*spec), c.after);
        kindtest::expect_round_trip(*spec);
    }
}

// Both add and interpret must warn about a value outside the int range, and interpret then gives
// the missing cell, -1. The refused values must not move the range, which the save after the loop
// shows.
TEST(ChosenKinds, DiscreteValuesPastTheIntRangeAreRefused) {
    FormatSpecDiscr spec(nullptr);
    spec.add("0");
    spec.add("2147483647");
    // The range 0 to 2147483647 holds 2147483648 values, one more than an int can count. The saved
    // line still gives the full count, while num stays at INT_MAX.
    EXPECT_EQ(saved(spec), "discr:\t2147483648\n");
    EXPECT_EQ(spec.num, INT_MAX);
    for (const char* text : {"4294967305", "3000000000", "-2147483649", "99999999999999999999"}) {
        EXPECT_EQ(warnings_of([&] { spec.add(text); }), std::string("Bad discr value: ") + text + "\n");
        EXPECT_EQ(warnings_of([&] { EXPECT_EQ(spec.interpret(text).i, -1); }),
                  std::string("Bad discr value: ") + text + "\n");
    }
    // Once the low end is no longer 0, the saved line changes from the single count to both
    // bounds. The copy must carry the two bounds unchanged.
    spec.add("-2147483648");
    EXPECT_EQ(saved(spec), "discr:\t-2147483648\t2147483647\n");
    std::unique_ptr<FormatSpec> copy(spec.copy());
    EXPECT_EQ(saved(*copy), "discr:\t-2147483648\t2147483647\n");
}

// Integers past 2^24 lose digits as floats; the range taken over from an
// undecided column is the exact one.
TEST(ChosenKinds, DiscreteRangeTakenOverIsExact) {
    // 16777217 is 2^24 + 1, which a float rounds to 16777216. A range passed through floats would
    // therefore be saved as 16777217 instead of the expected count, 16777218.
    FormatSpecUnknown column(nullptr);
    for (const char* v : {"16777217", "0", "3"}) {
        column.add(v);
    }
    FormatSpecDiscr spec(nullptr);
    spec.usurp(&column);
    EXPECT_EQ(saved(spec), "discr:\t16777218\n");
    // A second usurp on the same column must pick up the value added since the first. As a float,
    // 2147483647 would round up to 2147483648, which is past the int range.
    column.add("2147483647");
    spec.usurp(&column);
    EXPECT_EQ(saved(spec), "discr:\t2147483648\n");
}

// The kind chosen from gathered values takes every one of them without a
// warning, and its saved line reads back.
TEST(ChosenKinds, KindFromStatisticsAcceptsItsValues) {
    // One value written as 1.0 keeps a column from being discrete, because the integer reader
    // refuses that text. 1e-50 and 3e-46 are below the smallest float above zero, yet the
    // continuous kind has to take them without a warning. 3000000000 does not fit an int, so that
    // column becomes symbolic.
    const struct {
        std::vector<const char*> values;
        int type;
    } cases[] = {
        {{"1.0", "1.0", "1.0"}, FORMATSPEC_CONT},
        {{"1e-50", "2e-50", "3e-46"}, FORMATSPEC_CONT},
        {{"0", "1.0", "2"}, FORMATSPEC_SYMBOL},
        {{"0", "1", "2"}, FORMATSPEC_DISCR},
        {{"1", "1", "2"}, FORMATSPEC_DISCR},
        {{"0.0", "1.0"}, FORMATSPEC_BINARY},
        {{"0", "3000000000", "1", "2"}, FORMATSPEC_SYMBOL},
        {{"0", "2147483647"}, FORMATSPEC_SYMBOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values[0] + std::string(" ..."));
        FormatSpecUnknown column(nullptr);
        for (const char* v : c.values) {
            column.add(v);
        }
        std::unique_ptr<FormatSpec> kind(format_guess_unknown(&column));
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->type(), c.type);
        // The chosen kind first takes over what the column gathered, then is given the same values
        // again. A warning here would mean that the choice and the checks in add disagree.
        kind->usurp(&column);
        EXPECT_EQ(warnings_of([&] {
                      for (const char* v : c.values) {
                          kind->add(v);
                      }
                  }),
                  "");
    }
}

// In the bits result, 2 stands for a date alone and 3 for a date with a time. A date that does not
// exist spoils the whole text, so a valid time beside it still leaves bits at 0. The leap year
// rows cover the century rule: 2000 has a February 29, 1900 has none.
TEST(ChosenKinds, DatesThatDoNotExistAreNotRecognised) {
    const struct {
        const char* text;
        int bits;  // 0: not recognised
    } cases[] = {
        {"2023-02-31", 0},       {"2023-02-29", 0},  {"2024-02-29", 2},         {"2000-02-29", 2},
        {"1900-02-29", 0},       {"2021-04-31", 0},  {"2021-04-30", 2},         {"04/31/2021", 0},
        {"02/29/2023", 0},       {"31 Apr 2021", 0}, {"Feb 30 2024", 0},        {"Feb 29 2024", 2},
        {"2021-02-31 10:30", 0}, {"10:30 2021-02-31", 0}, {"2021-01-31 10:30", 3},
    };
    for (const auto& c : cases) {
        int bits = 0;
        const char* form = nullptr;
        // The caller owns the array returned in form. It starts as null, so the delete[] below is
        // harmless when no form is set.
        EXPECT_EQ(check_datetime(c.text, DATETIME_ALL_FORMS, bits, form), c.bits ? 1 : 0) << c.text;
        EXPECT_EQ(bits, c.bits) << c.text;
        delete[] form;
    }
    EXPECT_EQ(check_formated_datetime("31.02.2023", DATETIME_DATE, "%d.%m.%Y"), 0);
    EXPECT_EQ(check_formated_datetime("28.02.2023", DATETIME_DATE, "%d.%m.%Y"), 1);
    // Without a year in the form, February 29 passes because some years have it, while February 30
    // exists in none. A form without a day is accepted as well.
    EXPECT_EQ(check_formated_datetime("29.02", DATETIME_DATE, "%d.%m"), 1);
    EXPECT_EQ(check_formated_datetime("30.02", DATETIME_DATE, "%d.%m"), 0);
    EXPECT_EQ(check_formated_datetime("2023-02", DATETIME_DATE, "%Y-%m"), 1);
}

// A first value chooses a date/time form only when it converts under it.
TEST(ChosenKinds, DateFormChosenOnlyByAValueItConverts) {
    // 1969-12-31 and 2038-01-01 are real dates, but they do not convert, so they must not make a
    // date column. A bare number such as 1600000000 leaves the kind undecided.
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"1/86", FORMATSPEC_SYMBOL},        {"2023-02-31", FORMATSPEC_SYMBOL},
        {"1969-12-31", FORMATSPEC_SYMBOL},  {"2038-01-01", FORMATSPEC_SYMBOL},
        {"2024-02-29", FORMATSPEC_DATETIME}, {"1/8/86", FORMATSPEC_DATETIME},
        {"10:30", FORMATSPEC_DATETIME},     {"1600000000", FORMATSPEC_UNKNOWN},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::unique_ptr<FormatSpec> guessed(format_guess(&text[0], 1));
        EXPECT_EQ(guessed->type(), c.type) << c.text;
        if (c.type == FORMATSPEC_DATETIME) {
            EXPECT_EQ(warnings_of([&] { guessed->add(c.text); }), "") << c.text;
        }
    }
    // A date column read without a form takes one from the first value that converts. The failed
    // 1/86 must leave unset at 1, so that the next value can still choose. 18690 counts days from
    // 1970-01-01: 18628 up to the start of 2021, then 31 + 28 + 3.
    std::unique_ptr<FormatSpecDatetime> dates(read_line<FormatSpecDatetime>("date:"));
    EXPECT_EQ(warnings_of([&] { EXPECT_EQ(dates->interpret("1/86").i, -1); }),
              "Unrecognized date form: 1/86\n");
    EXPECT_EQ(dates->unset, 1);
    EXPECT_EQ(dates->interpret("2021-03-04").i, 18690);
    EXPECT_EQ(dates->unset, 0);
}

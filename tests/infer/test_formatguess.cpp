/*
 * Checks which kind of column is deduced, first from one text alone with format_guess, then from
 * the range and counts a column has gathered with format_guess_unknown. Tables pair an input with
 * the expected kind, and type_of turns the returned specification into a plain number, so that
 * getting none back can be compared too. The text that stands for missing values is shared by the
 * whole process, so the test that changes it clears it again before it ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formattime.h"

namespace {

using kindtest::type_of;
const int NONE = kindtest::NO_SPEC;  // no specification came back

}  // namespace

// A text that still fits several kinds settles nothing: unforced it gives no specification, forced
// an undecided one. Whole numbers from 0 up and fractions between 0 and 1 are such texts, while -3
// and 1.5 come out as continuous at once. 1e999 and the row of nines are beyond the range of a
// float and count as symbols.
TEST(FormatGuess, OneValueSettlesWhatItProves) {
    struct Case {
        const char* text;
        int forced;    // the kind with force 1
        int unforced;  // the kind with force 0
    };
    const std::vector<Case> cases = {
        {"", FORMATSPEC_UNKNOWN, NONE},
        {"-", FORMATSPEC_UNKNOWN, NONE},
        {"*", FORMATSPEC_UNKNOWN, NONE},
        {"?", FORMATSPEC_UNKNOWN, NONE},
        {"42", FORMATSPEC_UNKNOWN, NONE},
        {"007", FORMATSPEC_UNKNOWN, NONE},
        {"1600000000", FORMATSPEC_UNKNOWN, NONE},
        {"20200105", FORMATSPEC_UNKNOWN, NONE},
        {"0.5", FORMATSPEC_UNKNOWN, NONE},
        {"1", FORMATSPEC_UNKNOWN, NONE},
        {"0", FORMATSPEC_UNKNOWN, NONE},
        {"1.0", FORMATSPEC_UNKNOWN, NONE},
        {"-0", FORMATSPEC_UNKNOWN, NONE},
        {".", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"e", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"-3", FORMATSPEC_CONT, FORMATSPEC_CONT},
        {"1.5", FORMATSPEC_CONT, FORMATSPEC_CONT},
        {"1.00000001", FORMATSPEC_UNKNOWN, NONE},         // rounds to the float 1
        {"1.0000001", FORMATSPEC_CONT, FORMATSPEC_CONT},  // rounds above 1
        {"2e3", FORMATSPEC_CONT, FORMATSPEC_CONT},
        {"1e999", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"99999999999999999999999999999999999999999", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"-0.001", FORMATSPEC_CONT, FORMATSPEC_CONT},
        {"2020-01-05", FORMATSPEC_DATETIME, FORMATSPEC_DATETIME},
        {"10:30", FORMATSPEC_DATETIME, FORMATSPEC_DATETIME},
        {"abc", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"NA", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"+1", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
        {"--", FORMATSPEC_SYMBOL, FORMATSPEC_SYMBOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // format_guess takes a writable buffer, so it works on a copy; the last check in the loop
        // shows that neither call left a change in it.
        std::string text = c.text;
        EXPECT_EQ(type_of(format_guess(&text[0], 1)), c.forced);
        EXPECT_EQ(type_of(format_guess(&text[0], 0)), c.unforced);
        EXPECT_EQ(text, c.text);
    }
}

TEST(FormatGuess, UnknownTagCountsAsMissing) {
    std::string text = "NA";
    // The tag outlives this call, so it has to be cleared at the end: otherwise "NA" would stop
    // being a symbol for tests that run later in the same process.
    set_readtoken_unknown_tag("NA");
    EXPECT_EQ(type_of(format_guess(&text[0], 1)), FORMATSPEC_UNKNOWN);
    EXPECT_EQ(type_of(format_guess(&text[0], 0)), NONE);
    set_readtoken_unknown_tag(nullptr);
}

TEST(FormatGuess, DatetimeColumnCarriesTheFormFound) {
    struct Case {
        const char* text;
        int bits;
        const char* form;
    };
    const std::vector<Case> cases = {
        {"2020-01-05", DATETIME_DATE, "%Y-%m-%d"},
        {"10:30", DATETIME_TIME, "%H:%M"},
        {"2020-01-05 10:30", DATETIME_DATE | DATETIME_TIME, "%Y-%m-%d %H:%M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The caller owns the specification returned, and the unique_ptr frees it even when an
        // ASSERT leaves the test early.
        std::unique_ptr<FormatSpec> spec(format_guess(&text[0], 0));
        ASSERT_NE(spec, nullptr);
        // The cast below is valid for this kind alone, so a wrong kind must end the test here.
        ASSERT_EQ(spec->type(), FORMATSPEC_DATETIME);
        auto* dt = static_cast<FormatSpecDatetime*>(spec.get());
        EXPECT_EQ(dt->dtformbits, c.bits);
        ASSERT_NE(dt->dtformspec, nullptr);
        EXPECT_STREQ(dt->dtformspec, c.form);
        EXPECT_EQ(dt->name, nullptr);
    }
}

// The expected kinds fit this order of tests, with the span as max - min: 0 to 1 is binary; whole
// limits with a minimum of at most 1 and a span no larger than num are discrete; a span under 1,
// or one of at least 20 with num at least 15, is continuous; num under 15 is symbol; the rest
// stays open. So 1 to 5 is discrete with num 4 but symbol with num 3. NaN limits fail the span
// tests and leave num to decide: 4 gives symbol, 15 nothing.
TEST(FormatGuessUnknown, StatisticsSettleTheKind) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float min;
        float max;
        int num;
        int type;
    };
    const std::vector<Case> cases = {
        {"0 and 1", 0, 1, 2, FORMATSPEC_BINARY},
        {"0, 0.5, 1", 0, 1, 3, FORMATSPEC_BINARY},
        {"0 to 2", 0, 2, 3, FORMATSPEC_DISCR},
        {"span equal to the count", 1, 5, 4, FORMATSPEC_DISCR},
        {"1 repeated", 1, 1, 1, FORMATSPEC_DISCR},
        {"0 repeated", 0, 0, 1, FORMATSPEC_DISCR},
        {"span one above the count", 1, 5, 3, FORMATSPEC_SYMBOL},
        {"starting above 1", 3, 7, 3, FORMATSPEC_SYMBOL},
        {"5 repeated", 5, 5, 1, FORMATSPEC_CONT},
        {"0.2 to 0.5", 0.2f, 0.5f, 2, FORMATSPEC_CONT},
        {"fraction below 1", 0.5f, 3, 5, FORMATSPEC_SYMBOL},
        {"5 to 19, each once", 5, 19, 15, NONE},
        {"span 20, 15 texts", 5, 25, 15, FORMATSPEC_CONT},
        {"span 20, 14 texts", 5, 25, 14, FORMATSPEC_SYMBOL},
        {"span just under 20, 15 texts", 5, 24.999998f, 15, NONE},
        {"span exactly 1", 3, 4, 14, FORMATSPEC_SYMBOL},
        {"span just under 1", 3, 3.9999998f, 40, FORMATSPEC_CONT},
        {"0 to 100 by 5", 0, 100, 21, FORMATSPEC_CONT},
        {"0 and 100", 0, 100, 2, FORMATSPEC_SYMBOL},
        {"unreadable first value", nan, nan, 4, FORMATSPEC_SYMBOL},
        {"unreadable first value, many texts", nan, nan, 15, NONE},
        {"2^31 is whole by saturation", 0, 2147483648.0f, INT_MAX, FORMATSPEC_DISCR},
        {"2^32 is not whole", 0, 4294967296.0f, INT_MAX, FORMATSPEC_CONT},
        {"-2^31 is whole", -2147483648.0f, 0, INT_MAX, FORMATSPEC_DISCR},
        {"infinite maximum", 0, inf, 20, FORMATSPEC_CONT},
        {"infinite minimum", -inf, 0, 3, FORMATSPEC_SYMBOL},
        {"huge negative minimum", -1e30f, 0, 3, FORMATSPEC_SYMBOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormatSpecUnknown column(nullptr);
        // Writing the statistics straight into the fields reaches states that would take billions
        // of values through add, such as num at INT_MAX. unset is cleared so that min and max
        // count as gathered.
        column.unset = 0;
        column.min = c.min;
        column.max = c.max;
        column.num = c.num;
        column.nseen = c.num;
        EXPECT_EQ(type_of(format_guess_unknown(&column)), c.type);
    }
}

TEST(FormatGuessUnknown, GatheredValues) {
    struct Case {
        std::vector<const char*> values;
        int type;
    };
    // "02" is another text than "2" though the same number, so the last row has four texts over a
    // span of 2 and is discrete. 1, 2 and 5 have a span of 4 with three texts and fall to symbol.
    // In the row that starts with ".", the first value is no number, and the numbers after it do
    // not make the column numeric.
    const std::vector<Case> cases = {
        {{}, NONE},
        {{"-", "?", ""}, NONE},
        {{"0", "1", "1", "0"}, FORMATSPEC_BINARY},
        {{"1", "2", "5"}, FORMATSPEC_SYMBOL},
        {{".", "4", "5", "6"}, FORMATSPEC_SYMBOL},
        {{"0", "1", "2", "2", "02"}, FORMATSPEC_DISCR},
    };
    for (const Case& c : cases) {
        FormatSpecUnknown column(nullptr);
        for (const char* v : c.values) {
            column.add(v);
        }
        EXPECT_EQ(type_of(format_guess_unknown(&column)), c.type) << c.values.size();
    }
    EXPECT_EQ(format_guess_unknown(nullptr), nullptr);
}

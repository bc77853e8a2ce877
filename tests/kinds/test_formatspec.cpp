/*
 * Checks what the column kinds have in common: telling whether a text fits, taking over statistics
 * from an undecided column, and copying. Specs are reached through the base class where possible,
 * with format_create choosing the kind and init filling in the parameters. The warning switch is
 * global state, so the code that turns it on also turns it off again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formatdispatch.h"
#include "formatignore.h"
#include "formatkind_helpers.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "formatunknown.h"
#include "table.h"

namespace {

using Record = kindtest::Line;

// A column of a kind, set up from one format-file line.
std::unique_ptr<FormatSpec> column(FormatSpec* fresh, const char* line) {
    // Ownership is taken first, so the spec is freed even if a later step throws.
    std::unique_ptr<FormatSpec> spec(fresh);
    global_format_quiet = 1;
    Record record(line);
    spec->init(record.get());
    global_format_quiet = 0;
    return spec;
}

}  // namespace

// What the header decision asks of each kind: whether a text reads as one of
// the column's values, or (-1) whether the kind cannot tell.
TEST(FitsValue, EachKindAnswersForItsOwnValues) {
    struct Case {
        const char* line;
        const char* text;
        int fits;
    };
    // Fitting concerns the form of a text, not the range: -3e2 fits a column of 1 to 5. A symbol
    // column answers -1 even for a listed symbol, because any text could be one. A date column
    // with its own format refuses the default one.
    const std::vector<Case> cases = {
        {"binary:", "0.5", 1},
        {"binary:", "name", 0},
        {"cont:\t1\t5", "-3e2", 1},
        {"cont:\t1\t5", "height", 0},
        {"discr:\t0\t9", "7", 1},
        {"discr:\t0\t9", "count", 0},
        {"ignored:", "12", 1},
        {"ignored:", "comment", 0},
        {"unknown:", "3", 1},
        {"unknown:", "id", 0},
        {"symbol:\tred", "red", -1},
        {"symbol:\tred", "colour", -1},
        {"date:", "2021-03-04", 1},
        {"date:", "day", 0},
        {"date:\t%d.%m.%Y", "04.03.2021", 1},
        {"date:\t%d.%m.%Y", "2021-03-04", 0},
        {"seconds:", "1600000000", 1},
        {"time:", "12:30", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " | " + c.text);
        Record record(c.line);
        // The line is tokenised twice: this record only serves to choose the kind, and column
        // makes its own for init.
        std::unique_ptr<FormatSpec> spec = column(format_create(record.get()), c.line);
        EXPECT_EQ(spec->fits_value(c.text), c.fits);
    }
}

TEST(FitsValue, BaseTakesNumbersOnly) {
    FormatSpec base(nullptr);
    EXPECT_EQ(base.fits_value("12.5"), 1);
    EXPECT_EQ(base.fits_value("x"), 0);
}

// usurp hands an undecided column's statistics to adopt, and only once the
// column has seen a value.
TEST(Usurp, HandsOverOnlyWhatWasSeen) {
    FormatSpecUnknown fresh(nullptr);
    FormatSpecCont cont(nullptr);
    cont.usurp(&fresh);
    EXPECT_EQ(cont.unset, 1);
    // A null pointer is accepted and treated like a column that saw nothing.
    cont.usurp(nullptr);
    EXPECT_EQ(cont.unset, 1);

    FormatSpecUnknown seen(nullptr);
    for (const char* v : {"4", "9", "?", "2"}) {
        seen.add(v);
    }
    cont.usurp(&seen);
    EXPECT_EQ(cont.unset, 0);
    EXPECT_EQ(cont.min, 2.0f);
    EXPECT_EQ(cont.max, 9.0f);
    FormatSpecSymbol symbol(nullptr);
    symbol.usurp(&seen);
    // The same statistics serve both kinds: the continuous column took the limits 2 and 9, the
    // symbol column takes the three distinct texts. The "?" is in neither.
    EXPECT_EQ(symbol.getnum(), 3);
}

// A copy has the kind, the name, the parameters and `unset`, is linked to
// nothing, and owns its tables and texts apart from the original.
TEST(Copy, IsWholeAndIndependent) {
    const char* const lines[] = {
        "\"a\"\tbinary:",
        "\"b\"\tcont:\t1\t5",
        "\"c\"\tdiscr:\t-2\t7",
        "\"d\"\tsymbol:\tred\tgreen",
        "\"e\"\tdatetime:\t%Y-%m-%d %H:%M\t2021-03-04 10:00\t2021-03-05 11:30",
        "\"f\"\tignored:",
        "\"g\"\tunknown:",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Record record(line);
        std::unique_ptr<FormatSpec> original = column(format_create(record.get()), line);
        // A spec linked to itself has a non-null `next`, so a copy that took the pointer along
        // would be caught.
        original->next = original.get();
        std::unique_ptr<FormatSpec> copy(original->copy());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->type(), original->type());
        EXPECT_EQ(copy->unset, original->unset);
        EXPECT_EQ(copy->next, nullptr);
        ASSERT_NE(copy->name, nullptr);
        EXPECT_NE(copy->name, original->name);
        EXPECT_STREQ(copy->name, original->name);
        // The ASSERT checks, which leave the test on failure, come before this point, so they
        // cannot leave the switch on.
        global_format_quiet = 1;
        std::string before = kindtest::saved(*original);
        // The loop is undone before the spec is destroyed, so nothing can follow the link back to
        // it.
        original->next = nullptr;
        // Saving the copy only after the original is gone would expose any table or text they
        // still shared.
        original.reset();
        EXPECT_EQ(kindtest::saved(*copy), before);
        global_format_quiet = 0;
    }
}

TEST(Copy, UndecidedColumnCopiesItsStatistics) {
    FormatSpecUnknown seen(nullptr);
    // The repeated 4 separates the two counters: four values seen, three distinct texts.
    for (const char* v : {"4", "9", "4", "2"}) {
        seen.add(v);
    }
    std::unique_ptr<FormatSpec> copy(seen.copy());
    auto* twin = static_cast<FormatSpecUnknown*>(copy.get());
    EXPECT_EQ(twin->min, 2.0f);
    EXPECT_EQ(twin->max, 9.0f);
    EXPECT_EQ(twin->num, 3);
    EXPECT_EQ(twin->nseen, 4);
    ASSERT_NE(twin->table, nullptr);
    EXPECT_NE(twin->table, seen.table);
    EXPECT_EQ(twin->table->length(), 3);
}

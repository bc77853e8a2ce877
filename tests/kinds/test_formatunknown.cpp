/*
 * Exercises the kind of column whose format is not known: it gathers statistics of the texts it is
 * given, saves them on an "unknown:" line and converts nothing. Most tests feed texts through
 * gathered() and then look at the public fields, the table or the line from saved(). Saving and
 * init() both warn, so a test either captures the warnings or holds a Quiet object. Reading a line
 * takes the name alone, which is why a saved and reread column is unset again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formatkind_helpers.h"
#include "table.h"
#include "formatunknown.h"

using kindtest::Line;
using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

namespace {

// The order of the values matters to callers: the first one that counts sets both ends of the
// range, and later ones can only widen it.
std::unique_ptr<FormatSpecUnknown> gathered(const std::vector<std::string>& values) {
    auto spec = std::make_unique<FormatSpecUnknown>(nullptr);
    for (const std::string& v : values) {
        spec->add(v.c_str());
    }
    return spec;
}

// Moves the table's own cursor, so reset() has to come first or the walk would start wherever the
// last one stopped. The table must not be null, so the column needs at least one counted value.
std::vector<std::string> texts_of(IndexTable* table) {
    std::vector<std::string> texts;
    table->reset();
    while (const char* t = table->next()) {
        texts.push_back(t);
    }
    return texts;
}

}  // namespace

// All four texts mean a missing value, so the column stays unset and no table is made; the saved
// line then has the keyword without any fields.
TEST(FormatSpecUnknown, MissingValuesAreNotCounted) {
    auto spec = gathered({"", "?", "*", "-"});
    EXPECT_EQ(spec->unset, 1);
    EXPECT_EQ(spec->table, nullptr);
    std::string line;
    EXPECT_EQ(warnings_of([&] { line = saved(*spec); }), "Unknown format type saved\n");
    EXPECT_EQ(line, "unknown:\n");
}

TEST(FormatSpecUnknown, GathersStatisticsOfTexts) {
    struct Case {
        std::vector<std::string> values;
        int nseen;
        int num;
        float min;
        float max;
    };
    // Distinct values are counted by text and the range by number. In the first case "3" and "03"
    // are two texts with one value, giving num 2 but a range of 3 to 3. In the second, six values
    // less two missing ones leave nseen 4, and the repeated "5" leaves num 3.
    const std::vector<Case> cases = {
        {{"3", "3", "03"}, 3, 2, 3, 3},
        {{"5", "", "2", "?", "9", "5"}, 4, 3, 2, 9},
        {{"0.5", "1", "0"}, 3, 3, 0, 1},
        {{"4", ".", "6", "."}, 4, 3, 4, 6},  // an unreadable number widens nothing
    };
    for (const Case& c : cases) {
        auto spec = gathered(c.values);
        SCOPED_TRACE(c.values.front());
        EXPECT_EQ(spec->unset, 0);
        EXPECT_EQ(spec->nseen, c.nseen);
        EXPECT_EQ(spec->num, c.num);
        EXPECT_EQ(spec->min, c.min);
        EXPECT_EQ(spec->max, c.max);
    }
}

TEST(FormatSpecUnknown, CountOfValuesStopsAtTheLargestInt) {
    auto spec = gathered({"1", "2"});
    // The counter is put next to its limit by hand: adding "3" brings it to INT_MAX and adding "4"
    // must leave it there instead of overflowing. The distinct count is separate and still goes
    // from 2 to 4.
    spec->nseen = INT_MAX - 1;
    spec->add("3");
    spec->add("4");
    EXPECT_EQ(spec->nseen, INT_MAX);
    EXPECT_EQ(spec->num, 4);
}

TEST(FormatSpecUnknown, UnreadableFirstValueStaysInBothEnds) {
    // The "." counts as a value but reads as NaN, and being first it becomes both min and max.
    // Every comparison with NaN is false, so 4, 5 and 6 move neither end, though they are still
    // counted.
    auto spec = gathered({".", "4", "5", "6"});
    EXPECT_TRUE(std::isnan(spec->min));
    EXPECT_TRUE(std::isnan(spec->max));
    EXPECT_EQ(spec->nseen, 4);
    EXPECT_EQ(spec->num, 4);
}

TEST(FormatSpecUnknown, TableHoldsEachTextOnceInByteOrder) {
    auto spec = gathered({"9", "10", "2", "10", "010"});
    // Byte order compares character by character, so "10" comes before "2" and "010" before both.
    // get() counts places from 0, which makes "2", third in the list, number 2.
    EXPECT_EQ(texts_of(spec->table), (std::vector<std::string>{"010", "10", "2", "9"}));
    EXPECT_EQ(spec->table->get("2"), 2);
}

TEST(FormatSpecUnknown, SaveWritesRangeAndDistinctCount) {
    std::vector<std::string> values = {"0", "19"};
    // 0 and 19 with 1 to 13 make 15 distinct texts; the second "7" below must not raise that to
    // 16.
    for (int v = 1; v <= 13; v++) {
        values.push_back(std::to_string(v));
    }
    values.push_back("7");
    kindtest::Quiet quiet;
    EXPECT_EQ(saved(*gathered(values)), "unknown:\t0\t19\t15\n");
    // The ends are written with six significant digits, so a saved range can be rounded: 1000001
    // comes out as 1e+06.
    EXPECT_EQ(saved(*gathered({"0.1234567", "1000001"})), "unknown:\t0.123457\t1e+06\t2\n");
    auto named = gathered({"1"});
    named->setname("Age");
    EXPECT_EQ(saved(*named), "\"Age\"\tunknown:\t1\t1\t1\n");
}

TEST(FormatSpecUnknown, InitReadsOnlyTheNameAndWarns) {
    struct Case {
        const char* line;
        const char* name;
        const char* warning;
    };
    // The warning quotes the keyword, or the name when no keyword follows it. Even "unknown:"
    // itself warns, and the fields behind a keyword are left unread, so 0, 19 and 15 do not make
    // the column set.
    const std::vector<Case> cases = {
        {"unknown:\t0\t19\t15", nullptr, "Unknown format type: unknown:\n"},
        {"\"Age\"", "Age", "Unknown format type: Age\n"},
        {"\"Age\"\tfoo:\tx\ty", "Age", "Unknown format type: foo:\n"},
        {"weird", nullptr, "Unknown format type: weird\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FormatSpecUnknown* spec = nullptr;
        EXPECT_EQ(warnings_of([&] { spec = read_line<FormatSpecUnknown>(c.line); }), c.warning);
        EXPECT_EQ(spec->unset, 1);
        EXPECT_EQ(spec->table, nullptr);
        // A null name is turned into "(none)" first, since a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(spec->name ? std::string(spec->name) : "(none)", c.name ? c.name : "(none)");
        delete spec;
    }
}

TEST(FormatSpecUnknown, InitOnANamedSpecReplacesTheName) {
    FormatSpecUnknown spec("old");
    Line line("\"new\"\tfoo:");
    kindtest::Quiet quiet;
    spec.init(line.get());
    EXPECT_STREQ(spec.name, "new");
}

TEST(FormatSpecUnknown, QuietSwitchSilencesWarnings) {
    kindtest::Quiet quiet;
    FormatSpecUnknown* spec = nullptr;
    // Reading and saving would each give a warning here, so both run inside the capture.
    EXPECT_EQ(warnings_of([&] {
                  spec = read_line<FormatSpecUnknown>("unknown:");
                  saved(*spec);
              }),
              "");
    delete spec;
}

TEST(FormatSpecUnknown, SavedLinesReadBackUnset) {
    struct Case {
        std::vector<std::string> values;
        const char* name;
        const char* read_back;
    };
    const std::vector<Case> cases = {
        {{}, nullptr, "unknown:\n"},
        {{"3", "8"}, nullptr, "unknown:\n"},
        {{"3", "8"}, "n", "\"n\"\tunknown:\n"},
    };
    kindtest::Quiet quiet;
    for (const Case& c : cases) {
        auto spec = gathered(c.values);
        spec->setname(c.name);
        std::string line = saved(*spec);
        // saved() ends its line with a newline, which is cut off before the line is read back.
        // From 3 and 8 the line carries a range and a count, yet the column read from it is unset
        // and saves without them.
        std::unique_ptr<FormatSpecUnknown> back(
            read_line<FormatSpecUnknown>(line.substr(0, line.size() - 1)));
        EXPECT_EQ(back->unset, 1) << line;
        EXPECT_EQ(back->table, nullptr);
        EXPECT_EQ(saved(*back), c.read_back);
    }
}

TEST(FormatSpecUnknown, ConvertsNothing) {
    FormatSpecUnknown spec(nullptr);
    std::string warnings = warnings_of([&] {
        for (const char* text : {"5", "0.5", "abc", ""}) {
            // The cell for no value is -1 in the integer member, and a readable number such as "5"
            // gets it just as "abc" does, without a warning.
            EXPECT_EQ(spec.interpret(text).i, -1) << text;
        }
    });
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(spec.type(), FORMATSPEC_UNKNOWN);
    EXPECT_STREQ(spec.represent(intfloat(0)), "?");
    EXPECT_EQ(spec.get_discr(0), -1);
    EXPECT_EQ(spec.get_symbol(0), nullptr);
    EXPECT_EQ(spec.getnum(), -1);
}

TEST(FormatSpecUnknown, CopyOfUnsetColumnHasNoTable) {
    FormatSpecUnknown spec("col");
    std::unique_ptr<FormatSpec> dup(spec.copy());
    auto* copy = static_cast<FormatSpecUnknown*>(dup.get());
    EXPECT_EQ(copy->type(), FORMATSPEC_UNKNOWN);
    EXPECT_EQ(copy->unset, 1);
    EXPECT_EQ(copy->table, nullptr);
    EXPECT_STREQ(copy->name, "col");
    // The texts are equal but the pointers must differ: the copy keeps its name in storage of its
    // own.
    EXPECT_NE(copy->name, spec.name);
}

TEST(FormatSpecUnknown, CopyOfSetColumnHasItsOwnTable) {
    auto spec = gathered({"7", "2", "7", "11"});
    std::unique_ptr<FormatSpec> dup(spec->copy());
    auto* copy = static_cast<FormatSpecUnknown*>(dup.get());
    EXPECT_EQ(copy->unset, 0);
    EXPECT_EQ(copy->min, 2);
    EXPECT_EQ(copy->max, 11);
    EXPECT_EQ(copy->num, 3);
    EXPECT_EQ(copy->nseen, 4);
    // A shared table would make the comparisons below pass trivially, so the test stops here if
    // the pointers are equal.
    ASSERT_NE(copy->table, spec->table);
    EXPECT_EQ(texts_of(copy->table), texts_of(spec->table));
    for (const char* text : {"11", "2", "7"}) {
        EXPECT_EQ(copy->table->get(text), spec->table->get(text)) << text;
    }
    // Growing the copy must not reach the original, where "0" is still absent (-1) and the
    // distinct count is still 3.
    copy->add("0");
    EXPECT_EQ(spec->table->get("0"), -1);
    EXPECT_EQ(spec->num, 3);
}

/*
 * Checks which date and time texts are recognised, and with which form, when the more forms
 * setting is off and when it is on. The first tests compare single texts through check_datetime
 * and check_datetime_forms, from a fixed table and from random texts, reducing each answer to a
 * Found value. Others check the explicit choice of forms, the mask and the validation of the forms
 * found. The last ones feed values one by one to a FormatSpecDatetime column, then compare its
 * warnings and its saved line. Most tests build a SettingsScope before calling the code under
 * test, because the recognition depends on that setting.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formattime.h"
#include "formatkind_helpers.h"
#include "settings_scope.h"

namespace {

// What check_datetime finds in a text under the mask 27: the bits and the form,
// or bits 0 when the text is not recognised.
struct Found {
    // In the expected values below, 1 goes with a time, 2 with a date and 3 with both. 8 goes with
    // the bare number 1600000000, which has an empty form.
    int bits;
    std::string form;
    bool operator==(const Found& o) const { return bits == o.bits && form == o.form; }
};

// GoogleTest uses this operator to print both sides of a failed comparison, so a mismatch reads as
// 3 "%Y-%m-%d %H:%M".
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.bits << " \"" << f.form << "\"";
}

Found recognise(const char* text) {
    int bits = 0;
    const char* spec = nullptr;
    const int all = DATETIME_TIME | DATETIME_DATE | DATETIME_SECONDS | DATETIME_MILLISEC;
    if (!check_datetime(text, all, bits, spec)) {
        return {0, ""};
    }
    // A recognised text can come without a form, so a null spec becomes an empty string. The
    // characters are copied into the std::string before the array is freed.
    Found found{bits, spec ? spec : ""};
    // The form arrives as an array that the caller must release with delete[].
    delete[] spec;
    return found;
}

// The expected results for one text: plain with the setting at 0, more with it at 1.
struct FormCase {
    const char* text;
    Found plain;
    Found more;
};

const Found none{0, ""};

TEST(MoreForms, RecognitionWithAndWithout) {
    // The rows also pin choices that are easy to upset. 01/02/2014 stays month first even with the
    // more forms, while 01.02.2014 is read day first. 14-11-14 keeps its year first reading, but
    // 14-11-2014 becomes day first. A fraction such as .250 is accepted without leaving a mark in
    // the form, yet the same text with a Z after it is refused.
    const FormCase cases[] = {
        // ISO 8601 date-times with a T
        {"2010-01-01T01:00:00", none, {3, "%Y-%m-%dT%H:%M:%S"}},
        {"2010-01-01T01:00", none, {3, "%Y-%m-%dT%H:%M"}},
        {"2010-01-01T01:00:00Z", none, {3, "%Y-%m-%dT%H:%M:%SZ"}},
        {"2010-01-01T01:00Z", none, {3, "%Y-%m-%dT%H:%MZ"}},
        {"2010-01-01T01:00:00+01:00", none, {3, "%Y-%m-%dT%H:%M:%S+01:00"}},
        {"2010-01-01T23:59-05:30", none, {3, "%Y-%m-%dT%H:%M-05:30"}},
        {"2010-01-01T01:00:00+0100", none, {3, "%Y-%m-%dT%H:%M:%S+0100"}},
        {"2010-01-01T01:00:00.250", none, {3, "%Y-%m-%dT%H:%M:%S"}},
        // near misses
        {"2010-01-01T", none, none},
        {"2010-01-01t01:00", none, none},
        {"2010-01-01 T01:00", none, none},
        {"2010-01-01T01:00:00.250Z", none, none},
        {"2010-01-01T01:00:00+1", none, none},
        {"2010-01-01T01:00:00+01:00:00", none, none},
        {"2010-01-01T01:00:00 Z", none, none},
        {"2010-01-01TZ", none, none},
        {"2010-01-01T25:00", none, none},
        {"10:30Z", none, none},
        {"10-01-01T01:00", none, none},
        // year first with slashes, with and without a time
        {"2015/01/01", none, {2, "%Y/%m/%d"}},
        {"2015/01/01 01:00:00", none, {3, "%Y/%m/%d %H:%M:%S"}},
        {"2015/01/01 01:00", none, {3, "%Y/%m/%d %H:%M"}},
        {"01:00 2015/01/01", none, {3, "%H:%M %Y/%m/%d"}},
        {"2015/13/01", none, none},
        {"2015/01", none, none},
        // day first
        {"14/11/2014", none, {2, "%d/%m/%Y"}},
        {"14/11/14", none, {2, "%d/%m/%y"}},
        {"14/11/2014 10:30", none, {3, "%d/%m/%Y %H:%M"}},
        {"14.11.2014", none, {2, "%d.%m.%Y"}},
        {"14.11.14", none, {2, "%d.%m.%y"}},
        {"01.02.2014", none, {2, "%d.%m.%Y"}},
        {"14-11-2014", none, {2, "%d-%m-%Y"}},
        {"32/11/2014", none, none},
        {"14/13/2014", none, none},
        {"14.11", none, none},
        {"14-11", none, none},
        // what the built-in forms find stays as it is
        {"01/02/2014", {2, "%m/%d/%Y"}, {2, "%m/%d/%Y"}},
        {"12/31/14", {2, "%m/%d/%y"}, {2, "%m/%d/%y"}},
        {"14-11-14", {2, "%y-%m-%d"}, {2, "%y-%m-%d"}},
        {"2020-01-05", {2, "%Y-%m-%d"}, {2, "%Y-%m-%d"}},
        {"2020-01-05 10:30", {3, "%Y-%m-%d %H:%M"}, {3, "%Y-%m-%d %H:%M"}},
        {"05/01 2020", {2, "%d/%m %Y"}, {2, "%d/%m %Y"}},
        {"10:30", {1, "%H:%M"}, {1, "%H:%M"}},
        {"1600000000", {8, ""}, {8, ""}},
        {"abc", none, none},
    };
    // The whole table runs twice, first with the setting at 0 and then at 1. The scope sits inside
    // the loop, so each pass builds its own from settings already filled in.
    for (int more = 0; more <= 1; more++) {
        InferSettings settings;
        settings.more_forms = more;
        SettingsScope scope(settings);
        for (const FormCase& c : cases) {
            EXPECT_EQ(recognise(c.text), more ? c.more : c.plain)
                << c.text << (more ? " with" : " without") << " the more forms";
        }
    }
}

// Random texts made of the pieces of dates and times: whatever the built-in
// forms recognise, they recognise the same with the more forms after them.
TEST(MoreForms, BuiltInResultsNeverChange) {
    // Numbers and what stands between them, taken in turn.
    const std::vector<std::string> numbers = {"2014", "14", "01", "12", "31", "1",
                                              "00", "10:30", "2010-01-01", "Jan"};
    const std::vector<std::string> between = {"-", "/", ".", ":", " ", "T", "Z", "+",
                                              "", "AM", "+01:00", "("};
    // The fixed seed makes a failure repeatable on the same build. How a distribution maps the
    // generator's output is left to the standard library, so the texts can differ between
    // platforms, and the counts at the end are checked only against low bounds.
    std::mt19937 random(20261222);
    // The upper bound of this distribution is inclusive, hence the minus one to stay inside the
    // vector.
    std::uniform_int_distribution<size_t> number(0, numbers.size() - 1);
    std::uniform_int_distribution<size_t> gap(0, between.size() - 1);
    std::uniform_int_distribution<int> count(1, 4);
    // Counters that keep the test from passing emptily, as it would if hardly a text were
    // recognised.
    int recognised = 0;
    int added = 0;
    for (int n = 0; n < 40000; n++) {
        std::string text = numbers[number(random)];
        // A draw of 1 leaves a single number, and a draw of 4 appends three more. With 3 the text
        // can be 14, then /12, then /2014, giving 14/12/2014.
        for (int k = count(random); k > 1; k--) {
            text += between[gap(random)] + numbers[number(random)];
        }
        // About one text in four ends with a separator, which yields cases like 10:30Z or 2014-.
        if (count(random) == 1) {
            text += between[gap(random)];
        }
        int bits = 0;
        const char* spec = nullptr;
        Found plain = none;
        // The last argument picks the forms: 0 for the built-in ones alone, 1 to add the more
        // forms.
        if (check_datetime_forms(text.c_str(), 27, bits, spec, 0)) {
            plain = {bits, spec ? spec : ""};
            delete[] spec;
            recognised++;
        }
        // The pointer may have just been freed. Clearing it keeps a result without a form from
        // being read, and freed again, through the old address.
        spec = nullptr;
        Found more = none;
        if (check_datetime_forms(text.c_str(), 27, bits, spec, 1)) {
            more = {bits, spec ? spec : ""};
            delete[] spec;
        }
        // The comparison goes one way: a text the built-in forms know must give equal bits and
        // form, while one found only by the more forms is counted as added.
        if (plain.bits != 0) {
            ASSERT_EQ(more, plain) << "\"" << text << "\"";
        } else if (more.bits != 0) {
            added++;
        }
    }
    // The texts reached both kinds of result.
    EXPECT_GT(recognised, 1000);
    EXPECT_GT(added, 20);
}

// The explicit parameter chooses the forms whatever the setting says.
TEST(MoreForms, ExplicitChoiceOfTheForms) {
    SettingsScope scope;
    set_datetime_more_forms(1);
    int bits = 0;
    const char* spec = nullptr;
    // The setting is 1 here and the argument 0 still wins. Further down the setting is 0 and the
    // argument 1 wins.
    EXPECT_EQ(check_datetime_forms("14/11/2014", DATETIME_DATE, bits, spec, 0), 0);
    ASSERT_EQ(check_datetime_forms("14/11/2014", DATETIME_DATE, bits, spec, 1), 1);
    EXPECT_STREQ(spec, "%d/%m/%Y");
    delete[] spec;
    set_datetime_more_forms(0);
    spec = nullptr;
    ASSERT_EQ(check_datetime_forms("2010-01-01T01:00", 3, bits, spec, 1), 1);
    EXPECT_STREQ(spec, "%Y-%m-%dT%H:%M");
    delete[] spec;
    // The calls with an explicit 1 have left the setting itself at 0.
    EXPECT_EQ(get_datetime_more_forms(), 0);
}

// A masked kind does not take a form of another kind.
TEST(MoreForms, MaskStillHolds) {
    InferSettings settings;
    settings.more_forms = 1;
    SettingsScope scope(settings);
    int bits = 0;
    const char* spec = nullptr;
    // The text holds a date and a time, so a mask of date alone refuses it whole instead of
    // accepting its date part.
    EXPECT_EQ(check_datetime("2010-01-01T01:00", DATETIME_DATE, bits, spec), 0);
    EXPECT_EQ(check_datetime("14/11/2014", DATETIME_TIME, bits, spec), 0);
    // Both refusals leave spec null, so there is nothing to free.
    EXPECT_EQ(spec, nullptr);
}

// Every form found validates as a form written by hand, of the same kind, and
// its text fits it: a format file that writes it reads back.
TEST(MoreForms, FoundFormsValidate) {
    InferSettings settings;
    settings.more_forms = 1;
    SettingsScope scope(settings);
    for (const char* text : {"2010-01-01T01:00:00", "2010-01-01T01:00Z", "2010-01-01T01:00-05:30",
                             "2015/01/01 01:00", "14/11/14", "14.11.2014", "14-11-2014"}) {
        Found found = recognise(text);
        int bits = 0;
        ASSERT_EQ(validate_datetime_format(found.form.c_str(), bits), 1) << text;
        // Only the time and date bits are compared, since validation may report further bits.
        EXPECT_EQ(bits & 3, found.bits) << text;
        EXPECT_EQ(check_formated_datetime(text, found.bits, found.form.c_str()), 1) << text;
    }
}

// A column settling its form on an ambiguous first value keeps the reading all
// its values fit.
struct ColumnCase {
    // The label shown by SCOPED_TRACE when a case fails.
    const char* what;
    std::vector<const char*> values;
    std::string saved;
    std::string warnings;
};

TEST(MoreForms, ColumnKeepsTheReadingAllValuesFit) {
    // In the first case 01/02/2014 starts out month first. 14/11/2014 has no month 14, so the
    // column turns to day first, and the saved line gives the form, the lowest and the highest
    // value. A value that fits neither reading, like 31/31/2014, is warned about and neither
    // settles the choice nor widens the range. An offset is literal text in the form, so +02:00
    // does not fit a form ending in +01:00.
    const ColumnCase cases[] = {
        {"a first number above 12 later", {"01/02/2014", "03/04/2014", "14/11/2014"},
         "date:\t%d/%m/%Y\t01/02/2014\t14/11/2014\n", ""},
        {"a second number above 12 later", {"01/02/2014", "12/31/2014", "03/04/2014"},
         "date:\t01/02/2014\t12/31/2014\n", ""},
        {"never told apart: month first", {"01/02/2014", "03/04/2014"},
         "date:\t01/02/2014\t03/04/2014\n", ""},
        {"fits neither", {"01/02/2014", "31/31/2014", "13/02/2014"},
         "date:\t%d/%m/%Y\t01/02/2014\t13/02/2014\n", "Bad date value: 31/31/2014\n"},
        {"after the choice the other reading is bad", {"02/01/2014", "13/01/2014", "01/13/2014"},
         "date:\t%d/%m/%Y\t02/01/2014\t13/01/2014\n", "Bad date value: 01/13/2014\n"},
        {"with a time", {"01/02/2014 10:30", "14/11/2014 08:00"},
         "datetime:\t%d/%m/%Y %H:%M\t01/02/2014 10:30\t14/11/2014 08:00\n", ""},
        {"two-digit years", {"05/06/14", "25/06/14"}, "date:\t%d/%m/%y\t05/06/14\t25/06/14\n", ""},
        {"day first from the start", {"14/11/2014", "01/02/2014"},
         "date:\t%d/%m/%Y\t01/02/2014\t14/11/2014\n", ""},
        {"a year first form is written", {"2015/01/01", "2015/03/01"},
         "date:\t%Y/%m/%d\t2015/01/01\t2015/03/01\n", ""},
        {"a zone is kept", {"2010-01-01T01:00:00+01:00", "2010-01-01T02:00:00+02:00"},
         "datetime:\t%Y-%m-%dT%H:%M:%S+01:00\t2010-01-01T01:00:00+01:00\t2010-01-01T01:00:00+01:00\n",
         "Bad datetime value: 2010-01-01T02:00:00+02:00\n"},
        {"a built-in form is not written", {"2020-01-05", "2020-01-07"},
         "date:\t2020-01-05\t2020-01-07\n", ""},
    };
    InferSettings settings;
    settings.more_forms = 1;
    SettingsScope scope(settings);
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.what);
        int bits = 0;
        const char* spec = nullptr;
        // The first value alone supplies the kind and the starting form, and it is added again
        // below as an ordinary value.
        ASSERT_EQ(check_datetime(c.values[0], 27, bits, spec), 1);
        FormatSpecDatetime column(nullptr);
        column.dtformbits = bits;
        // The array is handed to the column, so unlike in recognise it is not deleted here.
        column.dtformspec = spec;
        std::string warnings = kindtest::warnings_of([&] {
            for (const char* value : c.values) {
                column.add(value);
            }
        });
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(kindtest::saved(column), c.saved);
        // Copied after the choice is settled, the twin must carry the form and the range along.
        std::unique_ptr<FormatSpec> twin(column.copy());
        EXPECT_EQ(kindtest::saved(*twin), c.saved) << "the copy";
    }
}

// The choice is still open in a copy, and settles there on its own.
TEST(MoreForms, CopyKeepsAnOpenChoice) {
    InferSettings settings;
    settings.more_forms = 1;
    SettingsScope scope(settings);
    FormatSpecDatetime column(nullptr);
    column.dtformbits = DATETIME_DATE;
    column.add("01/02/2014");
    std::unique_ptr<FormatSpec> twin(column.copy());
    // The twin settles day first before the original settles month first. If the two shared their
    // state, one of the saved lines below would come out wrong.
    twin->add("14/11/2014");
    column.add("12/31/2014");
    EXPECT_EQ(kindtest::saved(*twin), "date:\t%d/%m/%Y\t01/02/2014\t14/11/2014\n");
    EXPECT_EQ(kindtest::saved(column), "date:\t01/02/2014\t12/31/2014\n");
}

// Without the setting the column settles on the first reading, as always.
TEST(MoreForms, WithoutTheSettingTheFirstReadingStays) {
    SettingsScope scope;
    FormatSpecDatetime column(nullptr);
    column.dtformbits = DATETIME_DATE;
    std::string warnings = kindtest::warnings_of([&] {
        column.add("01/02/2014");
        // Read month first this would be month 14, so it is refused with a warning and the range
        // stays at the single first value.
        column.add("14/11/2014");
    });
    EXPECT_EQ(warnings, "Bad date value: 14/11/2014\n");
    EXPECT_EQ(kindtest::saved(column), "date:\t01/02/2014\t01/02/2014\n");
}

}  // namespace

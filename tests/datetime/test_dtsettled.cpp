/*
 * Checks SettledForm, which is built once from format bits and a form text, against datetime_cell,
 * the general parse whose cells it has to reproduce. laid_out_cell works on a text's bytes and
 * gives kNotLaidOut where the text departs from the layout; cell must still return the general
 * parse's value there, and kStale when it is called with other bits or another form text. Random
 * texts from seeded generators cover the breadth and tables pin exact cells. The column tests then
 * go through FormatSpecDatetime::interpret, whose form may change between two values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datetime_texts.h"
#include "dtcalendar.h"
#include "dtparse.h"
#include "dtsettled.h"
#include "formattime.h"
#include "moreforms.h"
#include "settings_scope.h"

namespace {

using dttest::ExactText;
using dttest::Form;
using dttest::settled_forms;
using dttest::text_along;

// Warnings of bad values silenced for one test.
class Quiet {
  public:
    // The old value comes back in the destructor, so it is also restored when a failing ASSERT
    // returns from the test early.
    Quiet() : old_(global_format_quiet) { global_format_quiet = 1; }
    ~Quiet() { global_format_quiet = old_; }
    // A copy would restore the old value a second time, perhaps over a setting made in between.
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    int old_;
};

TEST(SettledForm, CellsAreTheGeneralParseCellsForEveryForm) {
    // The fixed seed gives the same number sequence on each run, so a failing text turns up again.
    std::mt19937 rng(29);
    for (const Form& form : settled_forms()) {
        SCOPED_TRACE("\"" + form.spec + "\" bits " + std::to_string(form.bits));
        const char* spec = form.spec.c_str();
        SettledForm settled(form.bits, spec);
        int laid_out = 0;
        // With 8000 texts for each form, the check after the loop asks for more than 1000 read on
        // the bytes. Without that floor a reader that refused everything would pass, since the
        // comparison of direct with want is skipped for refused texts.
        const int count = 8000;
        for (int k = 0; k < count; k++) {
            std::string text = text_along(form.spec, rng);
            ExactText exact(text);
            SCOPED_TRACE("\"" + text + "\"");
            int want = datetime_cell(exact.get(), form.bits, spec);
            // cell gets the bits and the form it was built with, so it may not answer kStale here,
            // and its result has to match whether the bytes or the general parse supplied it.
            ASSERT_EQ(settled.cell(exact.get(), form.bits, spec), want);
            int direct = settled.laid_out_cell(exact.get());
            // Told the length, the reader reads the same bytes.
            ASSERT_EQ(settled.laid_out_cell(exact.get(), text.size()), direct);
            if (direct != SettledForm::kNotLaidOut) {
                ASSERT_EQ(direct, want);
                laid_out++;
            }
        }
        // The forms with a reader read many texts along them on their bytes.
        EXPECT_TRUE(!settled.has_reader() || laid_out > count / 8) << laid_out;
    }
}

// The readers cover what recognition settles on in common data; everything
// else, whatever its bits, goes to the general parse.
TEST(SettledForm, CommonFormsHaveReaders) {
    // The same date form appears with and without DATETIME_EXPLICIT: that bit must not cost a form
    // its reader.
    const Form with[] = {
        {"%Y-%m-%d", DATETIME_DATE},
        {"%Y-%m-%d", DATETIME_DATE | DATETIME_EXPLICIT},
        {"%d/%m/%Y", DATETIME_DATE},
        {"%H:%M:%S", DATETIME_TIME},
        {"%H:%M", DATETIME_TIME},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS},
        {"%Y-%m-%dT%H:%M:%S", DATETIME_CLOCK_FORMS},
        {"%d.%m.%Y %H:%M:%S", DATETIME_CLOCK_FORMS},
        {"%y-%m-%d", DATETIME_DATE},
        {"%m/%d/%y %H:%M", DATETIME_CLOCK_FORMS},
    };
    // A reader depends on bits and form together. "%Y-%m-%d" has one as a date but not under
    // DATETIME_TIME, and "%H:%M" loses its own under DATETIME_CLOCK_FORMS. Names of months, the
    // twelve-hour clock and a time written before the date go to the general parse.
    const Form without[] = {
        {"%I:%M %p", DATETIME_TIME},
        {"%b %d %Y", DATETIME_DATE},
        {"%Y-%m-%d", DATETIME_TIME},
        {"%H:%M", DATETIME_CLOCK_FORMS},
        {"%Y-%m-%d", DATETIME_DATE | DATETIME_SECONDS},
        {"%H:%M:%S %Y-%m-%d", DATETIME_CLOCK_FORMS},
    };
    for (const Form& form : with) {
        EXPECT_TRUE(SettledForm(form.bits, form.spec.c_str()).has_reader()) << form.spec;
    }
    for (const Form& form : without) {
        EXPECT_FALSE(SettledForm(form.bits, form.spec.c_str()).has_reader()) << form.spec;
    }
    // Number kinds carry no form text, so the constructor has to accept a null spec.
    EXPECT_FALSE(SettledForm(DATETIME_SECONDS, nullptr).has_reader());
}

TEST(SettledForm, ReadsCellsOnTheBytes) {
    struct Case {
        const char* spec;
        int bits;
        const char* text;
        int cell;
    };
    // Dates count days from 1970-01-01, times count seconds from midnight, and the two together
    // count seconds from 1970. For example 22:28:17 is 22 * 3600 + 28 * 60 + 17 = 80897, and
    // 2000-05-30 14:31 is 11107 * 86400 + 52260 = 959697060. The value -1 marks a text that
    // follows the layout but names no date or time in the range 1970 to 2037.
    const Case cases[] = {
        {"%Y-%m-%d", DATETIME_DATE, "1970-01-01", 0},
        {"%Y-%m-%d", DATETIME_DATE, "2024-02-29", 19782},
        {"%Y-%m-%d", DATETIME_DATE, "2000-02-29", 11016},
        {"%Y-%m-%d", DATETIME_DATE, "1972-02-29", 789},
        {"%Y-%m-%d", DATETIME_DATE, "2023-02-29", -1},
        {"%Y-%m-%d", DATETIME_DATE, "2024-04-31", -1},
        {"%Y-%m-%d", DATETIME_DATE, "2024-00-10", -1},
        {"%Y-%m-%d", DATETIME_DATE, "2024-13-01", -1},
        {"%Y-%m-%d", DATETIME_DATE, "2037-12-31", 24836},
        {"%Y-%m-%d", DATETIME_DATE, "2038-01-01", -1},
        {"%Y-%m-%d", DATETIME_DATE, "1969-12-31", -1},
        // The parse ignores what follows the form.
        {"%Y-%m-%d", DATETIME_DATE, "2024-12-31xyz", 20088},
        {"%H:%M:%S", DATETIME_TIME, "22:28:17", 80897},
        {"%H:%M:%S", DATETIME_TIME, "23:59:60", -1},
        {"%H:%M:%S", DATETIME_TIME, "24:00:00", -1},
        {"%H:%M", DATETIME_TIME, "00:00", 0},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2000-05-30 14:31", 959697060},
        {"%Y-%m-%dT%H:%M:%S", DATETIME_CLOCK_FORMS, "2037-12-31T23:59:59", 2145916799},
        {"%d/%m/%Y", DATETIME_DATE, "29/02/2024", 19782},
        {"%m/%d/%Y", DATETIME_DATE, "02/29/2024", 19782},
        // Two-digit years from 69 on are the 1900s'.
        {"%m/%d/%y", DATETIME_DATE, "02/29/24", 19782},
        {"%m/%d/%y", DATETIME_DATE, "02/29/00", 11016},
        {"%m/%d/%y", DATETIME_DATE, "01/01/70", 0},
        {"%m/%d/%y", DATETIME_DATE, "12/31/69", -1},
        {"%m/%d/%y", DATETIME_DATE, "12/31/37", 24836},
        {"%m/%d/%y", DATETIME_DATE, "01/01/38", -1},
        {"%y-%m-%d", DATETIME_DATE, "72-02-29", 789},
        // Leap days of the date and time forms, and days, months and hours
        // just past their ends.
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "1970-01-01 00:00", 0},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-02-29 23:59", 1709251140},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2023-02-29 12:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2100-02-28 12:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-06-31 12:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-00-01 12:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-01-00 12:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-01-01 24:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-01-01 29:00", -1},
        {"%Y-%m-%d %H:%M", DATETIME_CLOCK_FORMS, "2024-01-01 12:00:59", 1704110400},
        {"%H:%M:%S", DATETIME_TIME, "23:59:59", 86399},
        {"%H:%M:%S", DATETIME_TIME, "00:00:61", -1},
        {"%H:%M:%S", DATETIME_TIME, "12:00:00 PM", 43200},
        {"%H:%M", DATETIME_TIME, "23:59", 86340},
        {"%d.%m.%Y", DATETIME_DATE, "29.02.2000", 11016},
        {"%d.%m.%Y", DATETIME_DATE, "31.04.2000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " " + c.text);
        SettledForm settled(c.bits, c.spec);
        // Without a reader laid_out_cell has no cell to give, so the comparisons below would say
        // nothing about the bytes.
        ASSERT_TRUE(settled.has_reader());
        ExactText text(c.text);
        EXPECT_EQ(settled.laid_out_cell(text.get()), c.cell);
        EXPECT_EQ(settled.laid_out_cell(text.get(), strlen(c.text)), c.cell);
        // The general parse is held to the same table, so an error shared by both ways of reading
        // shows up too.
        EXPECT_EQ(datetime_cell(text.get(), c.bits, c.spec), c.cell);
    }
}

// Texts that are not laid out along the form are the general parse's, even
// where it finds a cell in them.
TEST(SettledForm, LeavesOtherLayoutsToTheGeneralParse) {
    // Each text breaks the layout differently: a one-digit field, a leading blank, a short year, a
    // wrong separator, an early end. In "2024-04-45" the 4 cannot begin a two-digit day, which
    // makes it a matter of layout, whereas "2024-04-31" in the table above keeps the layout and
    // gives -1.
    const char* const texts[] = {"2024-4-14",  " 2024-04-14", "2024-04-1", "24-04-14",
                                 "2024-04-45", "2024/04/14",  "",          "2024"};
    SettledForm settled(DATETIME_DATE, "%Y-%m-%d");
    for (const char* text : texts) {
        ExactText exact(text);
        EXPECT_EQ(settled.laid_out_cell(exact.get()), SettledForm::kNotLaidOut) << text;
        EXPECT_EQ(settled.cell(exact.get(), DATETIME_DATE, "%Y-%m-%d"),
                  datetime_cell(exact.get(), DATETIME_DATE, "%Y-%m-%d"))
            << text;
    }
    // Past a field of the form read short, the general parse reads on.
    EXPECT_EQ(settled.cell("2024-4-14", DATETIME_DATE, "%Y-%m-%d"), 19827);
}

// Told a text's length, a reader reads no byte past it, and a text shorter
// than the layout, or with a NUL inside it, follows the layout nowhere: every
// cut of a laid-out text, for every form with a reader, with and without
// junk after it, reads as the text up to its NUL does.
TEST(SettledForm, SizedReadsStopAtTheLength) {
    const std::string nul(1, '\0');
    std::mt19937 rng(37);
    for (const Form& form : settled_forms()) {
        SettledForm settled(form.bits, form.spec.c_str());
        if (!settled.has_reader()) {
            // Without a reader the sized call must refuse even a text that looks like a plain
            // date.
            EXPECT_EQ(settled.laid_out_cell("2024-04-14", 10), SettledForm::kNotLaidOut);
            continue;
        }
        SCOPED_TRACE(form.spec);
        for (int k = 0; k < 200; k++) {
            // Even rounds get two junk characters at the end, so cuts fall inside the layout,
            // right at its end and behind it.
            std::string text = text_along(form.spec, rng) + (k % 2 ? "" : "0Z");
            for (size_t cut = 0; cut <= text.size(); cut++) {
                std::string part = text.substr(0, cut);
                ExactText exact(part);
                ASSERT_EQ(settled.laid_out_cell(exact.get(), cut),
                          settled.laid_out_cell(exact.get()))
                    << "\"" << part << "\"";
            }
            // The size is the divisor in the next lines, and an odd round adds no junk that would
            // keep the text from being empty.
            if (!text.empty()) {
                std::string with_nul = text;
                with_nul[rng() % text.size()] = '\0';
                ExactText exact(with_nul);
                ASSERT_EQ(settled.laid_out_cell(exact.get(), with_nul.size()),
                          settled.laid_out_cell(exact.get()));
            }
        }
    }
    SettledForm iso(DATETIME_DATE, "%Y-%m-%d");
    // The NUL stands where the first dash belongs. The ten bytes given match the layout in length,
    // so the reader has to refuse on the byte itself.
    ExactText inside("2024" + nul + "04-14");
    EXPECT_EQ(iso.laid_out_cell(inside.get(), 10), SettledForm::kNotLaidOut);
    // Here the NUL comes behind the ten characters of the layout, where the rest is ignored, and
    // the date 2024-04-14 is read as day 19827.
    ExactText after("2024-04-14" + nul + "x");
    EXPECT_EQ(iso.laid_out_cell(after.get(), 12), 19827);
}

// A laid-out text of a form with a reader, on the leap day of 2024.
std::string leap_day_text(const std::string& spec) {
    std::string text;
    for (size_t k = 0; k < spec.size(); k++) {
        if (spec[k] != '%') {
            text += spec[k];
            continue;
        }
        // The increment steps onto the conversion letter, and the loop's own increment then leaves
        // it. Changing one digit of this date can make it invalid: with 2023 for 2024 the 29th of
        // February no longer exists, so value checks are exercised along with the layout.
        switch (spec[++k]) {
            case 'Y':
                text += "2024";
                break;
            case 'y':
                text += "24";
                break;
            case 'm':
                text += "02";
                break;
            case 'd':
                text += "29";
                break;
            case 'H':
                text += "23";
                break;
            case 'M':
                text += "59";
                break;
            default:
                // The seconds conversion ends up here; 58 stays below the limit of 59 seconds.
                text += "58";
                break;
        }
    }
    return text;
}

// The word-wide test of the layout takes each byte as the byte-by-byte one
// does: every byte value at every place of a laid-out text, high ones too.
TEST(SettledForm, SizedReadsTestEveryByteAsTheBytewiseRead) {
    for (const Form& form : settled_forms()) {
        SettledForm settled(form.bits, form.spec.c_str());
        if (!settled.has_reader()) {
            continue;
        }
        std::string text = leap_day_text(form.spec);
        SCOPED_TRACE(form.spec + " " + text);
        // The unchanged text must give a real cell first, or the loops below could compare little
        // but refusals.
        ASSERT_GE(settled.laid_out_cell(text.c_str(), text.size()), 0);
        for (size_t at = 0; at < text.size(); at++) {
            // Byte 0 is left out because it would end the text for the unsized read; the test of
            // cuts and NULs covers it.
            for (int byte = 1; byte < 256; byte++) {
                std::string other = text;
                other[at] = static_cast<char>(byte);
                ExactText exact(other);
                ASSERT_EQ(settled.laid_out_cell(exact.get(), other.size()),
                          settled.laid_out_cell(exact.get()))
                    << "byte " << byte << " at " << at;
            }
        }
    }
}

TEST(SettledForm, OtherBitsOrFormTextIsStale) {
    // An array rather than a pointer to a literal, since the form is overwritten in place further
    // down. Both forms have eight characters, so the new one fits.
    char spec[] = "%Y-%m-%d";
    SettledForm settled(DATETIME_DATE, spec);
    // The same bits and text give a cell. Each call after it changes one thing: the bits, a
    // separator, one trailing blank, or the form to null.
    EXPECT_EQ(settled.cell("2024-04-14", DATETIME_DATE, spec), 19827);
    EXPECT_EQ(settled.cell("2024-04-14", DATETIME_CLOCK_FORMS, spec), SettledForm::kStale);
    EXPECT_EQ(settled.cell("2024-04-14", DATETIME_DATE, "%Y/%m/%d"), SettledForm::kStale);
    EXPECT_EQ(settled.cell("2024-04-14", DATETIME_DATE, "%Y-%m-%d "), SettledForm::kStale);
    EXPECT_EQ(settled.cell("2024-04-14", DATETIME_DATE, nullptr), SettledForm::kStale);
    // The same place holding another form.
    strcpy(spec, "%d/%m/%Y");
    EXPECT_EQ(settled.cell("14/04/2024", DATETIME_DATE, spec), SettledForm::kStale);
    SettledForm general(DATETIME_DATE, "%y-%m-%d");
    EXPECT_EQ(general.cell("24-04-14", DATETIME_DATE, spec), SettledForm::kStale);
}

std::unique_ptr<FormatSpecDatetime> settled_column(int bits, const char* form) {
    auto col = std::make_unique<FormatSpecDatetime>(nullptr);
    // Sets by hand what reading a first value would settle. The form is a new[] array handed over
    // to the column, and unset at 0 keeps the next value from settling the form again.
    col->dtformbits = bits;
    char* copy = new char[strlen(form) + 1];
    strcpy(copy, form);
    col->dtformspec = copy;
    col->unset = 0;
    return col;
}

// A column reads its values under the form it holds at the time, also when
// the form is replaced in place or its bits change between two values.
TEST(SettledForm, ColumnFollowsItsFormWhereverItIsSet) {
    SettingsScope settings;
    Quiet quiet;
    auto col = settled_column(DATETIME_DATE, "%Y-%m-%d");
    EXPECT_EQ(col->interpret("2024-04-14").i, 19827);
    // The address stays the same and only the characters change, so a column that compared
    // pointers would go on reading with the old form. Both forms take nine bytes with their NUL.
    strcpy(const_cast<char*>(col->dtformspec), "%d/%m/%Y");
    EXPECT_EQ(col->interpret("2024-04-14").i, -1);
    EXPECT_EQ(col->interpret("14/04/2024").i, 19827);
    delete[] col->dtformspec;
    char* other = new char[20];
    strcpy(other, "%Y-%m-%d %H:%M");
    col->dtformspec = other;
    col->dtformbits = DATETIME_CLOCK_FORMS;
    EXPECT_EQ(col->interpret("2000-05-30 14:31").i, 959697060);
    // Only the bits change: the same text now counts as the day 11107 instead of the second
    // 959697060.
    col->dtformbits = DATETIME_DATE;
    EXPECT_EQ(col->interpret("2000-05-30 14:31").i, 11107);
    auto copy = std::unique_ptr<FormatSpec>(col->copy());
    EXPECT_EQ(copy->interpret("2000-05-30 14:31").i, 11107);
}

// Trimmed values reach the reader without their blanks.
TEST(SettledForm, ColumnCellsWithTrimmingOnAndOff) {
    for (int trim : {0, 1}) {
        InferSettings given;
        given.trim = trim;
        SettingsScope settings(given);
        Quiet quiet;
        std::mt19937 rng(31);
        for (const Form& form : settled_forms()) {
            auto col = settled_column(form.bits, form.spec.c_str());
            for (int k = 0; k < 500; k++) {
                std::string text = text_along(form.spec, rng);
                std::string trimmed = text;
                if (trim) {
                    // A text of blanks alone has no first other character, so its full size is
                    // erased.
                    trimmed.erase(0, trimmed.find_first_not_of(" \t") == std::string::npos
                                         ? trimmed.size()
                                         : trimmed.find_first_not_of(" \t"));
                    // When nothing is left, npos + 1 wraps to 0 and erasing from 0 leaves the
                    // empty string as it is.
                    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
                }
                // The test for a missing value gets the text as written, while the parse gets the
                // trimmed one; with trim at 0 the two are equal.
                int want = is_unknown(text.c_str())
                               ? -1
                               : datetime_cell(trimmed.c_str(), form.bits, form.spec.c_str());
                ASSERT_EQ(col->interpret(text.c_str()).i, want)
                    << "\"" << text << "\" under \"" << form.spec << "\"";
            }
        }
    }
}

}  // namespace

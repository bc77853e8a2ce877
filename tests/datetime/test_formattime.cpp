/*
 * Follows a date or time text from recognition to the saved column. check_datetime guesses bits
 * and a form, check_formated_datetime tests a text against them, parse_datetime_text must read as
 * strptime does, and FormatSpecDatetime turns texts into integer cells and back. In the bits 1 is
 * a time, 2 a date, 4 a form given by the user, 8 seconds and 16 milliseconds, so the mask 27
 * allows all but 4. A column stays unset until a first value or its header line settles the form.
 * The tests share global_format_quiet, the captured stderr and the TZ variable.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formatkind_helpers.h"
#include "dtparse.h"
#include "formattime.h"
#include "formatunknown.h"

namespace {

using kindtest::Line;
using kindtest::saved;

std::string nullable(const char* s) {
    // Building a std::string from a null pointer is undefined, so null becomes a visible text. Two
    // null forms then compare equal, and a failure prints which side had none.
    return s ? s : "(null)";
}

// A column settled on a form, as the guesser or a format file leaves it.
std::unique_ptr<FormatSpecDatetime> settled(int bits, const char* form) {
    auto col = std::make_unique<FormatSpecDatetime>(nullptr);
    col->dtformbits = bits;
    // The number kinds, bits 8 and 16, have no form text, and their dtformspec stays null as the
    // constructor left it.
    if (form) {
        char* copy = new char[strlen(form) + 1];
        strcpy(copy, form);
        col->dtformspec = copy;
    }
    // With unset at 0 the next value is read under this form. At 1 it would first go through
    // recognition, which could replace the form.
    col->unset = 0;
    return col;
}

std::unique_ptr<FormatSpecDatetime> from_line(const std::vector<std::string>& fields) {
    // The fields are joined by tabs, as in a line of a format file: an optional quoted name, the
    // kind with its colon, then forms or values. No fields at all give an empty line.
    std::string text = fields.empty() ? "" : fields[0];
    for (size_t k = 1; k < fields.size(); k++) {
        text += "\t" + fields[k];
    }
    auto col = std::make_unique<FormatSpecDatetime>(nullptr);
    Line line(text);
    // init works on the tokens that line holds, so it has to run before line goes out of scope.
    col->init(line.get());
    return col;
}

class Quiet {
  public:
    // While an object lives the switch is 0 and warnings are written, which the tests that capture
    // stderr rely on. The value found before comes back at the end.
    Quiet() : old_(global_format_quiet) { global_format_quiet = 0; }
    ~Quiet() { global_format_quiet = old_; }

  private:
    int old_;
};

// ---------------------------------------------------------------- recognition

struct Recognition {
    const char* text;
    // Bits the caller allows. A text with both parts needs 1 and 2 together: "2020-01-05 10:30" is
    // refused under 2 and taken under 3.
    int mask;
    int result;
    // Bits found, which can differ from the mask for numbers: either number bit admits both
    // lengths, so 13 digits under mask 8 still give 16.
    int bits;
    // Null for numbers, which have no form, and for texts that are not recognised.
    const char* form;
};

TEST(CheckDatetime, RecognisesBuiltInFormsAndSeparatorRuns) {
    // The form is rebuilt from the text. Blank runs shrink to one blank, a percent sign is
    // doubled, other separators are copied, and a fraction of a second is accepted without being
    // recorded. A trailing blank is refused here, although check_formated_datetime allows it. The
    // limit of twelve counts characters written to the form, so six percent signs reach it and a
    // seventh goes over.
    const Recognition cases[] = {
        {"2020-01-05", 27, 1, 2, "%Y-%m-%d"},
        {"70-01-01", 27, 1, 2, "%y-%m-%d"},
        {"01/05/70", 27, 1, 2, "%m/%d/%y"},
        {"31/12 2021", 27, 1, 2, "%d/%m %Y"},
        {"Jan 05 2021", 27, 1, 2, "%b %d %Y"},
        {"jan 05 2021", 27, 1, 2, "%b %d %Y"},
        {"05 JANUARY 2021", 27, 1, 2, "%d %b %Y"},
        {"10:30", 27, 1, 1, "%H:%M"},
        {"10:30:15", 27, 1, 1, "%H:%M:%S"},
        {"10:30:15.250", 27, 1, 1, "%H:%M:%S"},
        {"2020-01-05 10:30:15.250", 27, 1, 3, "%Y-%m-%d %H:%M:%S"},
        // The form does not record a fraction, so nothing can follow it.
        {"10:30:15.250 2020-01-05", 27, 0, 0, nullptr},
        {"10:30 PM", 27, 1, 1, "%I:%M %p"},
        {"10:30:15 am", 27, 1, 1, "%I:%M:%S %p"},
        {"2020-01-05 10:30", 27, 1, 3, "%Y-%m-%d %H:%M"},
        {"10:30 2020-01-05", 27, 1, 3, "%H:%M %Y-%m-%d"},
        {"2020-01-05T10:30:15.5", 27, 0, 0, nullptr},
        {"(10:30)", 27, 1, 1, "(%H:%M)"},
        {"[ 10:30 ]", 27, 1, 1, "[ %H:%M ]"},
        {"  - 10:30", 27, 1, 1, " - %H:%M"},
        {"10:30   ,  2020-01-05", 27, 1, 3, "%H:%M , %Y-%m-%d"},
        {"10:30 %", 27, 1, 1, "%H:%M %%"},
        {"10:30 ", 27, 0, 0, nullptr},
        {"10:30x", 27, 0, 0, nullptr},
        {"abc", 27, 0, 0, nullptr},
        {"", 27, 0, 0, nullptr},
        {"---", 27, 0, 0, nullptr},
        {"2020-01-05", 1, 0, 0, nullptr},
        {"10:30", 2, 0, 0, nullptr},
        {"2020-01-05 10:30", 2, 0, 0, nullptr},
        {"2020-01-05 10:30", 3, 1, 3, "%Y-%m-%d %H:%M"},
        {"2020-01-05", 4, 0, 0, nullptr},
        {"1600000000", 27, 1, 8, nullptr},
        {"1600000000123", 27, 1, 16, nullptr},
        {"1600000000123", 8, 1, 16, nullptr},
        {"1600000000", 16, 1, 8, nullptr},
        {"1600000000", 3, 0, 0, nullptr},
        {"0600000000", 27, 0, 0, nullptr},
        {"160000000", 27, 0, 0, nullptr},
        {"16000000001", 27, 0, 0, nullptr},
        {"+1600000000", 27, 0, 0, nullptr},
        {"1600000000 ", 27, 0, 0, nullptr},
        {"1600000000.5", 27, 0, 0, nullptr},
        // separator runs of 12 written characters are taken, 13 are not
        {"10:30------------2020-01-05", 27, 1, 3, "%H:%M------------%Y-%m-%d"},
        {"10:30-------------2020-01-05", 27, 0, 0, nullptr},
        {"10:30 - - - - - -2020-01-05", 27, 1, 3, "%H:%M - - - - - -%Y-%m-%d"},
        {"10:30 - - - - - - 2020-01-05", 27, 0, 0, nullptr},
        {"10:30%%%%%%2020-01-05", 27, 1, 3, "%H:%M%%%%%%%%%%%%%Y-%m-%d"},
        {"10:30%%%%%%%2020-01-05", 27, 0, 0, nullptr},
        {"------------10:30", 27, 1, 1, "------------%H:%M"},
        {"-------------10:30", 27, 0, 0, nullptr},
    };
    for (const Recognition& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" mask " + std::to_string(c.mask));
        // Marker values for the two output arguments. A refused text must leave both untouched,
        // because callers pass in members of a live column.
        int bits = 12345;
        const char* sentinel = "untouched";
        const char* form = sentinel;
        ASSERT_EQ(check_datetime(c.text, c.mask, bits, form), c.result);
        if (!c.result) {
            EXPECT_EQ(bits, 12345);
            EXPECT_EQ(form, sentinel);
            continue;
        }
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(nullable(form), nullable(c.form));
        // On success the form is a new[] array owned by the caller. Refused cases have left the
        // loop body before this, where form still points at the literal.
        delete[] form;
    }
}

// A recognised text fits the form it gives and converts under it, so that a
// column guessed from it keeps its values.
TEST(CheckDatetime, RecognisedTextFitsItsOwnForm) {
    // All of these begin with separators. Blanks at the start are the delicate part, because
    // recognition shortens or drops them while the check and the conversion afterwards see the
    // text as written.
    const char* texts[] = {"  - 10:30",      " (10:30)", "  [2020-01-05]", " ~Jan 05 2021",
                           " ,10:30:15.250", "  10:30",  "(10:30)",        " %2020-01-05 10:30"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        int bits = 0;
        const char* form = nullptr;
        ASSERT_EQ(check_datetime(text, 27, bits, form), 1);
        EXPECT_EQ(check_formated_datetime(text, bits, form), 1) << form;
        FormatSpecDatetime col(nullptr);
        col.dtformbits = bits;
        // The column takes over the form here, which is why this loop has no delete[].
        col.dtformspec = form;
        col.unset = 0;
        // -1 is the missing cell. The text must convert through the very form it produced.
        EXPECT_NE(col.interpret(text).i, -1) << form;
    }
}

// A form that stops inside a run of digits has not matched: with a two-digit
// year conversion "%m/%d/%y" stops in front of "21", and the four-digit form
// behind it takes the date. Both orders of time and date are covered.
TEST(CheckDatetime, FormStoppingInsideDigitsGivesWayToTheNextForm) {
    // In "12/31/2021" the two-digit year takes 20 and stops before 21, so the four-digit form has
    // to win, while "12/31/21" stays with "%y". In the last two rows date and time touch without a
    // separator, and no form may split the digits between them.
    const Recognition cases[] = {
        {"12/31/2021", 27, 1, 2, "%m/%d/%Y"},
        {"12/31/21", 27, 1, 2, "%m/%d/%y"},
        {"12/31/2021 10:30", 27, 1, 3, "%m/%d/%Y %H:%M"},
        {"10:30 12/31/2021", 27, 1, 3, "%H:%M %m/%d/%Y"},
        {"10:30:15 PM 01/02/2021", 3, 1, 3, "%I:%M:%S %p %m/%d/%Y"},
        {"01/02/2021 10:30:15 PM", 3, 1, 3, "%m/%d/%Y %I:%M:%S %p"},
        {"10:3012-01-05", 27, 0, 0, nullptr},
        {"2020-01-0510:30", 27, 0, 0, nullptr},
    };
    for (const Recognition& c : cases) {
        SCOPED_TRACE(c.text);
        int bits = 0;
        const char* form = nullptr;
        ASSERT_EQ(check_datetime(c.text, c.mask, bits, form), c.result);
        if (c.result) {
            EXPECT_EQ(bits, c.bits);
            EXPECT_EQ(nullable(form), nullable(c.form));
        }
        // After a refusal form is still null, and delete[] on null does nothing.
        delete[] form;
    }
}

// The form buffer holds 80 bytes: the longest recognised form stays inside it,
// and long texts or long separator runs are simply not recognised.
TEST(CheckDatetime, LongTextsAndRunsStayInsideTheFormBuffer) {
    std::string run12 = "%%%%%%";  // six percent signs write twelve characters
    // Separators stand in front, between and behind, each at the limit of twelve written
    // characters, around the longest date and time forms. That gives 12 + 8 + 12 + 11 + 12 = 55
    // characters, which leaves room in the buffer for the closing NUL.
    std::string longest = run12 + "Jan 05 2021" + run12 + "10:30:15 PM" + run12;
    int bits = 0;
    const char* form = nullptr;
    ASSERT_EQ(check_datetime(longest.c_str(), 27, bits, form), 1);
    EXPECT_EQ(bits, 3);
    std::string esc(12, '%');
    EXPECT_EQ(std::string(form), esc + "%b %d %Y" + esc + "%I:%M:%S %p" + esc);
    EXPECT_LT(strlen(form), 80u);
    EXPECT_EQ(check_formated_datetime(longest.c_str(), bits, form), 1);
    delete[] form;

    // A blank run counts as one written blank, or as none when a date or time follows it at the
    // start, so even 100000 blanks are accepted. The same number of dashes, slashes or percent
    // signs passes the limit. Fraction digits are not written to the form and may run on for any
    // length.
    std::string many(100000, ' ');
    struct Long {
        std::string text;
        const char* form;  // null when not recognised
    } cases[] = {
        {many + "10:30", "%H:%M"},
        {"10:30" + many + "2020-01-05", "%H:%M %Y-%m-%d"},
        {"10:30" + many + "-" + many + "2020-01-05", "%H:%M - %Y-%m-%d"},
        {"10:30" + many + "x2020-01-05", nullptr},
        {std::string(100000, '-') + "10:30", nullptr},
        {"10:30" + std::string(100000, '/'), nullptr},
        {"10:30" + std::string(100000, '%'), nullptr},
        {"10:30:15." + std::string(100000, '9'), "%H:%M:%S"},
        {"10:30:15." + std::string(100000, '9') + "x", nullptr},
        {std::string(100000, '1'), nullptr},
        {"1" + std::string(14, '0') + std::string(100000, 'a'), nullptr},
        {"10:30 2020-01-05" + std::string(100000, 'x'), nullptr},
    };
    for (const Long& c : cases) {
        // Just the first twelve characters go into the trace, since the whole text would fill the
        // output of a failing test.
        SCOPED_TRACE(c.text.substr(0, 12) + "... of " + std::to_string(c.text.size()));
        bits = 0;
        form = nullptr;
        ASSERT_EQ(check_datetime(c.text.c_str(), 27, bits, form), c.form ? 1 : 0);
        EXPECT_EQ(nullable(form), nullable(c.form));
        delete[] form;
    }
}

TEST(ChunkSeconds, AcceptsOnlyTenOrThirteenDigitsStartingWithOne) {
    // Ten digits are whole seconds. Thirteen are milliseconds, split after the tenth digit:
    // 1600000000789 gives 1600000000 seconds and a fraction of 789, with ms set to 1.
    struct Case {
        const char* text;
        int result, ms, secs, frac;
    } cases[] = {
        {"1600000000789", 1, 1, 1600000000, 789},
        {"1600000000", 1, 0, 1600000000, 0},
        {"1000000000", 1, 0, 1000000000, 0},
        {"1999999999999", 1, 1, 1999999999, 999},
        {"0600000000", 0, 0, 0, 0},
        {"160000000", 0, 0, 0, 0},
        {"16000000001", 0, 0, 0, 0},
        {"160000000012", 0, 0, 0, 0},
        {"16000000001234", 0, 0, 0, 0},
        {"100000000000000000000", 0, 0, 0, 0},
        {"1600000000x", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value -7 occurs in no expected result, so an output that was never written shows up
        // in the comparison.
        int ms = -7, secs = -7, frac = -7;
        ASSERT_EQ(chunk_seconds(c.text, ms, secs, frac), c.result);
        if (c.result) {
            EXPECT_EQ(ms, c.ms);
            EXPECT_EQ(secs, c.secs);
            EXPECT_EQ(frac, c.frac);
        }
    }
}

// The fields of a date and time that a parse sets are the ones strptime set.
void expect_same_fields(const struct tm& got, const struct tm& want) {
    // Weekday and day of the year are left out of the comparison. An ASSERT in a helper returns
    // only from the helper, so callers wrap this in ASSERT_NO_FATAL_FAILURE to stop the test
    // itself.
    ASSERT_EQ(got.tm_year, want.tm_year);
    ASSERT_EQ(got.tm_mon, want.tm_mon);
    ASSERT_EQ(got.tm_mday, want.tm_mday);
    ASSERT_EQ(got.tm_hour, want.tm_hour);
    ASSERT_EQ(got.tm_min, want.tm_min);
    ASSERT_EQ(got.tm_sec, want.tm_sec);
}

// The direct parse of the plain forms against the platform's strptime: the
// same end of the parse (or failure) and the same fields, for every built-in
// form and for user forms, over valid texts, texts mutated from them, and
// random texts of digits, separators, blanks, signs and letters.
TEST(ParseDatetimeText, AgreesWithStrptime) {
    // Besides the built-in forms there are digit fields without separators, blanks and a tab in
    // the form, an escaped percent sign and a form that ends in a lone percent sign.
    const char* const forms[] = {
        "%I:%M:%S %p",       "%I:%M %p",   "%H:%M:%S", "%H:%M",    "%y-%m-%d", "%Y-%m-%d",
        "%m/%d/%y",          "%m/%d/%Y",   "%d/%m %Y", "%b %d %Y", "%d %b %Y", "%Y-%m-%d %H:%M:%S",
        "%H:%M:%S %Y-%m-%d", "%d.%m.%Y",   "(%H:%M)",  "%Y%m%d",   "%H%M%S",   "%%%Y-%m",
        "%Y-%m %H:%M",       "  %d  %m  ", "%Y\t%m",   "%S",       "%e.%m.%Y", "%Y-%m-%",
    };
    const char* const samples[] = {
        "2021-03-04",
        "2021-03-04 10:30:15",
        "10:30:15",
        "10:30",
        "03/04/2021",
        "04.03.2021",
        "20210304",
        "103015",
        "%2021-03",
        "(10:30)",
        "  4  3  ",
        "2021\t3",
        "10:30 PM",
        "Mar 04 2021",
        "1970-01-01 00:00:00",
        "2037-12-31 23:59:61",
    };
    // Mostly digits and separators, so a changed text often stays close to valid and fails, if at
    // all, well inside the parse. The letters serve AM and PM.
    const char pieces[] = "0123456789 :-/.%\t+xPM";
    std::mt19937 rng(11);
    auto random_text = [&](std::string text) {
        // One text in four, and any that is empty, is made up from scratch with 0 to 23
        // characters. The others get one to three edits.
        if (text.empty() || rng() % 4 == 0) {
            text.clear();
            for (int n = rng() % 24; n > 0; n--) {
                text += pieces[rng() % (sizeof pieces - 1)];
            }
            return text;
        }
        for (int n = rng() % 3; n >= 0; n--) {
            // The position may be one past the last character. An insertion is valid there, while
            // erasing and replacing have nothing to act on and are skipped.
            size_t at = rng() % (text.size() + 1);
            char c = pieces[rng() % (sizeof pieces - 1)];
            switch (rng() % 3) {
                case 0:
                    text.insert(text.begin() + static_cast<long>(at), c);
                    break;
                case 1:
                    if (at < text.size()) {
                        text.erase(at, 1);
                    }
                    break;
                default:
                    if (at < text.size()) {
                        text[at] = c;
                    }
            }
        }
        return text;
    };
    // Both parsers start from the same values, so a field that one of them sets and the other
    // leaves alone shows as a difference. Day 1 is the first valid day of a month, where zero
    // would be none.
    auto preset = [] {
        struct tm t = {};
        t.tm_mday = 1;
        t.tm_wday = -1;
        t.tm_yday = -1;
        return t;
    };
    for (const char* form : forms) {
        for (int k = 0; k < 4000; k++) {
            // The first 16 rounds use the samples unchanged, so each of them meets each form at
            // least once; after that come the random texts.
            std::string text = k < 16 ? samples[k] : random_text(samples[rng() % 16]);
            SCOPED_TRACE("\"" + text + "\" under \"" + form + "\"");
            struct tm want = preset();
            struct tm got = preset();
            const char* want_end = strptime(text.c_str(), form, &want);
            const char* got_end = parse_datetime_text(text.c_str(), form, &got);
            // Offsets from the start are compared, with -1 for a failed parse. A parse that stops
            // at offset 0 therefore stays distinct from a failure.
            ASSERT_EQ(got_end ? got_end - text.c_str() : -1,
                      want_end ? want_end - text.c_str() : -1);
            if (want_end) {
                ASSERT_NO_FATAL_FAILURE(expect_same_fields(got, want));
            }
        }
    }
}

// Texts built field by field along a form: digit runs of every length with
// values in and out of range, blanks in front of numbers, wrong or missing
// separators and trailing characters. Forms that mix plain conversions with
// others exercise the hand-over from the direct parse to strptime part-way.
// Fields are compared after failed parses too: both set a field as soon as
// its conversion is read.
std::string text_along_form(const char* form, std::mt19937& rng) {
    // The terminating NUL belongs to the array's size, hence the minus one where a character is
    // picked.
    const char junk[] = "0123456789 \t:-/.%+xAMP";
    auto digits = [&](int count) {
        std::string run;
        for (int k = 0; k < count; k++) {
            run += static_cast<char>('0' + rng() % 10);
        }
        return run;
    };
    std::string text;
    for (const char* f = form; *f; f++) {
        if (*f != '%') {
            // Of twelve rolls, 0 writes a junk character in place of the separator, 1 drops it,
            // and the other ten copy it.
            int roll = rng() % 12;
            if (roll == 0) {
                text += junk[rng() % (sizeof junk - 1)];
            } else if (roll != 1) {
                text += *f;
            }
            continue;
        }
        // Steps from the percent sign to its letter. If the form ends in a lone percent sign the
        // loop must stop here, since the next increment would go past the NUL.
        char conversion = *++f;
        if (conversion == '\0') {
            break;
        }
        // One field in eight gets one to three blanks or tabs in front, which strptime skips
        // before numbers.
        for (int n = rng() % 8 == 0 ? 1 + rng() % 3 : 0; n > 0; n--) {
            text += rng() % 2 ? ' ' : '\t';
        }
        switch (conversion) {
            case '%':
                text += rng() % 10 ? "%" : "x";
                break;
            case 'p':
                text += rng() % 2 ? "AM" : "PM";
                break;
            case 'b':
                text += rng() % 2 ? "Mar" : "Dec";
                break;
            case 'Y':
                // A year has four digits in two cases of three and otherwise 0 to 6. The other
                // numbers have two digits or 0 to 4, so missing, short and overlong runs all
                // occur.
                text += digits(rng() % 3 ? 4 : rng() % 7);
                break;
            default:
                text += digits(rng() % 3 ? 2 : rng() % 5);
                break;
        }
    }
    // One text in six gets a trailing character, which shows whether both parsers stop at the same
    // place.
    if (rng() % 6 == 0) {
        text += junk[rng() % (sizeof junk - 1)];
    }
    return text;
}

TEST(ParseDatetimeText, AgreesWithStrptimeOnTextsBuiltAlongTheForm) {
    const char* const forms[] = {
        "%I:%M:%S %p",       "%I:%M %p",
        "%H:%M:%S",          "%H:%M",
        "%y-%m-%d",          "%Y-%m-%d",
        "%m/%d/%y",          "%m/%d/%Y",
        "%d/%m %Y",          "%b %d %Y",
        "%d %b %Y",          "%Y-%m-%d %H:%M:%S",
        "%H:%M:%S %Y-%m-%d", "%Y-%m-%d %H:%M %p",
        "%H:%M %b %d %Y",    "%Y-%m-%d %y",
        "%d.%m.%Y %I",       " %Y%m%d%H%M%S ",
        "%%%d%%%m%%",        "%Y-%m-%",
        "%H:%M:%S.%d",       "%m %e",
        "\t%H\t:\t%M\t%S\t", "%Y%%%H",
    };
    std::mt19937 rng(23);
    for (const char* form : forms) {
        for (int k = 0; k < 20000; k++) {
            std::string text = text_along_form(form, rng);
            SCOPED_TRACE("\"" + text + "\" under \"" + form + "\"");
            struct tm want = {};
            // Everything but the day starts at zero, and got is copied from want before either
            // parse so that both begin alike.
            want.tm_mday = 1;
            struct tm got = want;
            const char* want_end = strptime(text.c_str(), form, &want);
            const char* got_end = parse_datetime_text(text.c_str(), form, &got);
            ASSERT_EQ(got_end ? got_end - text.c_str() : -1,
                      want_end ? want_end - text.c_str() : -1);
            // Unlike the test above, this runs after failed parses as well. A direct parse that
            // gave up without storing the fields it had read would differ here.
            ASSERT_NO_FATAL_FAILURE(expect_same_fields(got, want));
        }
    }
}

TEST(CheckFormatedDatetime, TestsTextAgainstASettledForm) {
    // A fraction is accepted behind seconds but not behind minutes, and blanks at the end are
    // allowed. "12/31/2021" under "%m/%d/%y" fails because 21 is left over. For numbers exactly
    // one of the bits 8 and 16 must be set, and its digit count must match: 24 refuses a text that
    // 8 alone accepts.
    struct Case {
        const char* text;
        int bits;
        const char* form;
        int result;
    } cases[] = {
        {"10:30", 1, "%H:%M", 1},
        {"10:30   ", 1, "%H:%M", 1},
        {"10:30 x", 1, "%H:%M", 0},
        {"10:30:15.250", 1, "%H:%M:%S", 1},
        {"10:30:15.250  ", 1, "%H:%M:%S", 1},
        {"10:30.250", 1, "%H:%M", 0},
        {"2021-03-04 10:30", 7, "%Y-%m-%d %H:%M", 1},
        {"04.03.2021", 6, "%d.%m.%Y", 1},
        {"2021-03-04", 6, "%d.%m.%Y", 0},
        {"12/31/2021", 2, "%m/%d/%y", 0},
        {"2021-03-04", 0, "%Y-%m-%d", 0},
        {"2021-03-04", 2, nullptr, 0},
        {"1600000000", 8, nullptr, 1},
        {"1600000000", 16, nullptr, 0},
        {"1600000000123", 16, nullptr, 1},
        {"1600000000123", 8, nullptr, 0},
        {"1600000000", 24, nullptr, 0},
        {"160000000", 8, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + nullable(c.form));
        EXPECT_EQ(check_formated_datetime(c.text, c.bits, c.form), c.result);
    }
}

TEST(ValidateDatetimeFormat, TellsWhichPartsAUserFormCarries) {
    // Usable forms get 4 added to their parts, so "%d.%m.%Y" gives 2 + 4 = 6. Year and month are
    // enough for a date on its own, but next to a time they are not counted: "%Y-%m %H:%M" gives
    // 5. A result of 1 with bits 0 means a valid form with no complete date or time in it.
    struct Case {
        const char* form;
        int result;
        int bits;
    } cases[] = {
        {"%d.%m.%Y", 1, 6},
        {"%H:%M", 1, 5},
        {"%H:%M:%S", 1, 5},
        {"%I:%M %p", 1, 5},
        {"%Y-%m-%d %H:%M:%S", 1, 7},
        {"%d %B %y", 1, 6},
        {"%Y-%m", 1, 6},
        {"%Y-%m %H:%M", 1, 5},
        {"%H", 1, 0},
        {"%m/%d", 1, 0},
        {"no conversions", 1, 0},
        {"", 0, -1},
        {"%a %Y", 0, -1},
        {"%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Refused forms must leave this -1 in place, which is what the rows with result 0 expect.
        int bits = -1;
        ASSERT_EQ(validate_datetime_format(c.form, bits), c.result);
        EXPECT_EQ(bits, c.bits);
    }
}

// ---------------------------------------------------------------- cell values

struct Cell {
    int bits;
    const char* form;
    const char* text;
    // Days from 1970-01-01 for a date, seconds from midnight for a time, and seconds from 1970 for
    // both together and for the number kinds. -1 is the missing cell.
    int cell;
    const char* shown;  // represent of the cell; null when it is the text itself
};

TEST(DatetimeCells, ConvertTextsAndWriteThemBack) {
    // 2021-03-04 is 18628 days up to the new year, 59 for January and February and 3 more, 18690
    // in all. A form without a day means the first of the month, so "2021-03" is 18687.
    // Milliseconds round to whole seconds, with 500 still going down and 501 going up. Text behind
    // the form and fractions of a second are lost when the cell is written back.
    const Cell cases[] = {
        {2, "%Y-%m-%d", "1970-01-01", 0, nullptr},
        {2, "%Y-%m-%d", "1972-12-31", 1095, nullptr},
        {2, "%Y-%m-%d", "1973-03-01", 1155, nullptr},
        {2, "%Y-%m-%d", "2000-02-29", 11016, nullptr},
        {2, "%Y-%m-%d", "2021-03-04", 18690, nullptr},
        {2, "%Y-%m-%d", "2037-12-31", 24836, nullptr},
        {2, "%Y-%m-%d", "2021-03-04 and more", 18690, "2021-03-04"},
        {2, "%y-%m-%d", "70-01-01", 0, nullptr},
        {2, "%y-%m-%d", "37-12-31", 24836, nullptr},
        {6, "%d.%m.%Y", "04.03.2021", 18690, nullptr},
        {6, "%Y-%m", "2021-03", 18687, "2021-03"},
        {2, "%b %d %Y", "march 04 2021", 18690, "Mar 04 2021"},
        {3, "%Y-%m-%d %H:%M", "2021-03-04 10:30", 1614853800, nullptr},
        {3, "%Y-%m-%d %H:%M", "2037-12-31 23:59", 2145916740, nullptr},
        {3, "%H:%M:%S %Y-%m-%d", "00:00:01 1970-01-01", 1, nullptr},
        {1, "%H:%M", "00:00", 0, nullptr},
        {1, "%H:%M:%S", "23:59:59", 86399, nullptr},
        {1, "%H:%M:%S", "10:30:15.250", 37815, "10:30:15"},
        {1, "%I:%M %p", "10:30 PM", 81000, nullptr},
        {1, "%I:%M %p", "12:05 am", 300, "12:05 AM"},
        {1, "(%H:%M)", "(10:30)", 37800, nullptr},
        {8, nullptr, "1600000000", 1600000000, nullptr},
        {8, nullptr, "1600000000999", 1600000001, "1600000001"},
        {16, nullptr, "1600000000500", 1600000000, "1600000000000"},
        {16, nullptr, "1600000000501", 1600000001, "1600000001000"},
        {16, nullptr, "1999999999999", 2000000000, "2000000000000"},
        {16, nullptr, "1600000000", 1600000000, "1600000000000"},
    };
    Quiet quiet;
    for (const Cell& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + nullable(c.form));
        auto col = settled(c.bits, c.form);
        // A value that converts must not write anything, so the captured output has to be empty.
        testing::internal::CaptureStderr();
        intfloat v = col->interpret(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(v.i, c.cell);
        // represent fills in the form again. For texts that carried more than the form, or another
        // spelling such as "march", the expected text is the normalised one.
        EXPECT_STREQ(col->represent(v), c.shown ? c.shown : c.text);
    }
}

TEST(DatetimeCells, BadValuesGiveTheMissingCellAndAWarning) {
    // In this table the last field holds the kind named in the warning instead of a written cell.
    // The rows cover dates outside 1970 to 2037, days their month does not have, a form without a
    // year, 60 as seconds, and texts of another kind.
    const Cell cases[] = {
        {2, "%Y-%m-%d", "1969-12-31", -1, "date"},
        {2, "%Y-%m-%d", "2038-01-01", -1, "date"},
        {2, "%Y-%m-%d", "2021-02-30", -1, "date"},
        {2, "%Y-%m-%d", "2023-02-29", -1, "date"},
        {2, "%Y-%m-%d", "2021-04-31", -1, "date"},
        {6, "%d.%m.%Y", "31.06.2021", -1, "date"},
        {3, "%Y-%m-%d %H:%M", "2021-02-29 10:30", -1, "datetime"},
        {2, "%y-%m-%d", "38-01-01", -1, "date"},
        {2, "%y-%m-%d", "69-12-31", -1, "date"},
        {2, "%Y-%m-%d", "10:30", -1, "date"},
        {6, "%H:%M %d.%m", "10:30 04.03", -1, "date"},
        {1, "%H:%M", "24:00", -1, "time"},
        {1, "%H:%M:%S", "10:30:60", -1, "time"},
        {1, "%H:%M", "2021-03-04", -1, "time"},
        {3, "%Y-%m-%d %H:%M", "2038-01-01 00:00", -1, "datetime"},
        {8, nullptr, "160000000", -1, "seconds"},
        {16, nullptr, "2021-03-04", -1, "millisec"},
    };
    Quiet quiet;
    for (const Cell& c : cases) {
        SCOPED_TRACE(c.text);
        auto col = settled(c.bits, c.form);
        testing::internal::CaptureStderr();
        EXPECT_EQ(col->interpret(c.text).i, -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Bad ") + c.shown + " value: " + c.text + "\n");
        // A bad value must not unsettle the column: the form and bits stay, and the next good
        // value is read as before.
        EXPECT_EQ(col->unset, 0);
        EXPECT_EQ(col->dtformbits, c.bits);
    }
    // The guard above still holds the value from before the test, so this change is undone with
    // it.
    global_format_quiet = 1;
    auto col = settled(2, "%Y-%m-%d");
    testing::internal::CaptureStderr();
    EXPECT_EQ(col->interpret("1969-12-31").i, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Every date and every time of day of the range converts back to itself.
TEST(DatetimeCells, TextIsTheExactInverseOverTheWholeRange) {
    auto dates = settled(2, "%Y-%m-%d");
    int y = -1, m = -1, d = -1;
    // get_date counts years from 1970 and months from 1, so the last day of the range, 2037-12-31,
    // comes back as 67, 12 and 31. Packing the three into one number checks them in a single
    // comparison.
    dates->get_date(24836, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 67 * 10000 + 12 * 100 + 31);
    for (int day = 0; day <= 24836; day++) {
        // The text is copied into a string because represent returns a pointer to the column's own
        // buffer.
        std::string text = dates->represent(intfloat(day));
        ASSERT_EQ(dates->interpret(text.c_str()).i, day) << text;
    }
    auto times = settled(1, "%H:%M:%S");
    for (int s = 0; s < 86400; s++) {
        std::string text = times->represent(intfloat(s));
        ASSERT_EQ(times->interpret(text.c_str()).i, s) << text;
    }
    // With both parts the cell holds seconds, and get_time and get_date split it: 2145916799 is
    // one second before the end of day 24836. This still fits a signed 32-bit integer.
    auto both = settled(3, "%Y-%m-%d %H:%M:%S");
    int h = -1, mi = -1, s = -1;
    both->get_time(2145916799, h, mi, s);
    both->get_date(2145916799, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s}), std::vector<int>({67, 12, 31, 23, 59, 59}));
    // A number column has no calendar reading, so the outputs are overwritten with zeros instead
    // of keeping the values from the call before.
    auto numbers = settled(8, nullptr);
    numbers->get_time(1600000000, h, mi, s);
    numbers->get_date(1600000000, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s}), std::vector<int>({0, 0, 0, 0, 0, 0}));
}

// Each column writes its texts into a buffer of its own: another column's
// represent leaves them alone, so two formats can be used side by side.
TEST(DatetimeCells, RepresentKeepsOneBufferPerColumn) {
    auto a = settled(2, "%Y-%m-%d");
    auto b = settled(16, nullptr);
    const char* first = a->represent(intfloat(18690));
    EXPECT_STREQ(first, "2021-03-04");
    const char* second = b->represent(intfloat(1600000001));
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "2021-03-04");
    EXPECT_STREQ(second, "1600000001000");
    // The missing cell is written as "?", which is also one of the texts read as missing.
    EXPECT_STREQ(a->represent(intfloat(-1)), "?");
}

// Cells are counted as written: the process's time zone plays no part.
TEST(DatetimeCells, DoNotDependOnTheTimeZone) {
    // 02:30 on these two dates falls into the clock changes of the second zone below, where it is
    // skipped in March and comes twice in October. A conversion through local time would shift or
    // misread it. As written, 2021-03-28 is day 18714, and 18714 * 86400 + 9000 = 1616898600.
    const Cell cases[] = {
        {3, "%Y-%m-%d %H:%M", "2021-03-28 02:30", 1616898600, nullptr},
        {3, "%Y-%m-%d %H:%M", "2021-10-31 02:30", 1635647400, nullptr},
        {2, "%d.%m.%Y", "04.03.2021", 18690, nullptr},
        {1, "%H:%M", "02:30", 9000, nullptr},
        {8, nullptr, "1616898600", 1616898600, nullptr},
    };
    const char* old = getenv("TZ");
    // The value is copied at once, since setenv may invalidate the pointer that getenv returned.
    std::string saved_tz = old ? old : "";
    for (const char* zone :
         {"UTC0", "XST-13:45XDT,M3.5.0/2,M10.5.0/3", "YST+11YDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // setenv changes only the variable; tzset makes the C library read it.
        tzset();
        for (const Cell& c : cases) {
            auto col = settled(c.bits, c.form);
            intfloat v = col->interpret(c.text);
            EXPECT_EQ(v.i, c.cell) << c.text;
            EXPECT_STREQ(col->represent(v), c.text);
        }
    }
    // TZ belongs to the whole process and later tests would inherit it. A variable that was not
    // set is removed again, because an empty TZ is not the same as none.
    if (old) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// ---------------------------------------------------------------- the column

TEST(FormatSpecDatetime, NewColumnIsUnsetAndOfTypeDatetime) {
    FormatSpecDatetime col("When");
    EXPECT_STREQ(col.name, "When");
    EXPECT_EQ(col.unset, 1);
    EXPECT_EQ(col.dtformbits, 0);
    EXPECT_EQ(col.dtformspec, nullptr);
    // -1 stands for no value seen yet, the same number as the missing cell.
    EXPECT_EQ(col.first.i, -1);
    EXPECT_EQ(col.last.i, -1);
    EXPECT_EQ(col.type(), FORMATSPEC_DATETIME);
    EXPECT_EQ(col.getnum(), -1);
    EXPECT_EQ(col.get_discr(3), -1);
}

TEST(FormatSpecDatetime, FirstValueSettlesTheForm) {
    Quiet quiet;
    // A line with the kind alone sets the bits and no form. The first value read then goes through
    // recognition, and from there on the column is settled.
    auto col = from_line({"date:"});
    EXPECT_EQ(col->unset, 1);
    EXPECT_EQ(col->dtformbits, 2);
    EXPECT_EQ(saved(*col), "date:\n");
    EXPECT_EQ(col->interpret("2021-03-04").i, 18690);
    EXPECT_EQ(col->unset, 0);
    EXPECT_EQ(col->dtformbits, 2);
    EXPECT_STREQ(col->dtformspec, "%Y-%m-%d");
    EXPECT_EQ(col->interpret("2021-03-05").i, 18691);
    // The later date is added first, so the second add has to lower first while last stays.
    col->add("2021-03-05");
    col->add("2021-03-04");
    EXPECT_EQ(col->first.i, 18690);
    EXPECT_EQ(col->last.i, 18691);
    // The recognised form is not written out, because bit 4 is not set. Reading the two values
    // back is enough to recognise it again.
    EXPECT_EQ(saved(*col), "date:\t2021-03-04\t2021-03-05\n");

    auto named = from_line({"\"Start\"", "time:"});
    EXPECT_STREQ(named->name, "Start");
    EXPECT_EQ(named->dtformbits, 1);
    EXPECT_EQ(saved(*named), "\"Start\"\ttime:\n");
}

TEST(FormatSpecDatetime, UnrecognisedFirstValueLeavesTheColumnUnset) {
    Quiet quiet;
    auto col = from_line({"seconds:"});
    testing::internal::CaptureStderr();
    // As long as it is unset, a seconds column takes only ten digits. Refused values are reported
    // as an unrecognised form, and the bits stay at 8 so a later value can still settle it.
    EXPECT_EQ(col->interpret("1600000000123").i, -1);
    EXPECT_EQ(col->interpret("2021-03-04").i, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unrecognized seconds form: 1600000000123\n"
              "Unrecognized seconds form: 2021-03-04\n");
    EXPECT_EQ(col->unset, 1);
    EXPECT_EQ(col->dtformbits, 8);
    EXPECT_EQ(col->interpret("1600000000").i, 1600000000);
    EXPECT_EQ(col->unset, 0);
    // Once settled, the same 13 digits that were refused before convert, with the fraction of 123
    // rounded down.
    EXPECT_EQ(col->interpret("1600000000123").i, 1600000000);

    auto datetime = from_line({"datetime:"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(datetime->interpret("2021-03-04").i, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized datetime form: 2021-03-04\n");
    // A datetime column needs both parts. The cell is the day number times 86400 plus 10:30 as
    // 37800 seconds.
    EXPECT_EQ(datetime->interpret("10:30 2021-03-04").i, 18690 * 86400 + 37800);
    EXPECT_STREQ(datetime->dtformspec, "%H:%M %Y-%m-%d");
}

TEST(FormatSpecDatetime, GuessedColumnSettlesAgainAndRejectsOtherForms) {
    Quiet quiet;
    FormatSpecDatetime col(nullptr);
    const char* form = nullptr;
    // Recognition writes the bits straight into the column, but unset stays at 1 until a value is
    // added, which recognises the form again and settles it.
    ASSERT_EQ(check_datetime("10:30", 27, col.dtformbits, form), 1);
    col.dtformspec = form;
    col.add("10:30");
    EXPECT_EQ(col.unset, 0);
    EXPECT_STREQ(col.dtformspec, "%H:%M");
    testing::internal::CaptureStderr();
    // Both add and interpret report a bad value, hence the warning appears twice. Neither changes
    // first or last, as the range below shows.
    col.add("2021-03-04");
    EXPECT_EQ(col.interpret("2021-03-04").i, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Bad time value: 2021-03-04\nBad time value: 2021-03-04\n");
    col.add("09:15");
    EXPECT_EQ(col.first.i, 9 * 3600 + 15 * 60);
    EXPECT_EQ(col.last.i, 37800);
    EXPECT_EQ(saved(col), "time:\t09:15\t10:30\n");
}

TEST(FormatSpecDatetime, MissingValuesAreIgnoredSilently) {
    Quiet quiet;
    auto col = from_line({"date:"});
    testing::internal::CaptureStderr();
    // These texts are skipped before recognition, so they neither settle the form nor cause a
    // warning, and they leave first and last alone once a real date has been added.
    for (const char* missing : {"", "?", "*", "-"}) {
        col->add(missing);
        EXPECT_EQ(col->interpret(missing).i, -1);
    }
    EXPECT_EQ(col->unset, 1);
    col->add("2021-03-04");
    col->add("?");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(col->first.i, 18690);
    EXPECT_EQ(col->last.i, 18690);
}

TEST(FormatSpecDatetime, InitReadsFormsAndValues) {
    Quiet quiet;
    // A form on the line sets bit 4 and may stand alone or with two values. Two values without a
    // form are recognised from their own text. They go into first and last in the order of the
    // line, unsorted: the fifth row keeps 18691 before 18690.
    struct Case {
        std::vector<std::string> line;
        int bits;
        const char* form;
        int first, last;
    } cases[] = {
        {{"date:", "%d.%m.%Y"}, 6, "%d.%m.%Y", -1, -1},
        {{"time:", "%I:%M %p"}, 5, "%I:%M %p", -1, -1},
        {{"datetime:", "%Y-%m-%d %H:%M"}, 7, "%Y-%m-%d %H:%M", -1, -1},
        {{"date:", "2021-03-04", "2021-03-05"}, 2, "%Y-%m-%d", 18690, 18691},
        {{"date:", "2021-03-05", "2021-03-04"}, 2, "%Y-%m-%d", 18691, 18690},
        {{"time:", "10:30 PM", "11:00 AM"}, 1, "%I:%M %p", 81000, 39600},
        {{"seconds:", "1600000000", "1600003600"}, 8, nullptr, 1600000000, 1600003600},
        {{"millisec:", "1600000000000", "1600000000999"}, 16, nullptr, 1600000000, 1600000001},
        {{"date:", "%d.%m.%Y", "04.03.2021", "05.03.2021 "}, 6, "%d.%m.%Y", 18690, 18691},
        {{"\"Day\"", "date:", "%d.%m.%Y"}, 6, "%d.%m.%Y", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line[0] + " " + c.line[1]);
        testing::internal::CaptureStderr();
        auto col = from_line(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(col->unset, 0);
        EXPECT_EQ(col->dtformbits, c.bits);
        EXPECT_EQ(nullable(col->dtformspec), nullable(c.form));
        EXPECT_EQ(col->first.i, c.first);
        EXPECT_EQ(col->last.i, c.last);
    }
    // A value of the line that fits the form but not the range is kept as -1.
    testing::internal::CaptureStderr();
    auto col = from_line({"date:", "2021-03-04", "2040-01-01"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad date value: 2040-01-01\n");
    EXPECT_EQ(col->unset, 0);
    EXPECT_EQ(col->first.i, 18690);
    EXPECT_EQ(col->last.i, -1);
}

TEST(FormatSpecDatetime, InitWarnsAboutUnusableArguments) {
    Quiet quiet;
    // The number of arguments decides which complaint is made: one is expected to be a form, two
    // to be values of one form, three a form with two values. More are refused, and the warning
    // quotes only the first four. The form must also suit the kind, so "%H:%M" is bad for a date.
    struct Case {
        std::vector<std::string> line;
        int bits;
        const char* warning;
    } cases[] = {
        {{"seconds:", "1600000000"}, 8, "Too few seconds format arguments: 1600000000\n"},
        {{"millisec:", "%Y"}, 16, "Too few millisec format arguments: %Y\n"},
        {{"datetime:", "%Y-%m-%d"},
         3,
         "Bad datetime format form specification argument: %Y-%m-%d\n"},
        {{"date:", "%H:%M"}, 2, "Bad date format form specification argument: %H:%M\n"},
        {{"date:", "plain"}, 2, "Bad date format form specification argument: plain\n"},
        {{"time:", ""}, 1, "Bad time format form specification argument: \n"},
        {{"time:", "10:30", "2021-03-04"}, 1, "Strange time format arguments: 10:30 2021-03-04\n"},
        {{"date:", "2021-03-04", "03/05/2021"},
         2,
         "Strange date format arguments: 2021-03-04 03/05/2021\n"},
        {{"datetime:", "2021-03-04", "2021-03-05"},
         3,
         "Strange datetime format arguments: 2021-03-04 2021-03-05\n"},
        {{"seconds:", "1600000000000", "1600000000001"},
         8,
         "Strange seconds format arguments: 1600000000000 1600000000001\n"},
        {{"millisec:", "1600000000000", "1600000000"},
         16,
         "Strange millisec format arguments: 1600000000000 1600000000\n"},
        {{"seconds:", "%s", "1600000000", "1600000001"},
         8,
         "Too many seconds format arguments: %s 1600000000 1600000001\n"},
        {{"date:", "%H:%M", "10:30", "11:30"},
         2,
         "Bad date format form specification argument: %H:%M\n"},
        {{"date:", "%d.%m.%Y", "04.03.2021", "2021-03-05"},
         2,
         "Non-matching date format arguments: %d.%m.%Y 04.03.2021 2021-03-05\n"},
        {{"time:", "a", "b", "c", "d", "e"}, 1, "Too many time format arguments: a b c d ...\n"},
        {{"millisec:", "a", "b", "c", "d"},
         16,
         "Too many millisec format arguments: a b c d ...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        testing::internal::CaptureStderr();
        auto col = from_line(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        // Whatever was wrong, the column ends as if the line had held the kind alone: unset, with
        // the bits of its kind and neither form nor values. Even a good form is given up when the
        // values do not match it.
        EXPECT_EQ(col->unset, 1);
        EXPECT_EQ(col->dtformbits, c.bits);
        EXPECT_EQ(col->dtformspec, nullptr);
        EXPECT_EQ(col->first.i, -1);
        EXPECT_EQ(col->last.i, -1);
    }
    global_format_quiet = 1;
    testing::internal::CaptureStderr();
    auto col = from_line({"time:", "a", "b", "c", "d"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Whatever column a line came from, writing it, reading it back and writing
// it again gives the same line and the same column.
TEST(FormatSpecDatetime, SavedLineReadsBackToTheSameColumn) {
    Quiet quiet;
    // Lines written from a user form contain that form, the others only the two end values.
    // Fractions and spellings are normalised in the first writing, so 10:30:15.5 becomes 10:30:15
    // and 1600000000999 becomes 1600000001000, and the second writing has nothing left to change.
    struct Case {
        std::vector<std::string> line;
        std::vector<const char*> values;
        const char* expected;
    } cases[] = {
        {{"date:"}, {"2021-03-05", "2021-03-04"}, "date:\t2021-03-04\t2021-03-05\n"},
        {{"date:"}, {"Jan 05 2021"}, "date:\tJan 05 2021\tJan 05 2021\n"},
        {{"time:"}, {"10:30 PM", "09:15 am"}, "time:\t09:15 AM\t10:30 PM\n"},
        {{"time:"}, {"(10:30)", "(11:45)"}, "time:\t(10:30)\t(11:45)\n"},
        {{"datetime:"}, {"2021-03-04 10:30"}, "datetime:\t2021-03-04 10:30\t2021-03-04 10:30\n"},
        {{"datetime:"},
         {"12/31/2021 10:30:15.5"},
         "datetime:\t12/31/2021 10:30:15\t12/31/2021 10:30:15\n"},
        {{"seconds:"}, {"1600003600", "1600000000"}, "seconds:\t1600000000\t1600003600\n"},
        {{"millisec:"},
         {"1600000000999", "1600000000000"},
         "millisec:\t1600000000000\t1600000001000\n"},
        {{"date:", "%d.%m.%Y"}, {}, "date:\t%d.%m.%Y\n"},
        {{"date:", "%d.%m.%Y"},
         {"05.03.2021", "04.03.2021"},
         "date:\t%d.%m.%Y\t04.03.2021\t05.03.2021\n"},
        {{"datetime:", "%d.%m.%Y %H:%M"},
         {"04.03.2021 10:30"},
         "datetime:\t%d.%m.%Y %H:%M\t04.03.2021 10:30\t04.03.2021 10:30\n"},
        {{"\"Opened\"", "time:", "%H.%M"}, {"10.30"}, "\"Opened\"\ttime:\t%H.%M\t10.30\t10.30\n"},
        {{"date:", "%Y%t%m"}, {"2021 03"}, "date:\t%Y%t%m\t2021 03\t2021 03\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        testing::internal::CaptureStderr();
        auto col = from_line(c.line);
        for (const char* v : c.values) {
            col->add(v);
        }
        std::string line = saved(*col);
        EXPECT_EQ(line, c.expected);
        // The newline ends the saved line and is not part of its last field, so it is cut off
        // before the line is split.
        Line tokens(line.substr(0, line.find('\n')));
        FormatSpecDatetime again(nullptr);
        again.init(tokens.get());
        EXPECT_EQ(saved(again), line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Values or a user form on the line settle the column as it is read. A line with the kind
        // alone would leave it unset.
        EXPECT_EQ(again.unset, c.values.empty() && !(col->dtformbits & 4) ? 1 : 0);
        EXPECT_EQ(again.dtformbits, col->dtformbits);
        EXPECT_EQ(again.first.i, col->first.i);
        EXPECT_EQ(again.last.i, col->last.i);
        EXPECT_EQ(nullable(again.name), nullable(col->name));
    }
}

TEST(FormatSpecDatetime, CopyOwnsItsForm) {
    Quiet quiet;
    auto col = from_line({"\"Day\"", "date:", "%d.%m.%Y", "04.03.2021", "05.03.2021"});
    FormatSpec* twin = col->copy();
    auto* dt = dynamic_cast<FormatSpecDatetime*>(twin);
    ASSERT_NE(dt, nullptr);
    // Different pointers with equal texts show that the form was duplicated and not shared; the
    // name is checked the same way.
    EXPECT_NE(dt->dtformspec, col->dtformspec);
    EXPECT_STREQ(dt->dtformspec, "%d.%m.%Y");
    EXPECT_NE(dt->name, col->name);
    EXPECT_EQ(saved(*twin), saved(*col));
    // The copy is deleted before the original is used again. With a shared form the next two lines
    // would read freed memory.
    delete twin;
    EXPECT_EQ(col->interpret("06.03.2021").i, 18692);
    EXPECT_STREQ(col->represent(intfloat(18692)), "06.03.2021");

    // An unset column has null for both name and form, and copying has to keep them null instead
    // of duplicating a text.
    FormatSpecDatetime unset(nullptr);
    unset.dtformbits = 8;
    FormatSpec* plain = unset.copy();
    auto* pd = dynamic_cast<FormatSpecDatetime*>(plain);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(pd->unset, 1);
    EXPECT_EQ(pd->dtformbits, 8);
    EXPECT_EQ(pd->dtformspec, nullptr);
    EXPECT_EQ(pd->name, nullptr);
    delete plain;
}

// ---------------------------------------------------------------- takeover

std::unique_ptr<FormatSpecDatetime> guessed(const char* text) {
    auto col = std::make_unique<FormatSpecDatetime>(nullptr);
    const char* form = nullptr;
    // The column is left as the guess leaves it: bits and form filled in, unset still 1, and the
    // guessed text itself not counted as a value.
    EXPECT_EQ(check_datetime(text, 27, col->dtformbits, form), 1);
    col->dtformspec = form;
    return col;
}

TEST(FormatSpecDatetime, UsurpReplaysTheUndecidedTexts) {
    Quiet quiet;
    FormatSpecUnknown ele(nullptr);
    // The texts are kept by a column whose kind is still undecided. "0" is added twice, yet one
    // warning is expected for it below.
    for (const char* text : {"2021-03-05", "0", "?", "2021-03-04", "0"}) {
        ele.add(text);
    }
    auto col = guessed("2021-03-06");
    testing::internal::CaptureStderr();
    // usurp takes the kept texts over as values, and the one that is no date is reported and
    // passed by. The text used for the guess is not among them, so last is 18691 until 2021-03-06
    // is added.
    col->usurp(&ele);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized date form: 0\n");
    EXPECT_EQ(col->unset, 0);
    EXPECT_EQ(col->dtformbits, 2);
    EXPECT_STREQ(col->dtformspec, "%Y-%m-%d");
    EXPECT_EQ(col->first.i, 18690);
    EXPECT_EQ(col->last.i, 18691);
    col->add("2021-03-06");
    EXPECT_EQ(col->last.i, 18692);
}

// The first recognisable text settles the form in any kind, a number form too.
TEST(FormatSpecDatetime, UsurpSettlesOnTheFirstRecognisedForm) {
    Quiet quiet;
    FormatSpecUnknown ele(nullptr);
    // The column was guessed as a date, but its first kept text is a number. The bits change from
    // 2 to 8 and the form goes, after which a date counts as a bad value. The 13-digit text rounds
    // to 1600000000 and leaves the range as it is.
    for (const char* text : {"1600003600", "1600000000", "1600000000500"}) {
        ele.add(text);
    }
    auto col = guessed("2021-03-04");
    testing::internal::CaptureStderr();
    col->usurp(&ele);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(col->dtformbits, 8);
    EXPECT_EQ(col->dtformspec, nullptr);
    EXPECT_EQ(col->first.i, 1600000000);
    EXPECT_EQ(col->last.i, 1600003600);
    testing::internal::CaptureStderr();
    col->add("2021-03-04");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad seconds value: 2021-03-04\n");

    FormatSpecUnknown empty(nullptr);
    // With nothing but a missing value to take over, there is no text to settle on, and the guess
    // must survive unchanged.
    empty.add("?");
    auto untouched = guessed("10:30");
    untouched->usurp(&empty);
    EXPECT_EQ(untouched->unset, 1);
    EXPECT_EQ(untouched->dtformbits, 1);
    EXPECT_STREQ(untouched->dtformspec, "%H:%M");
    EXPECT_EQ(untouched->first.i, -1);
}

}  // namespace

// Inference with each setting on request, against the same files without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "format.h"
#include "settings_scope.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they were written, since results are compared as whole texts. A
// file that is empty or can't be opened gives an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The saved format file and all of stderr, both as text, so that comparisons also cover the order
// of columns and of warnings.
struct Inferred {
    std::string form;
    std::string warnings;
};

// A data file and, when given, the format file it refines, in a fresh folder.
class InferRun {
  public:
    InferRun() {
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer and
        // pattern holds the real path afterwards. If it fails, dir_ stays empty.
        std::string pattern = testing::TempDir() + "colsift_options_XXXXXX";
        dir_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~InferRun() {
        // The overload with an error code doesn't throw on a failed removal, which in a destructor
        // would end the program.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A copy would remove the same folder a second time, and while the other object still needs
    // it.
    InferRun(const InferRun&) = delete;
    InferRun& operator=(const InferRun&) = delete;

    // Infers the format of `data` under `settings` (refining `existing` when
    // it is not empty) and gives what is saved and what was warned.
    Inferred infer(const std::string& data, const InferSettings& settings,
                   const std::string& existing = "") {
        // The temporary stream is closed at the end of the statement, so the data is completely on
        // disk before construct opens the file.
        std::ofstream(dir_ / "data.tsv", std::ios::binary) << data;
        fs::path form_path = dir_ / "data.form";
        // The same path serves as the format to refine and as the place to save. Removing it first
        // keeps the output of an earlier infer in this folder from being taken for this run's.
        fs::remove(form_path);
        if (!existing.empty()) {
            std::ofstream(form_path, std::ios::binary) << existing;
        }
        // Declared before the Format, so the settings are in force while it reads, infers, saves
        // and is destroyed.
        SettingsScope scope(settings);
        Inferred got;
        testing::internal::CaptureStderr();
        {
            // The inner block destroys the Format before the capture ends, so anything printed
            // during its destruction would count among the warnings too.
            Format form;
            if (!existing.empty()) {
                // Has to come before construct, which refines the columns it finds instead of
                // making new ones.
                EXPECT_EQ(form.read(form_path.c_str()), 1);
            }
            EXPECT_EQ(form.construct((dir_ / "data.tsv").c_str()), 1);
            EXPECT_EQ(form.save(form_path.c_str()), 1);
        }
        got.warnings = testing::internal::GetCapturedStderr();
        got.form = read_text(form_path);
        return got;
    }

    // Reads a format file in a run without any setting and saves it again:
    // gives what is saved and what was warned.
    Inferred reread(const std::string& text) {
        fs::path path = dir_ / "again.form";
        std::ofstream(path, std::ios::binary) << text;
        // A scope without arguments stands for the defaults, so the file must be readable without
        // knowledge of the setting that produced it.
        SettingsScope scope;
        Inferred got;
        testing::internal::CaptureStderr();
        {
            Format form;
            EXPECT_EQ(form.read(path.c_str()), 1);
            EXPECT_EQ(form.save(path.c_str()), 1);
        }
        got.warnings = testing::internal::GetCapturedStderr();
        got.form = read_text(path);
        return got;
    }

  private:
    fs::path dir_;
};

// One data file (and format file to refine), inferred without and with a
// setting. The format file written with the setting must read back without it
// silently and save again unchanged.
struct OptionCase {
    const char* what;
    std::string data;
    InferSettings with;
    // The expected texts are complete. An empty warnings text therefore demands silence, not just
    // the absence of a certain message.
    std::string plain_form;
    std::string plain_warnings;
    std::string option_form;
    std::string option_warnings;
    // Empty means inference from the data alone; a text here is written as a format file and
    // refined in both runs.
    std::string existing = "";
};

// The run without the setting is a control: it shows that a difference comes from the setting, or,
// where both expectations are equal, that the setting leaves such data alone.
void check_cases(const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both runs and the reread of one case share a folder, which a new case replaces, so cases
        // can't see each other's files.
        InferRun run;
        Inferred plain = run.infer(c.data, InferSettings(), c.existing);
        EXPECT_EQ(plain.form, c.plain_form) << "without the setting";
        EXPECT_EQ(plain.warnings, c.plain_warnings) << "without the setting";
        Inferred with = run.infer(c.data, c.with, c.existing);
        EXPECT_EQ(with.form, c.option_form) << "with the setting";
        EXPECT_EQ(with.warnings, c.option_warnings) << "with the setting";
        // Feeds back the text actually saved, not the expected one, so this check still says
        // something when the one above fails.
        Inferred again = run.reread(with.form);
        EXPECT_EQ(again.form, with.form) << "read back without the setting";
        EXPECT_EQ(again.warnings, "") << "read back without the setting";
    }
}

// `count` lines of `text`.
std::string repeated(const std::string& text, int count) {
    // The text may itself hold a line break: repeated("0\n1", 300) gives 600 lines that alternate
    // between 0 and 1.
    std::string lines;
    for (int k = 0; k < count; k++) {
        lines += text + "\n";
    }
    return lines;
}

// The lines from..to, each the number, with `tail` after it.
std::string numbered(int from, int to, const std::string& tail = "") {
    // Both ends are included, so numbered(2, 19) gives 18 lines; from above to gives none.
    std::string lines;
    for (int k = from; k <= to; k++) {
        lines += std::to_string(k) + tail + "\n";
    }
    return lines;
}

// The warnings expected when the whole numbers from..to, both included, are refused in that order
// by a column of the given kind.
std::string bad_values(const char* kind, int from, int to) {
    std::string lines;
    for (int k = from; k <= to; k++) {
        lines += std::string("Bad ") + kind + " value: " + std::to_string(k) + "\n";
    }
    return lines;
}

// Like the other makers of settings below, changes one field and leaves the rest at their
// defaults, so a case tests one setting by itself.
InferSettings exact() {
    InferSettings s;
    s.exact = 1;
    return s;
}

// By default an undecided column is judged once 501 values are in, and later values can't change
// the kind. Sorted data is then judged by its beginning. With exact set, the judgement waits for
// the end of the file.
TEST(ExactOption, UndecidedColumnsWaitForAllTheirValues) {
    // 250 zeros and 251 ones are exactly the 501 values that trigger the judgement, so the column
    // turns binary and refuses 2 to 19. All together are 20 texts over a span of 19, which is
    // discrete.
    const std::string sorted_counts = "count\n" + repeated("0", 250) + repeated("1", 251) +
                                      numbered(2, 19);
    // Ten years of 51 lines each are 510 values, so the 501st still falls in 1999: ten texts over
    // a span of 9 make a symbol column. Up to 2013 there are 24 texts over a span of 23, enough
    // for a continuous one.
    std::string sorted_years;
    for (int year = 1990; year <= 1999; year++) {
        sorted_years += repeated(std::to_string(year), 51);
    }
    sorted_years = "year\n" + sorted_years + numbered(2000, 2013);
    // The setting also changes what becomes of the first line. A symbol column doesn't vote for a
    // header, so "year" ends among its symbols, while over a continuous column it is a name; with
    // "code" it goes the other way. The row that starts with 2 shows a first line of data counted
    // in the judgement: with exact, 0 to 2 is discrete instead of binary with one bad value.
    check_cases({
        {"sorted counts: binary from the first 501, discrete from all",
         sorted_counts, exact(), "\"count\"\tbinary:\n", bad_values("binary", 2, 19),
         "\"count\"\tdiscr:\t20\n", ""},
        {"sorted years: ten symbols from the first 501, a range from all",
         sorted_years, exact(),
         "symbol:\t1990\t1991\t1992\t1993\t1994\t1995\t1996\t1997\t1998\t1999\t2000"
         "\t2001\t2002\t2003\t2004\t2005\t2006\t2007\t2008\t2009\t2010\t2011\t2012\t2013\tyear\n",
         "", "\"year\"\tcont:\t1990\t2013\n", ""},
        {"fewer than 501 values: judged at the end either way",
         "count\n" + repeated("0", 100) + repeated("1", 100) + numbered(2, 19), exact(),
         "\"count\"\tdiscr:\t20\n", "", "\"count\"\tdiscr:\t20\n", ""},
        {"a value that decides by itself still does at once",
         "count\n" + repeated("0\n1", 300) + "-4\n" + numbered(1, 3), exact(),
         "\"count\"\tbinary:\n", "Bad binary value: -4\nBad binary value: 2\nBad binary value: 3\n",
         "\"count\"\tcont:\t-4\t3\n", ""},
        {"a word makes a symbol column of all values",
         "code\n" + repeated("1", 600) + "x\n", exact(), "\"code\"\tdiscr:\t1\t1\n",
         "Bad discr value: x\n", "symbol:\t1\tcode\tx\n", ""},
        {"a first line of data counts among all the values",
         "2\n" + repeated("0\n1", 300), exact(), "binary:\n", "Bad binary value: 2\n",
         "discr:\t3\n", ""},
        {"a first line of names does not", "count\n" + repeated("0\n1", 300), exact(),
         "\"count\"\tbinary:\n", "", "\"count\"\tbinary:\n", ""},
        {"two values throughout: binary either way",
         "flag\n" + repeated("0\n1", 400), exact(), "\"flag\"\tbinary:\n", "",
         "\"flag\"\tbinary:\n", ""},
    });
}

TEST(ExactOption, SettingReadsBack) {
    SettingsScope scope;
    EXPECT_EQ(get_format_exact(), 0);
    // Any value other than 0 switches the setting on and is stored as 1.
    set_format_exact(7);
    EXPECT_EQ(get_format_exact(), 1);
}

InferSettings header(int mode) {
    InferSettings s;
    s.header = mode;
    return s;
}

// Guessing fails for names over columns that are all symbols, since these don't vote, and for
// names that are numbers. The setting replaces the vote in both directions.
TEST(HeaderOption, FirstLineAsNamesOrAsData) {
    const std::string symbols = "name\tcolour\nann\tred\nbob\tblue\n";
    // 1960 and 1961 are readable as continuous values, so the guess takes them as data and they
    // stretch the ranges up to 1960 and 1961.
    const std::string years = "1960\t1961\n1.5\t2.5\n3.5\t4.5\n";
    const std::string two_cont = "cont:\t1\t2\ncont:\t1\t2\n";
    // Told that the first line is data, inference gathers it with the others instead of adding it
    // last. A 5 before zeros and ones then helps to decide: three texts over a span of 5 give a
    // symbol column, where the guess makes a binary one and refuses the 5. In the refining rows a
    // line taken as names is skipped, so 7 and 8 neither widen the ranges 1 to 2 nor become names.
    check_cases({
        {"all symbols, with a header", symbols, header(FORMAT_HEADER_NAMES),
         "symbol:\tann\tbob\tname\nsymbol:\tblue\tcolour\tred\n", "",
         "\"name\"\tsymbol:\tann\tbob\n\"colour\"\tsymbol:\tblue\tred\n", ""},
        {"all symbols, without a header", symbols, header(FORMAT_HEADER_DATA),
         "symbol:\tann\tbob\tname\nsymbol:\tblue\tcolour\tred\n", "",
         "symbol:\tann\tbob\tname\nsymbol:\tblue\tcolour\tred\n", ""},
        {"a header of years over numbers", years, header(FORMAT_HEADER_NAMES),
         "cont:\t1.5\t1960\ncont:\t2.5\t1961\n", "",
         "\"1960\"\tcont:\t1.5\t3.5\n\"1961\"\tcont:\t2.5\t4.5\n", ""},
        {"years as data stay data", years, header(FORMAT_HEADER_DATA),
         "cont:\t1.5\t1960\ncont:\t2.5\t1961\n", "", "cont:\t1.5\t1960\ncont:\t2.5\t1961\n", ""},
        {"a first line that does not fit the kinds: names, or values like any other",
         "abc\t1\n1.5\t2\n2.5\t3\n", header(FORMAT_HEADER_DATA),
         "\"abc\"\tcont:\t1.5\t2.5\n\"1\"\tsymbol:\t2\t3\n", "",
         "symbol:\t1.5\t2.5\tabc\ndiscr:\t1\t3\n", ""},
        {"a first value outside the range: decided with the others",
         "5\n" + repeated("0\n1", 3), header(FORMAT_HEADER_DATA), "binary:\n",
         "Bad binary value: 5\n", "symbol:\t0\t1\t5\n", ""},
        {"a first value that widens a range either way", "-7\t0\n1.5\t1\n2.5\t0\n",
         header(FORMAT_HEADER_DATA), "cont:\t-7\t2.5\nbinary:\n", "", "cont:\t-7\t2.5\nbinary:\n",
         ""},
        {"refining: a line of words is data when told so", "x\ty\n1\t2\n", header(FORMAT_HEADER_DATA),
         two_cont, "", two_cont, "Bad cont value: x\nBad cont value: y\n", two_cont},
        {"refining: a line of numbers is names when told so", "7\t8\n1\t2\n",
         header(FORMAT_HEADER_NAMES), "cont:\t1\t7\ncont:\t1\t8\n", "", two_cont, "", two_cont},
    });
}

TEST(HeaderOption, CheckHeaderFollowsTheSetting) {
    SettingsScope scope;
    Format form;
    ASSERT_EQ(form.simple_construct("cc"), 1);
    char one[] = "1.5";
    char two[] = "2.5";
    // The record is chained by hand from back to front, because the first link needs the address
    // of the second.
    TokenLink second{two, nullptr};
    TokenLink record{one, &second};
    // Both numbers fit continuous columns, so the vote says no header. The same record must then
    // give 1 or 0 purely by the setting.
    EXPECT_EQ(form.check_header(&record), 0);
    set_format_header(FORMAT_HEADER_NAMES);
    EXPECT_EQ(form.check_header(&record), 1);
    set_format_header(FORMAT_HEADER_DATA);
    EXPECT_EQ(form.check_header(&record), 0);
    EXPECT_EQ(get_format_header(), FORMAT_HEADER_DATA);
    // An unknown mode falls back to guessing. The mode before it was FORMAT_HEADER_DATA, so this
    // also shows that the old mode isn't simply kept.
    set_format_header(17);
    EXPECT_EQ(get_format_header(), FORMAT_HEADER_GUESS);
}

InferSettings missing(std::vector<std::string> texts) {
    InferSettings s;
    // Taken by value and moved, which saves a second copy of the list.
    s.missing = std::move(texts);
    return s;
}

TEST(MissingOption, MoreTextsStandForMissingValues) {
    // The two texts strike at different moments. NaN comes after 1.5 has made the first column
    // continuous and is merely a bad value; NA is the first value of the second column and turns
    // it into a symbol column, numbers included.
    const std::string mixed = "x\ty\n1.5\tNA\nNaN\t2.5\n3.5\t4.5\n";
    // Listing just NaN silences the first column but can't rescue the second, where NA is still a
    // symbol. Texts match exactly, so "na" stays a bad value when "NA" is listed.
    check_cases({
        {"NA and NaN mixed", mixed, missing({"NA", "NaN"}),
         "\"x\"\tcont:\t1.5\t3.5\n\"y\"\tsymbol:\t2.5\t4.5\tNA\n", "Bad cont value: NaN\n",
         "\"x\"\tcont:\t1.5\t3.5\n\"y\"\tcont:\t2.5\t4.5\n", ""},
        {"only one of them", mixed, missing({"NaN"}),
         "\"x\"\tcont:\t1.5\t3.5\n\"y\"\tsymbol:\t2.5\t4.5\tNA\n", "Bad cont value: NaN\n",
         "\"x\"\tcont:\t1.5\t3.5\n\"y\"\tsymbol:\t2.5\t4.5\tNA\n", ""},
        {"letter case matters", "x\n1.5\nna\n", missing({"NA"}), "\"x\"\tcont:\t1.5\t1.5\n",
         "Bad cont value: na\n", "\"x\"\tcont:\t1.5\t1.5\n", "Bad cont value: na\n"},
    });
}

TEST(MissingOption, BesideTheTag) {
    SettingsScope scope(missing({"NaN"}));
    // The single tag and the list are held apart: setting the tag after the list must not displace
    // "NaN", and "NAN" shows that letter case counts.
    set_readtoken_unknown_tag("NA");
    EXPECT_EQ(is_unknown("NA"), 1);
    EXPECT_EQ(is_unknown("NaN"), 1);
    EXPECT_EQ(is_unknown("NAN"), 0);
}

InferSettings trim() {
    InferSettings s;
    s.trim = 1;
    return s;
}

// Without trimming, a leading or trailing blank keeps a number from being read as one, so the
// column becomes symbols, header included. Trimming applies to the reading of numbers, dates and
// missing values, and leaves the blanks in symbols as they are.
TEST(TrimOption, PaddedNumbersAndDates) {
    // In the padded counts " 0", "1 " and " 1 " are three texts, but trimmed they are just 0 and
    // 1, hence binary. The bracketed time shows that a trailing blank is accepted even without the
    // setting while a leading one isn't. A field of blanks turns into a missing value, which needs
    // no warning, but "1 5" stays a bad value because blanks inside a field are kept.
    check_cases({
        {"padded numbers", "n\tx\n -3\t 28.980\n 12 \t 3.5 \n", trim(),
         "symbol:\t -3\t 12 \tn\nsymbol:\t 28.980\t 3.5 \tx\n", "",
         "\"n\"\tcont:\t-3\t12\n\"x\"\tcont:\t3.5\t28.98\n", ""},
        {"padded counts", "n\n 0\n1 \n 1 \n", trim(), "symbol:\t 0\t 1 \t1 \tn\n", "",
         "\"n\"\tbinary:\n", ""},
        {"symbols keep their blanks", "c\n red\nblue \n", trim(), "symbol:\t red\tblue \tc\n", "",
         "symbol:\t red\tblue \tc\n", ""},
        {"padded dates", "d\n2020-01-05 \n 2020-02-07\n", trim(),
         "symbol:\t 2020-02-07\t2020-01-05 \td\n", "",
         "\"d\"\tdate:\t2020-01-05\t2020-02-07\n", ""},
        {"a bracketed time", "t\n(10:30) \n (11:45)\n", trim(),
         "\"t\"\ttime:\t(10:30)\t(10:30)\n", "Bad time value:  (11:45)\n", "\"t\"\ttime:\t(10:30)\t(11:45)\n", ""},
        {"fields of blanks are missing", "x\n1.5\n  \n2.5\n", trim(), "\"x\"\tcont:\t1.5\t2.5\n",
         "Bad cont value:   \n", "\"x\"\tcont:\t1.5\t2.5\n", ""},
        {"blanks inside a number are not trimmed", "x\n1.5\n1 5\n", trim(),
         "\"x\"\tcont:\t1.5\t1.5\n", "Bad cont value: 1 5\n", "\"x\"\tcont:\t1.5\t1.5\n",
         "Bad cont value: 1 5\n"},
    });
}

InferSettings more_forms() {
    InferSettings s;
    s.more_forms = 1;
    return s;
}

TEST(MoreFormsOption, NewDateFormsAndTheirNeighbours) {
    const std::string iso = "t\tn\n2010-01-01T01:00:00\t1.5\n2010-01-02T03:00:00\t2.5\n";
    // The first two dates can be read either way round; 14/11/2014 has no month 14 and so works
    // with the day first alone.
    const std::string day_first = "d\n01/02/2014\n03/04/2014\n14/11/2014\n";
    // A reading other than the default one is written into the format file as a form such as
    // %d/%m/%Y, which is what lets the file be read back without the setting. Month-first dates
    // need none and are saved as before. Ranges of dates follow the calendar, so 14.11.2014 stands
    // before 01.12.2014, while the symbol columns sort the same texts by their characters.
    check_cases({
        {"ISO date-times", iso, more_forms(),
         "\"t\"\tsymbol:\t2010-01-01T01:00:00\t2010-01-02T03:00:00\n\"n\"\tcont:\t1.5\t2.5\n", "",
         "\"t\"\tdatetime:\t%Y-%m-%dT%H:%M:%S\t2010-01-01T01:00:00\t2010-01-02T03:00:00\n"
         "\"n\"\tcont:\t1.5\t2.5\n",
         ""},
        {"day first after ambiguous dates", day_first, more_forms(),
         "\"d\"\tdate:\t01/02/2014\t03/04/2014\n", "Bad date value: 14/11/2014\n",
         "\"d\"\tdate:\t%d/%m/%Y\t01/02/2014\t14/11/2014\n", ""},
        {"month first stays month first", "d\n01/02/2014\n12/31/2014\n", more_forms(),
         "\"d\"\tdate:\t01/02/2014\t12/31/2014\n", "", "\"d\"\tdate:\t01/02/2014\t12/31/2014\n",
         ""},
        {"year first with a time", "w\n2015/01/01 01:00:00\n2015/01/02 00:30:00\n", more_forms(),
         "symbol:\t2015/01/01 01:00:00\t2015/01/02 00:30:00\tw\n", "",
         "\"w\"\tdatetime:\t%Y/%m/%d %H:%M:%S\t2015/01/01 01:00:00\t2015/01/02 00:30:00\n", ""},
        {"dotted day first", "d\n14.11.2014\n01.12.2014\n", more_forms(),
         "symbol:\t01.12.2014\t14.11.2014\td\n", "",
         "\"d\"\tdate:\t%d.%m.%Y\t14.11.2014\t01.12.2014\n", ""},
        {"a first line in another form is a header", "2014-01-01\n14/11/2014\n15/11/2014\n",
         more_forms(), "symbol:\t14/11/2014\t15/11/2014\t2014-01-01\n", "",
         "\"2014-01-01\"\tdate:\t%d/%m/%Y\t14/11/2014\t15/11/2014\n", ""},
        {"refining keeps a form that the file gives", day_first, more_forms(),
         "\"d\"\tdate:\t01/02/2014\t03/04/2014\n", "Bad date value: 14/11/2014\n",
         "\"d\"\tdate:\t01/02/2014\t03/04/2014\n", "Bad date value: 14/11/2014\n",
         "\"d\"\tdate:\t01/02/2014\t01/02/2014\n"},
    });
}

// The limit is the highest number of distinct texts a symbol column may have and still be kept.
InferSettings max_symbols(int limit) {
    InferSettings s;
    s.max_symbols = limit;
    return s;
}

TEST(MaxSymbolsOption, FreeTextAroundTheLimit) {
    // Four notes but three distinct ones, since "first" comes twice: a limit of 3 keeps the column
    // and a limit of 2 drops it.
    const std::string notes = "id\tnote\n1.5\tfirst\n2.5\tsecond\n3.5\tthird\n4.5\tfirst\n";
    // 0 is a real limit that drops any symbol column with a text in it, not a way to switch the
    // check off. Columns without a name are counted from 1 in the warning. When refining, symbols
    // from the format file count together with those from the data, so "a" with the new b and c
    // makes three.
    check_cases({
        {"at the limit: kept", notes, max_symbols(3),
         "\"id\"\tcont:\t1.5\t4.5\n\"note\"\tsymbol:\tfirst\tsecond\tthird\n", "",
         "\"id\"\tcont:\t1.5\t4.5\n\"note\"\tsymbol:\tfirst\tsecond\tthird\n", ""},
        {"above the limit: ignored", notes, max_symbols(2),
         "\"id\"\tcont:\t1.5\t4.5\n\"note\"\tsymbol:\tfirst\tsecond\tthird\n", "",
         "\"id\"\tcont:\t1.5\t4.5\n\"note\"\tignored:\n",
         "Symbol column \"note\" has 3 distinct texts, more than 2: ignored\n"},
        {"an unnamed column is told by its number", "1.5\tx\n2.5\ty\n", max_symbols(1),
         "cont:\t1.5\t2.5\nsymbol:\tx\ty\n", "", "cont:\t1.5\t2.5\nignored:\n",
         "Symbol column 2 has 2 distinct texts, more than 1: ignored\n"},
        {"a limit of none", "id\tc\n1.5\tx\n", max_symbols(0),
         "\"id\"\tcont:\t1.5\t1.5\n\"c\"\tsymbol:\tx\n", "",
         "\"id\"\tcont:\t1.5\t1.5\n\"c\"\tignored:\n",
         "Symbol column \"c\" has 1 distinct texts, more than 0: ignored\n"},
        {"refining: gathered symbols count too", "a\nb\nc\n", max_symbols(2),
         "symbol:\ta\tb\tc\n", "", "ignored:\n",
         "Symbol column 1 has 3 distinct texts, more than 2: ignored\n", "symbol:\ta\n"},
    });
}

// All settings at once: each does its part on its own column, and the result
// reads back without them.
TEST(AllOptions, EachDoesItsPartBesideTheOthers) {
    // Each column depends on another setting and would come out differently without it. 520
    // records are needed so that the data goes on after the 501 values at which an undecided
    // column is judged by default.
    std::string data = "count\tsize\tday\tnote\n";
    for (int k = 0; k < 520; k++) {
        // The first 501 values alternate between 0 and 1, then 501 - 499 = 2 up to 519 - 499 = 20
        // follow. That makes 21 texts over a span of 20, discrete if all are waited for and binary
        // otherwise.
        int count = k < 501 ? k % 2 : k - 499;
        // Multiples of 7 give NaN, the remaining multiples of 5 NA, the others a number with a
        // leading blank. Record 0 is NaN and 519 is neither kind of multiple, so the range runs
        // from 1.5 to 519.5.
        std::string size = k % 7 == 0 ? "NaN" : k % 5 == 0 ? "NA" : " " + std::to_string(k) + ".5";
        // 510 dates that can be read either way, then day 510 - 496 = 14 up to 519 - 496 = 23,
        // which can't be months. The reading has to stay open until then.
        std::string day = k < 510 ? "01/02/2014" : std::to_string(k - 496) + "/11/2014";
        // k % 4 gives four distinct notes, one above the limit of 3.
        data += std::to_string(count) + "\t" + size + "\t" + day + "\tnote " +
                std::to_string(k % 4) + "\n";
    }
    InferSettings all;
    all.exact = 1;
    all.header = FORMAT_HEADER_NAMES;
    all.missing = {"NA", "NaN"};
    all.trim = 1;
    all.more_forms = 1;
    all.max_symbols = 3;
    InferRun run;
    Inferred with = run.infer(data, all);
    EXPECT_EQ(with.form,
              "\"count\"\tdiscr:\t21\n\"size\"\tcont:\t1.5\t519.5\n"
              "\"day\"\tdate:\t%d/%m/%Y\t01/02/2014\t23/11/2014\n\"note\"\tignored:\n");
    EXPECT_EQ(with.warnings, "Symbol column \"note\" has 4 distinct texts, more than 3: ignored\n");
    Inferred again = run.reread(with.form);
    EXPECT_EQ(again.form, with.form);
    EXPECT_EQ(again.warnings, "");
}

// Each setting gives the same format file and warnings with one thread and
// with several threads reading small pieces: a day-first reading that stays
// open over most of the file, padded counts, missing texts.
TEST(AllOptions, SameWithSeveralThreads) {
    // A fixed seed, so that a failure can be repeated with the same data.
    std::mt19937 random(5);
    std::string data = "d\tn\tc\tw\n";
    for (int k = 0; k < 20000; k++) {
        // For the first 16000 records both numbers of the date are at most 12 and the order stays
        // open; after that the first lies between 13 and 28 and must be the day. Threads that work
        // on early pieces can't settle this from their own piece.
        int first = k < 16000 ? 1 + static_cast<int>(random() % 12) : 13 + static_cast<int>(random() % 16);
        data += (first < 10 ? "0" : "") + std::to_string(first) + "/0" +
                std::to_string(1 + random() % 9) + "/2014\t";
        // The padding moves from the front to the back at record 9000, where the values also widen
        // from 0 and 1 to 0 up to 39.
        data += k < 9000 ? " " + std::to_string(random() % 2) : std::to_string(random() % 40) + " ";
        const char* c[] = {"NA", "NaN", " 3.5", "-2"};
        // Up to 30 distinct words, above the limit of 20 that the last case sets.
        data += std::string("\t") + c[random() % 4] + "\tw" + std::to_string(random() % 30) + "\n";
    }
    // One setting for each entry, except that the last combines the limit on symbols with a first
    // line read as data, which adds "w" to the words.
    std::vector<InferSettings> cases(5);
    cases[0].more_forms = 1;
    cases[1].trim = 1;
    cases[2].exact = 1;
    cases[3].missing = {"NA", "NaN"};
    cases[4].max_symbols = 20;
    cases[4].header = FORMAT_HEADER_DATA;
    for (const InferSettings& settings : cases) {
        InferRun run;
        set_readtoken_threads(1);
        Inferred one = run.infer(data, settings);
        set_readtoken_threads(8);
        // The file has roughly 440 KB, so pieces of 4096 bytes split it about a hundred times.
        // With the 2 MiB set again below, it would fit in a single piece and the threads would
        // have nothing to share.
        set_readtoken_chunk_size(4096);
        Inferred many = run.infer(data, settings);
        // Threads and piece size are shared by the whole process and are put back before the
        // results are compared.
        set_readtoken_threads(1);
        set_readtoken_chunk_size(2L << 20);
        EXPECT_EQ(many.form, one.form);
        // Compared as one text, so the warnings must also come in the same order, whichever thread
        // met them first.
        EXPECT_EQ(many.warnings, one.warnings);
    }
}

TEST(MaxSymbolsOption, NegativeMeansNoLimit) {
    SettingsScope scope;
    EXPECT_EQ(get_format_max_symbols(), -1);
    // Any negative limit is stored as -1, the value for no limit, so readers of the setting have
    // one number to test for.
    set_format_max_symbols(-5);
    EXPECT_EQ(get_format_max_symbols(), -1);
    set_format_max_symbols(12);
    EXPECT_EQ(get_format_max_symbols(), 12);
}

}  // namespace

/*
 * Tests how a whole format is built from a data file: construct finds a kind for each column, then
 * judges the first line against the finished columns and takes it either as names or as one more
 * record. infer wraps such a run, optionally refining a format file read first, and collects
 * result, kinds, names and warnings for comparison. check_header and extract_header, the two
 * halves of the header step, are also tested directly. Quiet flag and hooks are globals, so tests
 * that expect warnings depend on the flag being 0.
 */
#include "format_support.h"

using namespace formattest;

// ---- inference ----

namespace {

struct Inferred {
    int result;
    std::vector<int> types;
    std::vector<std::string> names;
    std::string warnings;
};

// Infers a format from `data`, first reading `format_file` when given.
Inferred infer(const std::string& data, const char* format_file = nullptr) {
    ScratchDir dir;
    write_text(dir.file("in.data"), data);
    Format form;
    if (format_file) {
        write_text(dir.file("in.form"), format_file);
        // Silences the reading of the format file, so that warnings shown later come from
        // construct. The flag is set to 0 afterwards whatever it was, so a caller that wants
        // silence can't combine it with a format file.
        global_format_quiet = 1;
        form.read(dir.file("in.form").c_str());
        global_format_quiet = 0;
    }
    Inferred out;
    // construct runs inside the capture, and its return value leaves the lambda by reference.
    out.warnings = stderr_of([&] { out.result = form.construct(dir.file("in.data").c_str()); });
    out.types = types_of(form);
    out.names = names_of(form);
    // After a run without columns the length must be 0, not the -1 of a format that was never
    // built.
    EXPECT_EQ(form.length(), static_cast<int>(out.types.size()));
    return out;
}

}  // namespace

TEST_F(QuietOff, ConstructDecidesTheHeaderAgainstTheFinishedColumns) {
    struct Case {
        const char* what;
        std::string data;
        std::vector<int> types;
        std::vector<std::string> names;
    };
    // Columns vote: a text that a column can't read as a value speaks for a header, a readable one
    // against it, and symbol columns and missing values abstain. A header needs more votes for
    // than against, so "x" beside "2" is a tie and the line is data. In the "Age" row, 34 and 27
    // make a symbol column, which abstains, and "Age" becomes a symbol.
    const std::vector<Case> cases = {
        {"words over numbers",
         "Height\tWeight\n1.75\t70.5\n1.62\t55.0\n",
         {3, 3},
         {"Height", "Weight"}},
        {"word over a symbol column", "Age\n34\n27\n", {4}, {"<none>"}},
        {"numbers over numbers", "1\t2\n1.5\t2.5\n3.5\t4.5\n", {3, 3}, {"<none>", "<none>"}},
        {"tie of a word and a number", "x\t2\n1.5\t2.5\n3.5\t4.5\n", {3, 3}, {"<none>", "<none>"}},
        {"all symbol columns", "name\tcity\nann\tparis\nbob\trome\n", {4, 4}, {"<none>", "<none>"}},
        {"missing values only", "-\t?\n1.5\t2.5\n3.5\t4.5\n", {3, 3}, {"<none>", "<none>"}},
        {"quoted names", "\"H\"\t\"W x\n1.5\t2.5\n", {3, 3}, {"H", "W x"}},
        {"a date column", "when\tn\n2020-01-05\t1.5\n2020-01-06\t2.5\n", {5, 3}, {"when", "n"}},
        {"a date over a date column",
         "2020-01-04\t1.5\n2020-01-05\t1.5\n",
         {5, 3},
         {"<none>", "<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        global_format_quiet = 1;
        Inferred out = infer(c.data);
        global_format_quiet = 0;
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.types, c.types);
        EXPECT_EQ(out.names, c.names);
    }
}

// The first line is judged after the others, so its values must still reach the statistics once it
// proves to be data. Here 1 and -7 lower the minima from 1.5 and 2.5, while the first maximum
// stays 3.5.
TEST_F(QuietOff, FirstLineTakenAsDataIsAbsorbedLast) {
    ScratchDir dir;
    write_text(dir.file("in.data"), "1\t-7\n1.5\t2.5\n3.5\t4.5\n");
    Format form;
    ASSERT_EQ(form.construct(dir.file("in.data").c_str()), 1);
    auto* first = static_cast<FormatSpecCont*>(form.nth(0));
    auto* second = static_cast<FormatSpecCont*>(form.nth(1));
    EXPECT_FLOAT_EQ(first->min, 1.0f);
    EXPECT_FLOAT_EQ(first->max, 3.5f);
    EXPECT_FLOAT_EQ(second->min, -7.0f);

    // "Age" becomes a third symbol of the unnamed column.
    write_text(dir.file("age.data"), "Age\n34\n27\n");
    Format ages;
    ASSERT_EQ(ages.construct(dir.file("age.data").c_str()), 1);
    ASSERT_EQ(ages.length(), 1);
    EXPECT_EQ(ages.nth(0)->getnum(), 3);
}

TEST_F(QuietOff, ConstructWarnsAboutShortAndLongRecordsWithTheirLine) {
    Inferred out = infer("h1\th2\n1.5\t2.5\n\n1.5\t2.5\t3.5\n7.5\n2.5\t2.5\n");
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.warnings,
              "Too many values in input, on line 4\nToo few values in input, on line 5\n");
    EXPECT_EQ(out.names, (std::vector<std::string>{"h1", "h2"}));
}

TEST_F(QuietOff, ConstructOfDegenerateFiles) {
    Inferred single = infer("a\tb\n");
    EXPECT_EQ(single.result, 1);
    EXPECT_TRUE(single.types.empty());
    EXPECT_EQ(single.warnings, "Too many values in input, on line 1\n");

    Inferred empty = infer("");
    EXPECT_EQ(empty.result, 1);
    EXPECT_TRUE(empty.types.empty());
    EXPECT_EQ(empty.warnings, "");

    // An empty second line makes no columns; the next line with fields does.
    Inferred blank_second = infer("a\n\n1.5\n");
    EXPECT_EQ(blank_second.types, std::vector<int>{FORMATSPEC_CONT});
    EXPECT_EQ(blank_second.warnings, "");

    Inferred only_blanks = infer("a\n\n\n");
    EXPECT_TRUE(only_blanks.types.empty());
    EXPECT_EQ(only_blanks.warnings, "Too many values in input, on line 1\n");
}

// The result tells the failures apart: 0 when the file can't be opened, -1 when it opens but
// reading fails.
TEST_F(QuietOff, ConstructReportsFilesItCannotRead) {
    ScratchDir dir;
    Format missing;
    EXPECT_EQ(missing.construct(dir.file("none.data").c_str()), 0);
    EXPECT_EQ(missing.length(), -1);
    // A directory opens on Linux but cannot be read.
    Format from_nothing;
    EXPECT_EQ(from_nothing.construct(dir.path().c_str()), -1);
    Format refining;
    // With columns already present construct refines them instead of creating them, and a read
    // error must be reported on that path too.
    refining.simple_construct("c");
    EXPECT_EQ(refining.construct(dir.path().c_str()), -1);
}

// At file level because the hook below is a lambda without captures, which can't reach a local of
// the test.
static std::vector<long> reported_positions;

TEST_F(QuietOff, ConstructReportsItsPositionEveryFewThousandRecords) {
    ScratchDir dir;
    // Of 3 * N + 10 records two are read before the reporting loop, so 3 * N + 8 pass through it:
    // enough for three reports, one for each N, and too few for a fourth.
    const long records = 3 * FORMAT_PROGRESS_RECORDS + 10;
    std::string text;
    for (long k = 0; k < records; k++) {
        text += "1\t2.5\n";
    }
    write_text(dir.file("big.tsv"), text);
    reported_positions.clear();
    global_format_progress = [](long position) { reported_positions.push_back(position); };
    Format form;
    EXPECT_EQ(form.construct(dir.file("big.tsv").c_str()), 1);
    // Removed before the ASSERT, which could otherwise leave the test with the hook still
    // installed.
    global_format_progress = nullptr;
    // Records 1 and 2 are read before the loop that reports.
    ASSERT_EQ(reported_positions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reported_positions.begin(), reported_positions.end()));
    EXPECT_GT(reported_positions.front(), 0);
    EXPECT_LE(reported_positions.back(), static_cast<long>(text.size()));
}

TEST_F(QuietOff, WarningHookRunsBeforeEveryShownWarning) {
    // The marker shows both order and silence: it must stand directly before the warning text, and
    // must be absent when the quiet flag suppresses the warning.
    global_format_before_warning = [] { fputs("<erase>", stderr); };
    std::string shown =
        stderr_of([] { format_warning("Too few values in input, on line %d\n", 3); });
    global_format_quiet = 1;
    std::string silenced = stderr_of([] { format_warning("No format string provided.\n"); });
    global_format_before_warning = nullptr;
    EXPECT_EQ(shown, "<erase>Too few values in input, on line 3\n");
    EXPECT_EQ(silenced, "");
}

// Names are given from left to right: surplus ones are dropped, and columns left over stay
// unnamed. Either way there is one warning and the inference goes on.
TEST_F(QuietOff, HeaderNamesTooFewOrTooMany) {
    Inferred many = infer("a\tb\tc\n1.5\t2.5\n");
    EXPECT_EQ(many.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(many.warnings, "Too many header names in input\n");

    Inferred few = infer("a\n1.5\t2.5\n");
    EXPECT_EQ(few.names, (std::vector<std::string>{"a", "<none>"}));
    EXPECT_EQ(few.warnings, "Too few header names in input\n");
}

TEST_F(QuietOff, RefiningSkipsAHeaderAndKeepsTheNames) {
    Inferred out = infer("a\tb\n1.5\t2.5\n3.5\n", "\"X\"\tcont:\n\"Y\"\tcont:\n");
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.names, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(out.warnings, "Too few values in input, on line 3\n");

    Inferred data_first = infer("1.5\t2.5\n3.5\n", "\"X\"\tcont:\n\"Y\"\tcont:\n");
    EXPECT_EQ(data_first.warnings, "Too few values in input, on line 2\n");
}

TEST_F(QuietOff, DecidedColumnKeepsTheNameFromTheFormatFile) {
    // Decided at a value that settles it, and at the end from the statistics.
    Inferred by_value = infer("1.5\t3\n-2\t4\n", "\"n\"\tunknown:\n\"m\"\tunknown:\n");
    EXPECT_EQ(by_value.types, (std::vector<int>{3, 4}));
    EXPECT_EQ(by_value.names, (std::vector<std::string>{"n", "m"}));
}

// The new column must inherit what the undecided one had gathered. 5 leaves the first column open
// and -3 makes it continuous, so a maximum of 5 proves that the earlier value was carried over.
TEST_F(QuietOff, UndecidedColumnIsReplacedAtOnceByAValueThatSettlesIt) {
    ScratchDir dir;
    write_text(dir.file("in.data"), "h\tw\n5\t1\n-3\t2\n2\tword\n");
    Format form;
    ASSERT_EQ(form.construct(dir.file("in.data").c_str()), 1);
    EXPECT_EQ(types_of(form), (std::vector<int>{3, 4}));
    auto* cont = static_cast<FormatSpecCont*>(form.nth(0));
    EXPECT_FLOAT_EQ(cont->min, -3.0f);
    EXPECT_FLOAT_EQ(cont->max, 5.0f);
    // The symbol column took over 1 and 2 and absorbed the word.
    EXPECT_EQ(form.nth(1)->getnum(), 3);
    EXPECT_EQ(names_of(form), (std::vector<std::string>{"h", "w"}));
}

TEST_F(QuietOff, DecidedColumnNeverChangesKind) {
    // The values that don't fit, such as abc in the column that 1.5 made continuous, would warn
    // here. They are reported, not used to choose another kind.
    global_format_quiet = 1;
    Inferred out = infer("x\ty\n1.5\tabc\nabc\t2\n-4\t3.5\n");
    EXPECT_EQ(out.types, (std::vector<int>{3, 4}));
}

TEST_F(QuietOff, StatisticsAreFirstConsultedAfterThe501stValue) {
    // n copies of 0.5 then 0 then a last value. Once 501 values are absorbed, the
    // statistics (0 to 0.5) make the column continuous at the last value; before
    // that the column stays undecided and ends binary (0 to 1).
    struct Case {
        int halves;
        const char* last;
        int type;
    };
    // In the first row 499 halves and a 0 make 500 values, so the 1 is the 501st and is in the
    // range before the statistics are consulted: 0 to 1, binary. With 500 halves the 501 are
    // complete before the last value arrives, and it comes too late to widen 0 to 0.5.
    const std::vector<Case> cases = {
        {499, "1", FORMATSPEC_BINARY},
        {500, "1", FORMATSPEC_CONT},
        {500, "-", FORMATSPEC_CONT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halves);
        std::string data = "h\n";
        for (int k = 0; k < c.halves; k++) {
            data += "0.5\n";
        }
        data += "0\n";
        data += c.last;
        data += "\n1\n";
        Inferred out = infer(data);
        EXPECT_EQ(out.types, std::vector<int>{c.type});
        EXPECT_EQ(out.names, std::vector<std::string>{"h"});
    }
}

TEST_F(QuietOff, UndecidableColumnStaysUnknown) {
    std::string data = "h\n";
    // 5 to 19 are 15 different texts over a span of 14: too many for a symbol column, too narrow
    // for a continuous one. The column still counts in the header vote, so "h" becomes its name.
    for (int v = 5; v <= 19; v++) {
        data += std::to_string(v) + "\n";
    }
    Inferred out = infer(data);
    EXPECT_EQ(out.types, std::vector<int>{FORMATSPEC_UNKNOWN});
    EXPECT_EQ(out.names, std::vector<std::string>{"h"});

    Inferred missing = infer("h\n-\n?\n");
    EXPECT_EQ(missing.types, std::vector<int>{FORMATSPEC_UNKNOWN});
}

TEST_F(QuietOff, CheckHeaderVotes) {
    ScratchDir dir;
    write_text(dir.file("date.form"), "date:\t%d.%m.%Y\n");
    Format settled_date;
    ASSERT_EQ(settled_date.read(dir.file("date.form").c_str()), 1);

    struct Case {
        const char* letters;
        const char* record;
        int header;
    };
    // Fields beyond the last column have no vote: "a" and "b" after the 1 in a format of one
    // column change nothing. A record shorter than the format is judged by the fields it has, and
    // an empty one is no header.
    const std::vector<Case> cases = {
        {"cc", "a\tb", 1},      {"cc", "1\t2", 0},         {"cc", "a\t2", 0},
        {"ss", "a\tb", 0},      {"cc", "-\t?", 0},         {"cc", "a", 1},
        {"c", "1\ta\tb", 0},    {"xbd-", "a\tb\tc\td", 1}, {"xbd-", "1\t.5\t-2\t3", 0},
        {"D", "2020-01-05", 0}, {"D", "Date", 1},          {"sc", "a\tb", 1},
        {"c", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letters) + " / " + c.record);
        Format form;
        form.simple_construct(c.letters);
        Record record(c.record);
        EXPECT_EQ(form.check_header(record.get()), c.header);
    }
    // A date column that already has a form measures the first line by that form alone, so a date
    // written another way speaks for a header.
    Record other_form("2020-01-05");
    Record own_form("05.01.2020");
    EXPECT_EQ(settled_date.check_header(other_form.get()), 1);
    EXPECT_EQ(settled_date.check_header(own_form.get()), 0);
}

TEST_F(QuietOff, ExtractHeaderStripsQuotes) {
    Format form;
    form.simple_construct("cccc");
    form.nth(3)->setname("kept");
    // The second field has an opening quote without a closing one, and the third is a lone quote
    // that leaves an empty name. The fourth column gets no field and must keep its name.
    Record record("\"a\"\t\"b\t\"");
    EXPECT_EQ(stderr_of([&] { form.extract_header(record.get()); }),
              "Too few header names in input\n");
    EXPECT_EQ(names_of(form), (std::vector<std::string>{"a", "b", "", "kept"}));
}

/*
 * Writes a format file and a data file into a scratch folder, reads the format back, runs
 * format_check and compares either the text report or the counters of its result. check_report
 * carries a case through those steps, and total spells the closing line that the report has when
 * something does not fit. The tables state exact reports for each kind of column, while a random
 * test infers a format from data and then expects the same data to fit it. The last test sets
 * threads and piece size, which outlive a call, and so has to put them back before it ends.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contract_support.h"
#include "format.h"
#include "formatcheck.h"

namespace {

using namespace contract_test;

// Builds the closing line of a report, whose wording stays plural even for one. The arguments go
// in the order of the sentence: misfitting values of all values, columns holding misfits of all
// columns, records of the wrong length of all records. A surplus field is not counted as a value
// and a blank line is not a record: two columns over records of 2, 1, 3, 0 and 2 fields give 7
// values (2+1+2+2) and 4 records.
std::string total(long misfits, long values, int columns, int of, long records, long of_records) {
    return "Total: " + std::to_string(misfits) + " of " + std::to_string(values) + " values in " +
           std::to_string(columns) + " of " + std::to_string(of) + " columns do not fit, " +
           std::to_string(records) + " of " + std::to_string(of_records) +
           " records have too few or too many values\n";
}

// Reads the format file, checks the data against it and gives the report.
std::string check_report(const std::string& form_text, const std::string& data,
                         FormatCheckResult* out = nullptr) {
    // The folder goes away when the function returns, so a caller that wants more than the report
    // gets a copy of the result through `out`, not a path.
    Scratch scratch;
    std::string form_path = scratch.write("data.form", form_text);
    std::string data_path = scratch.write("data.txt", data);
    Format form;
    // Whatever reading the format file prints is captured and dropped here; only its return value
    // is tested.
    warnings_of([&]() { EXPECT_EQ(form.read(form_path.c_str()), 1); });
    FormatCheckResult result;
    EXPECT_EQ(format_check(form, data_path.c_str(), result), 1);
    if (out) {
        *out = result;
    }
    // Data that fits gives an empty report, without even the closing line, which is why the cases
    // that fit expect "".
    return format_check_report(result);
}

// One row of the table: the format file and the data as literal text, and the full report expected
// from them. The report is a std::string because rows join their column lines with the result of
// total.
struct CheckCase {
    const char* what;
    const char* form;
    const char* data;
    std::string report;
};

// One column at a time: data that fits it, and data that breaks it in each
// way its line can be broken. The first data line always fits, so it is never
// taken for a header.
TEST(FormatCheck, EachKindFitsAndBreaks) {
    // A single number n after discr stands for the range 0 to n-1, while two numbers give both
    // ends, included. In "columns in order", discr with 3 therefore takes 0 and rejects 3 and 7;
    // with 5 and 9 outside 1 to 2 in the first column and the unlisted b in the second, that makes
    // 5 misfits of 9 values. Each column line counts all its misfits but quotes only the first,
    // with its line number in the data file, so a skipped header or a blank line still moves that
    // number on.
    const CheckCase cases[] = {
        {"binary fits", "binary:\n", "0\n1\n0.5\n?\n1e-3\n", ""},
        {"binary above, below, word", "binary:\n", "0\n2\n-0.5\nabc\n1\n",
         "Column 1 (binary): 3 values do not fit, the first on line 2: 2\n" +
             total(3, 5, 1, 1, 0, 5)},
        {"discr fits", "discr:\t1\t6\n", "1\n6\n3\n-\n", ""},
        {"discr below", "discr:\t1\t6\n", "3\n0\n",
         "Column 1 (discr): 1 value does not fit, the first on line 2: 0\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"discr above", "discr:\t1\t6\n", "3\n7\n",
         "Column 1 (discr): 1 value does not fit, the first on line 2: 7\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"discr fraction, word", "discr:\t10\n", "3\n2.5\nx\n",
         "Column 1 (discr): 2 values do not fit, the first on line 2: 2.5\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"discr negative range", "discr:\t-5\t-2\n", "-3\n-6\n",
         "Column 1 (discr): 1 value does not fit, the first on line 2: -6\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"discr without range takes integers", "discr:\n", "-3\n100\n", ""},
        {"discr without range, fraction", "discr:\n", "-3\n0.5\n",
         "Column 1 (discr): 1 value does not fit, the first on line 2: 0.5\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"cont fits", "cont:\t1.5\t2.5\n", "1.5\n2.5\n2\n*\n", ""},
        {"cont below, above, word", "cont:\t1.5\t2.5\n", "2\n1.4\n2.6\nabc\n",
         "Column 1 (cont): 3 values do not fit, the first on line 2: 1.4\n" +
             total(3, 4, 1, 1, 0, 4)},
        {"cont bounds as written", "cont:\t1.234567\t2\n", "1.234567\n2\n", ""},
        {"cont just below the lower bound", "cont:\t1.234567\t2\n", "1.5\n1.234566\n",
         "Column 1 (cont): 1 value does not fit, the first on line 2: 1.234566\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"cont without range", "cont:\n", "-1e6\n3\nabc\n",
         "Column 1 (cont): 1 value does not fit, the first on line 3: abc\n" +
             total(1, 3, 1, 1, 0, 3)},
        {"symbol fits", "symbol:\tlow\thigh\n", "low\nhigh\n*\n", ""},
        {"symbol unlisted, other case", "symbol:\tlow\thigh\n", "mid\nLow\nhigh\n",
         "Column 1 (symbol): 2 values do not fit, the first on line 1: mid\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"symbol without list", "symbol:\n", "anything\n42\n", ""},
        {"date fits", "date:\t2021-03-04\t2021-03-10\n", "2021-03-05\n2021-03-04\n2021-03-10\n",
         ""},
        {"date after, before, other form, word", "date:\t2021-03-04\t2021-03-10\n",
         "2021-03-05\n2021-03-11\n2021-03-03\n04.03.2021\nabc\n",
         "Column 1 (date): 4 values do not fit, the first on line 2: 2021-03-11\n" +
             total(4, 5, 1, 1, 0, 5)},
        {"date form given", "date:\t%d.%m.%Y\n", "05.03.2021\n2021-03-05\n",
         "Column 1 (date): 1 value does not fit, the first on line 2: 2021-03-05\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"date form settled by the first value", "date:\n", "2021-03-05\n2021-04-01\n05.03.2021\n",
         "Column 1 (date): 1 value does not fit, the first on line 3: 05.03.2021\n" +
             total(1, 3, 1, 1, 0, 3)},
        {"time span and kind", "time:\t09:00\t17:00\n", "12:30\n18:00\n2021-03-05\n",
         "Column 1 (time): 2 values do not fit, the first on line 2: 18:00\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"datetime fits", "datetime:\t2021-03-04 08:00\t2021-03-04 18:00\n", "2021-03-04 12:00\n",
         ""},
        {"datetime after, date alone", "datetime:\t2021-03-04 08:00\t2021-03-04 18:00\n",
         "2021-03-04 12:00\n2021-03-04 19:00\n2021-03-04\n",
         "Column 1 (datetime): 2 values do not fit, the first on line 2: 2021-03-04 19:00\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"millisec span, word", "millisec:\t1600000000000\t1600000001000\n",
         "1600000000500\n1700000000000\nabc\n",
         "Column 1 (millisec): 2 values do not fit, the first on line 2: 1700000000000\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"seconds span and digits", "seconds:\t1600000000\t1600003600\n",
         "1600000100\n1700000000\n12345\n",
         "Column 1 (seconds): 2 values do not fit, the first on line 2: 1700000000\n" +
             total(2, 3, 1, 1, 0, 3)},
        {"ignored takes everything", "\"id\"\tignored:\n", "x\n1\n", ""},
        {"undecided takes everything", "unknown:\ncont:\n", "5\t1.5\nabc\t2\n", ""},
        {"named column", "\"h\"\tcont:\t1\t2\n", "1.5\n3\n",
         "Column 1 \"h\" (cont): 1 value does not fit, the first on line 2: 3\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"header skipped and counted", "\"h\"\tcont:\t1\t2\n", "height\n1.5\n3\n",
         "Column 1 \"h\" (cont): 1 value does not fit, the first on line 3: 3\n" +
             total(1, 2, 1, 1, 0, 2)},
        {"columns in order", "cont:\t1\t2\nsymbol:\ta\ndiscr:\t3\n", "1\ta\t0\n5\tb\t3\n9\ta\t7\n",
         "Column 1 (cont): 2 values do not fit, the first on line 2: 5\n"
         "Column 2 (symbol): 1 value does not fit, the first on line 2: b\n"
         "Column 3 (discr): 2 values do not fit, the first on line 2: 3\n" +
             total(5, 9, 3, 3, 0, 3)},
        {"too few and too many values", "cont:\ncont:\n", "1\t2\n1\n1\t2\t3\n\n4\t5\n",
         "Records with too few values: 1, the first on line 2\n"
         "Records with too many values: 1, the first on line 3\n" +
             total(0, 7, 0, 2, 2, 4)},
        {"misfit with a line end in it", "symbol:\ta\n", "a\nb\tc\n",
         "Column 1 (symbol): 1 value does not fit, the first on line 2: b\n"
         "Records with too many values: 1, the first on line 2\n" +
             total(1, 2, 1, 1, 1, 2)},
    };
    // The expectation does not end the test on failure, so one run shows every row that differs,
    // each named by its `what`.
    for (const CheckCase& c : cases) {
        EXPECT_EQ(check_report(c.form, c.data), c.report) << c.what;
    }
}

// The check reads data through the token reader's process-wide settings, so separator, quote and
// missing tag set here must hold inside format_check too. NA then counts as missing and fits a
// range of 1 to 6.
TEST(FormatCheck, ReaderSettingsApply) {
    // Declared first so that its destructor restores separator, quote and tag however the test
    // ends; the other tests here rely on TAB-separated data.
    ReaderSettings settings(',');
    set_readtoken_unknown_tag("NA");
    set_readtoken_quote_delim('"');
    EXPECT_EQ(check_report("discr:\t1\t6\nsymbol:\ta b\n", "1,\"a b\"\nNA,\"a b\"\n"), "");
    // A symbol is looked up as it is saved: a TAB or line end in a value as a space.
    EXPECT_EQ(check_report("discr:\t1\t6\nsymbol:\ta b\n", "1,\"a\tb\"\n2,\"a\nb\"\n"), "");
    // The comma inside the quotes does not split the field: the second record stays at two values,
    // 2 and a,b, and only a,b is missing from the symbol list. That makes 1 misfit of 4 values and
    // no record of the wrong length.
    EXPECT_EQ(check_report("discr:\t1\t6\nsymbol:\ta b\n", "1,a b\n2,\"a,b\"\n"),
              "Column 2 (symbol): 1 value does not fit, the first on line 2: a,b\n" +
                  total(1, 4, 1, 2, 0, 2));
}

TEST(FormatCheck, ResultCountsAndNames) {
    FormatCheckResult r;
    check_report("\"a\"\tcont:\t0\t1\n\"\"\tbinary:\n", "x\ty\n0.5\t3\n2\t4\n0.5\n", &r);
    EXPECT_EQ(r.columns, 2);
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.values, 5);
    EXPECT_EQ(r.misfits(), 3);
    // Fatal on failure, because the lines below index the vector.
    ASSERT_EQ(r.misfit_columns.size(), 2u);
    EXPECT_EQ(r.misfit_columns[0].name, "a");
    EXPECT_EQ(r.misfit_columns[0].first_line, 3);
    // An empty name in quotes is still a name. `named` tells such a column from one whose format
    // line gives no name, which the name text alone could not do.
    EXPECT_EQ(r.misfit_columns[1].named, true);
    EXPECT_EQ(r.misfit_columns[1].name, "");
    EXPECT_EQ(r.misfit_columns[1].kind, "binary");
    EXPECT_EQ(r.misfit_columns[1].misfits, 2);
    EXPECT_EQ(r.short_records, 1);
    EXPECT_EQ(r.first_short_line, 4);
    EXPECT_FALSE(r.fits());
}

// The check leaves the format as it was, a date column with an open form
// and a symbol column included, and says nothing on standard error.
TEST(FormatCheck, ChangesNothing) {
    // The first data line would tempt a check into changes: it settles the open date form, brings
    // an unlisted symbol and a number beyond the range. None of that may reach the Format object,
    // or a later save would write a different file.
    Scratch scratch;
    std::string form_text = "date:\nsymbol:\ta\ncont:\t1\t2\nunknown:\n";
    std::string form_path = scratch.write("data.form", form_text);
    std::string data_path = scratch.write("data.txt", "2021-03-05\tb\t5\t7\n05.03.2021\tc\t0\tx\n");
    Format form;
    warnings_of([&]() { form.read(form_path.c_str()); });
    std::string before = warnings_of([&]() { saved(form, scratch); });
    FormatCheckResult result;
    std::string said = warnings_of([&]() { format_check(form, data_path.c_str(), result); });
    EXPECT_EQ(said, "");
    // The date in the second form is one misfit, b and c are two, 5 and 0 outside 1 to 2 are two
    // more, and the undecided column takes both 7 and x: five together.
    EXPECT_EQ(result.misfits(), 5);
    // Saving must give back the text that was read, with the date line still without a form, the
    // symbol list still only a, and the range still 1 to 2.
    warnings_of([&]() { EXPECT_EQ(saved(form, scratch), form_text); });
}

// Two failures are told apart by the return value: 0 for a path that does not exist, -1 for a
// folder, which is there but yields no data when read.
TEST(FormatCheck, FilesThatCannotBeRead) {
    Scratch scratch;
    Format form;
    form.simple_construct("c");
    FormatCheckResult result;
    EXPECT_EQ(format_check(form, scratch.path("absent.txt").c_str(), result), 0);
    std::filesystem::create_directory(scratch.path("dir"));
    EXPECT_EQ(format_check(form, scratch.path("dir").c_str(), result), -1);
}

// Random values of every kind: a format file inferred from data fits that
// data whenever inference absorbed it without a warning.
std::string random_value(std::mt19937& rng, int kind) {
    // One draw drives both the value and whether it is missing. The generator's raw sequence is
    // fixed by the C++ standard but the distribution's mapping is not, so another standard library
    // may turn the same seed into other data.
    std::uniform_int_distribution<int> pick(0, 999999);
    int n = pick(rng);
    char text[64];
    switch (kind) {
        case 0:
            snprintf(text, sizeof text, "%d", n % 40);
            break;
        case 1:
            snprintf(text, sizeof text, "%.7g", (n - 500000) / 1234.5678);
            break;
        case 2:
            snprintf(text, sizeof text, "w%d", n % 9);
            break;
        case 3:
            // Days stop at 28, so the date exists in every month; n = 40 gives 2010-05-13 through
            // 40 % 20, 40 % 12 and 40 % 28.
            snprintf(text, sizeof text, "20%02d-%02d-%02d", 10 + n % 20, 1 + n % 12, 1 + n % 28);
            break;
        case 4:
            snprintf(text, sizeof text, "%02d:%02d", n % 24, n % 60);
            break;
        default:
            snprintf(text, sizeof text, "%.6f", (n % 1000) / 1000.0);
            break;
    }
    // About one value in 17 becomes the missing mark: n = 34 gives "?", n = 35 as kind 0 gives
    // "35". The returned string copies the local buffer before it goes out of scope.
    return n % 17 == 0 ? "?" : text;
}

// Infers a format from random data, saves it, reads it back and checks the same data against it;
// the report must be empty. Because the bounds pass through the saved file, a minimum or maximum
// written with too few digits would show up here as a misfit.
TEST(FormatCheck, DataFitsTheFormatInferredFromIt) {
    std::mt19937 rng(20261222);
    int checked = 0;
    for (int trial = 0; trial < 300; trial++) {
        Scratch scratch;
        int columns = 1 + static_cast<int>(rng() % 4);
        std::vector<int> kinds;
        std::string data;
        for (int k = 0; k < columns; k++) {
            kinds.push_back(static_cast<int>(rng() % 6));
            // The first line names the columns c0, c1 and so on, so inference meets a header above
            // the values.
            data += (k ? "\t" : "") + std::string("c") + std::to_string(k);
        }
        data += "\n";
        int records = 2 + static_cast<int>(rng() % 40);
        for (int r = 0; r < records; r++) {
            for (int k = 0; k < columns; k++) {
                // Now and then a value of another kind, which inference may refuse.
                int kind = rng() % 25 == 0 ? static_cast<int>(rng() % 6) : kinds[k];
                data += (k ? "\t" : "") + random_value(rng, kind);
            }
            data += "\n";
        }
        std::string data_path = scratch.write("data.txt", data);
        std::string form_path = scratch.path("data.form");
        Format inferred;
        // Saving belongs in the captured part as well, since the text collected here decides below
        // whether the trial counts.
        std::string said = warnings_of([&]() {
            inferred.construct(data_path.c_str());
            inferred.save(form_path.c_str());
        });
        // A value that inference refused is not covered by the format it built, so the check could
        // rightly report it. Such trials are left out, recognised by words in the messages; if the
        // wording of those messages changed, this condition would have to follow.
        if (said.find("Bad") != std::string::npos ||
            said.find("Unrecognized") != std::string::npos) {
            continue;
        }
        Format form;
        warnings_of([&]() { form.read(form_path.c_str()); });
        FormatCheckResult result;
        ASSERT_EQ(format_check(form, data_path.c_str(), result), 1);
        // On failure the message carries the data and the format file, since the scratch folder is
        // removed when the trial ends.
        EXPECT_EQ(format_check_report(result), "") << data << slurp(form_path);
        checked++;
    }
    // Guards the test against passing by skipping: more than half of the 300 trials must have
    // reached the check.
    EXPECT_GT(checked, 150);
}

}  // namespace

namespace {

// Checking on several threads with small pieces reports what one thread
// reports, and the threads are in fact used (a progress report comes after
// every piece). The date column's form is open and settled by its first
// value after a run of missing ones; later values of another form must not
// settle it in the pieces they begin.
TEST(ParallelCheck, ThreadsGiveTheReportOfOneThread) {
    // The same data is checked with 1, 4 and 3 threads, and the three reports must be equal as
    // text, which covers counts, first line numbers and the first values quoted.
    Scratch scratch;
    std::string form_path = scratch.write(
        "data.form", "\"n\"\tdiscr:\t0\t40\n\"w\"\tsymbol:\tw0\tw1\tw2\n\"d\"\tdate:\n"
                     "\"x\"\tcont:\t-5\t5\n");
    std::string data = "n\tw\td\tx\n";
    // Each column gets misfits spread over the whole file: r % 43 reaches 41 and 42 above the
    // range 0 to 40, r % 4 gives the unlisted w3, and the last column runs from -5.5 to 5.5
    // against -5 to 5. A piece that lost its counts or misplaced its line numbers would change the
    // report.
    for (int r = 0; r < 6000; r++) {
        // Rows below 100 have no date. Row 100 is even and no multiple of 13, so its 2021-03-05 is
        // the first date and settles the form. Rows 101, 103 and 104 already carry the other form,
        // so a piece starting at one of them must not take its form from it.
        bool other_form = (r < 300 && r % 2 == 1) || r % 13 == 0;
        std::string date = r < 100 ? "?" : other_form ? "03/05/2021" : "2021-03-05";
        data += std::to_string(r % 43) + "\tw" + std::to_string(r % 4) + "\t" + date + "\t" +
                std::to_string((r % 23) / 2.0 - 5.5);
        // Long records, short records and blank lines are strewn in at different intervals, so
        // pieces also have to agree on the records of wrong length and on line numbers across
        // blank lines.
        data += r % 331 == 0 ? "\textra\n" : "\n";
        data += r % 577 == 0 ? "7\tw1\n" : r % 401 == 0 ? "\n" : "";
    }
    std::string data_path = scratch.write("data.txt", data);
    // Static, so that the lambda can count without a capture.
    static int reports = 0;
    global_format_progress = [](long) { reports++; };
    std::vector<std::string> runs;
    std::vector<int> report_counts;
    for (int threads : {1, 4, 3}) {
        set_readtoken_threads(threads);
        // The piece size is small even for the single thread, so that the low number of reports
        // expected of it comes from the thread count and not from large pieces. Three threads get
        // the extreme size of 1.
        set_readtoken_chunk_size(threads == 3 ? 1 : 256);
        reports = 0;
        // A new Format for each run, read from the same file, keeps one run from influencing the
        // next.
        Format form;
        ASSERT_EQ(form.read(form_path.c_str()), 1);
        FormatCheckResult result;
        EXPECT_EQ(format_check(form, data_path.c_str(), result), 1);
        runs.push_back(format_check_report(result));
        report_counts.push_back(reports);
    }
    // These settings are process-wide, so the thread count, the piece size of 2 MiB (2097152) and
    // the progress hook are put back for tests that run later in the same program.
    set_readtoken_threads(1);
    set_readtoken_chunk_size(2L << 20);
    global_format_progress = nullptr;
    // Equal reports would prove little if they were empty, so the first must mention the date
    // column and both kinds of record length.
    EXPECT_NE(runs[0].find("Column 3"), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("too many values: "), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("too few values: "), std::string::npos) << runs[0];
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    // Few progress reports from one thread and many from four show that the runs took different
    // paths; without this, a check that ignored the thread setting would pass too.
    EXPECT_LT(report_counts[0], 5);
    EXPECT_GT(report_counts[1], 100);
}

}  // namespace

/*
 * Merges format files, or formats held in memory, into one MergedFormat and compares the saved
 * result or the error text. merge_texts serves the tables: it writes each text to a file, merges
 * them in order and stops at the first failure. The tables cover pairs of kinds in both orders,
 * ranges and date forms, then names, sections and column counts. Further tests show that a failed
 * merge leaves the earlier result intact, and that formats inferred from parts of random data
 * merge to the format of the whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "contract_support.h"
#include "format.h"
#include "formatmerge.h"

namespace {

using namespace contract_test;

// The outcome of a chain of merges. The status is 1 on success and -2 when the formats do not go
// together; the text then holds the merged file or the error.
struct Merged {
    int status;
    std::string text;  // the merged format file, or the error
};

// Merges the format files, given as texts, in order.
Merged merge_texts(const std::vector<std::string>& forms) {
    // Files are numbered from 0, so an error about the second text names part1.form. The status
    // starts at 1 so that the loop can begin, and it ends the loop after the first merge that
    // fails, which keeps that merge's error in `text`. Only a chain without failure is saved, and
    // its file text then replaces whatever `text` held.
    Scratch scratch;
    MergedFormat merged;
    Merged result{1, ""};
    warnings_of([&]() {
        for (size_t k = 0; k < forms.size() && result.status == 1; k++) {
            std::string path = scratch.write("part" + std::to_string(k) + ".form", forms[k]);
            result.status = merged.merge(path.c_str(), result.text);
        }
        if (result.status == 1) {
            result.text = saved(merged, scratch);
        }
    });
    // Errors name the files as given; the folder says nothing here.
    std::string folder = scratch.path("");
    // Takes out every occurrence of the scratch folder, whose name is random, so that errors can
    // be compared with fixed text. The folder string ends in a separator and is never empty, so
    // each round shortens the text and the loop ends.
    for (size_t at; (at = result.text.find(folder)) != std::string::npos;) {
        result.text.erase(at, folder.size());
    }
    return result;
}

// Representatives of every kind, as format-file lines.
const std::map<std::string, std::string> kinds = {
    {"unset", "unknown:"},
    {"undecided", "unknown:\t2\t9\t16"},
    {"binary", "binary:"},
    {"discr", "discr:\t1\t6"},
    {"cont", "cont:\t-1.5\t2.5"},
    {"symbols", "symbol:\ta\tc"},
    {"listed", "symbol:\tlow\thigh\tmid"},
    {"numbers", "symbol:\t3\t5\t7"},
    {"date", "date:\t2021-03-04\t2021-03-10"},
    {"ignored", "ignored:"},
};

// The error expected for column 1 of the second file, which is where every failing pair of
// one-line formats fails. The kinds are named in merge order, the earlier file's first.
std::string no_merge(const std::string& a, const std::string& b) {
    return "cannot merge \"part1.form\": column 1: the kinds " + a + " and " + b + " do not merge";
}

// The same error with its reason: an undecided column saves only statistics, so its values cannot
// be added to a symbol list or a date span.
std::string not_listed(const std::string& a, const std::string& b) {
    return no_merge(a, b) + ": the values of an undecided column are not in its format file";
}

// `a` and `b` are keys of the map above. In `ab`, "!" stands for the error of no_merge and "?" for
// that of not_listed; anything else is the merged line itself.
struct PairCase {
    const char* a;
    const char* b;
    std::string ab;  // the merged line, or the error, in this order
    std::string ba;  // in the other order; empty when the same (with the kinds' names swapped)
};

// Every pair of kinds, in both orders: the merged line, or the error that
// names both kinds.
TEST(FormatMerge, EveryPairOfKinds) {
    // Numeric kinds take the wider range: undecided 2 to 9 with discr 1 to 6 gives 1 to 9, and
    // binary with 1 to 6 gives 0 to 6, written as the single number 7. The symbols 3, 5 and 7 can
    // join a numeric column, raising 1 to 6 to 1 to 7, but with words they stay symbols. `ba` is
    // filled where order matters: low, high, mid keep their listed order when they come first, and
    // are added as high, low, mid when they come second.
    const PairCase cases[] = {
        {"unset", "unset", "unknown:", ""},
        {"unset", "undecided", "unknown:\t2\t9\t16", ""},
        {"unset", "binary", "binary:", ""},
        {"unset", "discr", "discr:\t1\t6", ""},
        {"unset", "cont", "cont:\t-1.5\t2.5", ""},
        {"unset", "listed", "symbol:\tlow\thigh\tmid", ""},
        {"unset", "date", "date:\t2021-03-04\t2021-03-10", ""},
        {"unset", "ignored", "ignored:", ""},
        {"undecided", "undecided", "unknown:\t2\t9\t16", ""},
        {"undecided", "binary", "!", ""},
        {"undecided", "discr", "discr:\t1\t9", ""},
        {"undecided", "cont", "cont:\t-1.5\t9", ""},
        {"undecided", "symbols", "?", ""},
        {"undecided", "listed", "?", ""},
        {"undecided", "numbers", "?", ""},
        {"undecided", "date", "?", ""},
        {"undecided", "ignored", "ignored:", ""},
        {"binary", "binary", "binary:", ""},
        {"binary", "discr", "discr:\t7", ""},
        {"binary", "cont", "cont:\t-1.5\t2.5", ""},
        {"binary", "symbols", "!", ""},
        {"binary", "numbers", "!", ""},
        {"binary", "date", "!", ""},
        {"binary", "ignored", "ignored:", ""},
        {"discr", "discr", "discr:\t1\t6", ""},
        {"discr", "cont", "cont:\t-1.5\t6", ""},
        {"discr", "symbols", "!", ""},
        {"discr", "listed", "!", ""},
        {"discr", "numbers", "discr:\t1\t7", ""},
        {"discr", "date", "!", ""},
        {"discr", "ignored", "ignored:", ""},
        {"cont", "cont", "cont:\t-1.5\t2.5", ""},
        {"cont", "symbols", "!", ""},
        {"cont", "numbers", "cont:\t-1.5\t7", ""},
        {"cont", "date", "!", ""},
        {"cont", "ignored", "ignored:", ""},
        {"symbols", "symbols", "symbol:\ta\tc", ""},
        {"symbols", "listed", "symbol:\ta\tc\thigh\tlow\tmid", "symbol:\ta\tc\tlow\thigh\tmid"},
        {"symbols", "numbers", "symbol:\t3\t5\t7\ta\tc", ""},
        {"listed", "numbers", "symbol:\t3\t5\t7\tlow\thigh\tmid",
         "symbol:\t3\t5\t7\thigh\tlow\tmid"},
        {"listed", "listed", "symbol:\tlow\thigh\tmid", ""},
        {"symbols", "date", "!", ""},
        {"symbols", "ignored", "ignored:", ""},
        {"date", "date", "date:\t2021-03-04\t2021-03-10", ""},
        {"date", "ignored", "ignored:", ""},
        {"unset", "symbols", "symbol:\ta\tc", ""},
        {"unset", "numbers", "symbol:\t3\t5\t7", ""},
        {"binary", "listed", "!", ""},
        {"cont", "listed", "!", ""},
        {"listed", "date", "!", ""},
        {"listed", "ignored", "ignored:", ""},
        {"numbers", "numbers", "symbol:\t3\t5\t7", ""},
        {"numbers", "date", "!", ""},
        {"numbers", "ignored", "ignored:", ""},
        {"ignored", "ignored", "ignored:", ""},
    };
    // Turns a table entry into the text to expect. Merged lines get the line end that a saved file
    // has; errors have none.
    auto expected = [](const std::string& line, const std::string& a, const std::string& b) {
        if (line == "!") {
            return std::string(no_merge(a, b));
        }
        if (line == "?") {
            return std::string(not_listed(a, b));
        }
        return line + "\n";
    };
    // Errors use the word before the colon, so both "unset" and "undecided" appear in them as
    // unknown.
    auto kind_name = [](const std::string& line) { return line.substr(0, line.find(':')); };
    int pairs = 0;
    for (const PairCase& c : cases) {
        const std::string& a = kinds.at(c.a);
        const std::string& b = kinds.at(c.b);
        for (int order = 0; order < 2; order++) {
            const std::string& first = order ? b : a;
            const std::string& second = order ? a : b;
            // The second order falls back on `ab` when `ba` is empty. For errors this still gives
            // the right text, because the kinds' names are taken from `first` and `second`,
            // already swapped.
            std::string line = order && !c.ba.empty() ? c.ba : c.ab;
            Merged got = merge_texts({first + "\n", second + "\n"});
            std::string want = expected(line, kind_name(first), kind_name(second));
            EXPECT_EQ(got.status, line == "!" || line == "?" ? -2 : 1) << first << " + " << second;
            EXPECT_EQ(got.text, want) << first << " + " << second;
        }
        pairs++;
    }
    // Ten kinds make 45 mixed pairs and 10 pairs of equals. An eleventh entry in the map would
    // need 11 more rows and a count of 66 here.
    EXPECT_EQ(pairs, 55);  // every pair of the ten, a kind with itself included
}

// Pairs whose result depends on the values the lines hold.
TEST(FormatMerge, RangesFormsAndSpans) {
    // Ranges are worked out from what each line means: 3 to 5, -2 to 4 and the single number 9,
    // which is 0 to 8, give -2 to 8. A discr line without a range adds nothing to the 0 and 1 of a
    // binary column, so the result is 0 to 1, written as 2. For undecided columns the last number
    // is a count, and 16 and 15 give 16, not their sum.
    const struct {
        const char* what;
        std::vector<std::string> forms;
        std::string text;
    } cases[] = {
        {"discrete ranges widen",
         {"discr:\t3\t5\n", "discr:\t-2\t4\n", "discr:\t9\n"},
         "discr:\t-2\t8\n"},
        {"a binary column keeps a discrete range within 0 to 1",
         {"binary:\n", "discr:\t1\t1\n"},
         "binary:\n"},
        {"a binary column keeps a real range within 0 to 1",
         {"cont:\t0.2\t0.5\n", "binary:\n"},
         "binary:\n"},
        {"a range stated by kind alone takes 0 and 1", {"binary:\n", "discr:\n"}, "discr:\t2\n"},
        {"a real range stated by kind alone takes 0 and 1",
         {"cont:\n", "binary:\n"},
         "cont:\t0\t1\n"},
        {"an undecided range within 0 to 1 fits binary",
         {"unknown:\t0\t1\t20\n", "binary:\n"},
         "binary:\n"},
        {"an undecided range of fractions is no discrete range",
         {"unknown:\t1.5\t9\t20\n", "discr:\t5\n"},
         "cannot merge \"part1.form\": column 1: the kinds unknown and discr do not merge"},
        {"undecided statistics widen and keep the larger count",
         {"unknown:\t2\t9\t16\n", "unknown:\t1\t12\t15\n"},
         "unknown:\t1\t12\t16\n"},
        {"real ranges widen", {"cont:\t1.5\t2\n", "cont:\t-3\t1.75\n"}, "cont:\t-3\t2\n"},
        {"a range stated by kind alone takes the other's",
         {"cont:\n", "cont:\t1\t2\n"},
         "cont:\t1\t2\n"},
        {"date spans widen",
         {"date:\t2021-03-04\t2021-03-10\n", "date:\t2021-02-01\t2021-03-05\n"},
         "date:\t2021-02-01\t2021-03-10\n"},
        {"a given form stays given",
         {"date:\t%Y-%m-%d\t2021-03-04\t2021-03-10\n", "date:\t2021-02-01\t2021-03-05\n"},
         "date:\t%Y-%m-%d\t2021-02-01\t2021-03-10\n"},
        {"a given form taken from the second",
         {"date:\t2021-03-04\t2021-03-10\n", "date:\t%Y-%m-%d\n"},
         "date:\t%Y-%m-%d\t2021-03-04\t2021-03-10\n"},
        {"date forms must agree",
         {"date:\t2021-03-04\t2021-03-10\n", "date:\t%d.%m.%Y\n"},
         "cannot merge \"part1.form\": column 1: the date forms %Y-%m-%d and %d.%m.%Y differ"},
        {"date kinds must agree",
         {"date:\t2021-03-04\t2021-03-10\n", "datetime:\n"},
         "cannot merge \"part1.form\": column 1: the kinds date and datetime do not merge"},
        {"time spans widen",
         {"time:\t09:00\t12:00\n", "time:\t08:30\t10:00\n"},
         "time:\t08:30\t12:00\n"},
        {"seconds widen",
         {"seconds:\t1600000000\t1600003600\n", "seconds:\t1500000000\t1600000000\n"},
         "seconds:\t1500000000\t1600003600\n"},
        {"symbols that are dates go to a date column",
         {"symbol:\t2021-03-01\t2021-03-20\n", "date:\t2021-03-04\t2021-03-10\n"},
         "date:\t2021-03-01\t2021-03-20\n"},
        {"symbols that are fractions go to a binary column",
         {"binary:\n", "symbol:\t0\t0.5\t1\n"},
         "binary:\n"},
        {"a symbol set listed by kind alone takes the other's list",
         {"symbol:\n", "symbol:\tb\ta\n"},
         "symbol:\tb\ta\n"},
        {"one file only",
         {"\"a\"\tcont:\t1\t2\n\n\"b\"\tignored:\n"},
         "\"a\"\tcont:\t1\t2\n\n\"b\"\tignored:\n"},
    };
    for (const auto& c : cases) {
        // Comparing the text alone is enough to tell success from failure, since an error begins
        // with "cannot merge" and no format line does.
        Merged got = merge_texts(c.forms);
        EXPECT_EQ(got.text, c.text) << c.what;
    }
}

// Covers what belongs to the file as a whole. A name or a division into sections, marked by a
// blank line, may come from any one file and is kept; two files that both give one must agree.
// Column counts must be equal in any case. With three files the error names part2.form, the one
// that failed, even though the conflicting kind came from the earlier files.
TEST(FormatMerge, NamesSectionsAndColumnCounts) {
    const struct {
        const char* what;
        std::vector<std::string> forms;
        int status;
        std::string text;
    } cases[] = {
        {"a name given once is kept",
         {"cont:\t1\t2\n\"b\"\tbinary:\n", "\"a\"\tcont:\t0\t1\nbinary:\n"},
         1,
         "\"a\"\tcont:\t0\t2\n\"b\"\tbinary:\n"},
        {"equal names",
         {"\"a\"\tcont:\t1\t2\n", "\"a\"\tcont:\t0\t1\n"},
         1,
         "\"a\"\tcont:\t0\t2\n"},
        {"names that differ",
         {"cont:\n\"a\"\tcont:\t1\t2\n", "cont:\n\"b\"\tcont:\t0\t1\n"},
         -2,
         "cannot merge \"part1.form\": column 2: the names \"a\" and \"b\" differ"},
        {"kinds that differ name the column",
         {"\"x\"\tcont:\t1\t2\n", "date:\t2021-03-04\t2021-03-10\n"},
         -2,
         "cannot merge \"part1.form\": column 1 \"x\": the kinds cont and date do not merge"},
        {"column counts that differ",
         {"cont:\ncont:\n", "cont:\n"},
         -2,
         "cannot merge \"part1.form\": the numbers of columns 2 and 1 differ"},
        {"equal sections",
         {"binary:\n\nbinary:\n", "binary:\n\nbinary:\n"},
         1,
         "binary:\n\nbinary:\n"},
        {"sections given once are kept",
         {"binary:\nbinary:\nbinary:\n", "binary:\n\nbinary:\nbinary:\n"},
         1,
         "binary:\n\nbinary:\nbinary:\n"},
        {"sections that differ",
         {"binary:\n\nbinary:\nbinary:\n", "binary:\nbinary:\n\nbinary:\n"},
         -2,
         "cannot merge \"part1.form\": the sections differ"},
        {"the third file is named",
         {"cont:\n", "cont:\n", "date:\n"},
         -2,
         "cannot merge \"part2.form\": column 1: the kinds cont and date do not merge"},
    };
    for (const auto& c : cases) {
        Merged got = merge_texts(c.forms);
        EXPECT_EQ(got.status, c.status) << c.what;
        EXPECT_EQ(got.text, c.text) << c.what;
    }
}

// The third file is chosen so that its first column would merge, widening 0 to 5 into 0 to 9, and
// only its second column, a date against symbols, fails. The saved result must still say 5, so a
// merge may not apply columns one by one before all of them are known to fit.
TEST(FormatMerge, FailedMergeChangesNothing) {
    Scratch scratch;
    std::string a = scratch.write("a.form", "\"x\"\tcont:\t1\t2\nsymbol:\tb\n");
    std::string b = scratch.write("b.form", "cont:\t0\t5\nsymbol:\ta\n");
    std::string c = scratch.write("c.form", "cont:\t0\t9\ndate:\n");
    MergedFormat merged;
    std::string error;
    ASSERT_EQ(merged.merge(a.c_str(), error), 1);
    ASSERT_EQ(merged.merge(b.c_str(), error), 1);
    EXPECT_EQ(merged.merge(c.c_str(), error), -2);
    // A file that cannot be opened gives 0 rather than -2, and it too must leave the merged format
    // as it was.
    EXPECT_EQ(merged.merge(scratch.path("absent.form").c_str(), error), 0);
    EXPECT_EQ(saved(merged, scratch), "\"x\"\tcont:\t0\t5\nsymbol:\ta\tb\n");
}

// In memory, an undecided column merges with the statistics it holds.
TEST(FormatMerge, FormatsInMemory) {
    Scratch scratch;
    // Fifteen integers from 5 to 19 leave the first column undecided, while 1.5 settles the second
    // as real. The other file has real numbers in both columns and no header, so the names can
    // only come from this one.
    std::string undecided = "n\tx\n";
    for (int k = 5; k <= 19; k++) {
        undecided += std::to_string(k) + "\t1.5\n";
    }
    std::string a = scratch.write("a.txt", undecided);
    std::string b = scratch.write("b.txt", "-2.5\t2\n3.5\t2.5\n");
    Format fa, fb;
    warnings_of([&]() {
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test; the lines after
        // it would still run.
        ASSERT_EQ(fa.construct(a.c_str()), 1);
        ASSERT_EQ(fb.construct(b.c_str()), 1);
    });
    MergedFormat merged;
    std::string error;
    ASSERT_EQ(merged.merge(fa, error), 1);
    warnings_of([&]() {
        // The undecided line holds the least value, the greatest and their number: 5, 19 and 15.
        // Saving here, between two merges, also shows that it does not disturb the merge that
        // follows.
        EXPECT_EQ(saved(merged, scratch), "\"n\"\tunknown:\t5\t19\t15\n\"x\"\tcont:\t1.5\t1.5\n");
    });
    ASSERT_EQ(merged.merge(fb, error), 1) << error;
    // The real column's -2.5 to 3.5 widens by the statistics 5 to 19 into -2.5 to 19, and its kind
    // settles the undecided one.
    EXPECT_EQ(saved(merged, scratch), "\"n\"\tcont:\t-2.5\t19\n\"x\"\tcont:\t1.5\t2.5\n");
}

// ---- merging the parts' format files gives the whole data's format file ----
//
// This holds for columns whose every value that is not missing settles the
// column's kind by itself (a number below 0 or above 1 that is not a
// non-negative integer, a word, a date or time in one form), the same kind for
// all: then every part decides the column as the whole does, or leaves it
// undecided without a value. Columns settled by statistics (integers, numbers
// from 0 to 1) are not covered: a part's statistics can settle another kind
// than the whole's, and the 500-value rule settles a kind part-way.

std::string random_value(std::mt19937& rng, int kind) {
    // Yields a value and never a missing mark; the caller mixes those in. For kind 0, n = 1234
    // gives 71.234: even, so no minus sign, then 1 + 1234 % 97 and 1234 % 1000.
    int n = static_cast<int>(rng() % 100000);
    char text[64];
    switch (kind) {
        case 0:  // real numbers outside 0 to 1
            snprintf(text, sizeof text, "%s%d.%03d", n % 2 ? "-" : "", 1 + n % 97, n % 1000);
            break;
        case 1:
            // Words come with small and capital first letters, 46 in all, so parts share some
            // symbols and lack others, and their order in the merged list is tested as well.
            snprintf(text, sizeof text, "%s%d", n % 3 ? "w" : "Word", n % 23);
            break;
        case 2:
            snprintf(text, sizeof text, "20%02d-%02d-%02d", 10 + n % 20, 1 + n % 12, 1 + n % 28);
            break;
        case 3:
            snprintf(text, sizeof text, "%02d:%02d", n % 24, n % 60);
            break;
        default:
            snprintf(text, sizeof text, "2021-%02d-%02d %02d:%02d", 1 + n % 12, 1 + n % 28, n % 24,
                     n % 60);
            break;
    }
    return text;
}

// Each trial makes one table of lines, infers a format from all of it, then cuts it into parts,
// infers and saves a format for each and merges those files. Both results are compared as saved
// text, so the order of symbols and the spelling of bounds must agree, not only their meaning.
TEST(FormatMerge, PartsMergeToTheWhole) {
    // The seed is fixed and numbers are taken with % straight from the generator, so a trial
    // number stands for the same data on every run. One more draw anywhere changes the trials
    // after it.
    std::mt19937 rng(1222);
    for (int trial = 0; trial < 250; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Scratch scratch;
        // Two trials in three have a header. It lies in the first part only, so the merged names
        // rest on the rule that a name given once is kept.
        bool header = trial % 3 != 0;
        int columns = 1 + static_cast<int>(rng() % 5);
        // The first column always holds values that vote in the header test,
        // and never a missing one, so every part judges its first line as the
        // whole does.
        std::vector<int> kinds{static_cast<int>(rng() % 5 == 1 ? 0 : rng() % 5)};
        std::vector<int> missing{0};
        for (int k = 1; k < columns; k++) {
            kinds.push_back(static_cast<int>(rng() % 6));  // 5: missing values only
            // The share of missing values in percent: 0, 5 or 10.
            missing.push_back(static_cast<int>(rng() % 3) * 5);
        }
        std::vector<std::string> lines;
        if (header) {
            std::string names;
            for (int k = 0; k < columns; k++) {
                names += (k ? "\t" : "") + std::string("col") + std::to_string(k);
            }
            lines.push_back(names);
        }
        int records = 8 + static_cast<int>(rng() % 50);
        for (int r = 0; r < records; r++) {
            std::string line;
            for (int k = 0; k < columns; k++) {
                // Kind 5 must be caught here, as random_value would turn it into a date with a
                // time.
                bool gap = kinds[k] == 5 || static_cast<int>(rng() % 100) < missing[k];
                line += (k ? "\t" : "") +
                        (gap ? std::string(rng() % 2 ? "?" : "-") : random_value(rng, kinds[k]));
            }
            lines.push_back(line);
        }
        // Cut at random record boundaries, at least four records a part.
        std::vector<size_t> cuts{0};
        size_t parts = 1 + rng() % 4;
        for (size_t p = 1; p < parts; p++) {
            // Positions count lines, the header included. Each cut lies 4 to 15 lines after the
            // one before.
            size_t at = cuts.back() + 4 + rng() % 12;
            // Stops when fewer than four lines would remain, so a short table gets fewer parts
            // than drawn: with 12 lines, a cut at 9 is dropped because 9 + 4 exceeds 12.
            if (at + 4 > lines.size()) {
                break;
            }
            cuts.push_back(at);
        }
        // The end is stored as a last cut, so part p always runs from cuts[p] up to, but not
        // including, cuts[p + 1], and a table without cuts is one part.
        cuts.push_back(lines.size());
        std::string whole_text;
        for (const std::string& l : lines) {
            whole_text += l + "\n";
        }
        MergedFormat merged;
        std::string whole_form, merged_form, error;
        warnings_of([&]() {
            Format whole;
            whole.construct(scratch.write("whole.txt", whole_text).c_str());
            whole_form = saved(whole, scratch);
            for (size_t p = 0; p + 1 < cuts.size(); p++) {
                std::string part_text;
                for (size_t i = cuts[p]; i < cuts[p + 1]; i++) {
                    part_text += lines[i] + "\n";
                }
                std::string name = "part" + std::to_string(p);
                Format part;
                part.construct(scratch.write(name + ".txt", part_text).c_str());
                part.save(scratch.path(name + ".form").c_str());
                // Merging reads the saved file rather than the Format in memory, so whatever the
                // file does not carry is lost to the merge, as it would be for parts handled in
                // separate runs.
                EXPECT_EQ(merged.merge(scratch.path(name + ".form").c_str(), error), 1) << error;
            }
            merged_form = saved(merged, scratch);
        });
        EXPECT_EQ(merged_form, whole_form) << whole_text;
    }
}

}  // namespace

// Reading a data file on several threads gives what one thread gives: the
// program run on many random data files, once with -j 1 and then with
// several threads and tiny pieces, must write the same format file, the same
// standard output and standard error, and end with the same status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "readtokens.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// The kinds of generated columns; several change kind late in the file.
enum Column {
    small_ints,   // decided as discrete by its statistics after 500 values
    zero_one,     // binary
    probability,  // undecided until the end
    reals,        // continuous at its first value
    few_words,    // symbols
    many_words,   // symbols, most values distinct
    dates,
    times,
    datetimes,
    epochs,
    all_missing,    // undecided for good
    late_word,      // integers, then a word far into the file
    late_negative,  // integers, then a negative number far into the file
    spread_reals,   // reals from 1 to 20, undecided with values for good
    wrapping_ints,  // small integers, then values that would wrap a 32-bit range
    odd_reals,      // "." (not a number), 0 and -0 among reals
    sparse,         // mostly missing
    quoted_text,    // separators, quotes and line ends inside quotes
    zero_ties,      // 0 and -0 as the least and the greatest values
    column_kinds
};

struct DataFile {
    std::string bytes;
    char sep;
    char quote;
};

std::string value(Column kind, std::mt19937& gen, int row, int rows, char sep, char quote) {
    auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    static const char* missing[] = {"", "?", "*", "-", "NA"};
    if (kind != all_missing && kind != sparse && pick(40) == 0) {
        return missing[pick(5)];
    }
    char text[64];
    int late = rows * 2 / 3;
    switch (kind) {
        case small_ints:
            return std::to_string(pick(30));
        case zero_one:
            return pick(50) == 0 ? "7" : std::to_string(pick(2));
        case probability:
            snprintf(text, sizeof text, "0.%03d", pick(1000));
            return text;
        case reals:
            snprintf(text, sizeof text, "%.3f", (pick(200000) - 100000) / 7.0);
            return pick(100) == 0 ? "oops" : text;
        case few_words:
            return std::string("w") + static_cast<char>('a' + pick(12));
        case many_words:
            return "n" + std::to_string(pick(100000));
        case dates:
            snprintf(text, sizeof text, "20%02d-%02d-%02d", pick(30), 1 + pick(12), 1 + pick(28));
            return pick(200) == 0 ? "2021-13-45" : text;
        case times:
            snprintf(text, sizeof text, "%02d:%02d:%02d", pick(24), pick(60), pick(60));
            return text;
        case datetimes:
            snprintf(text, sizeof text, "2020-%02d-%02d %02d:%02d", 1 + pick(12), 1 + pick(28),
                     pick(24), pick(60));
            return text;
        case epochs:
            return std::to_string(1300000000 + pick(100000000));
        case all_missing:
            return missing[pick(4)];
        case late_word:
        case late_negative:
            if (row == late) {
                return kind == late_word ? "late" : "-4";
            }
            snprintf(text, sizeof text, "%.2f", 1 + pick(1900) / 100.0);
            return text;
        case spread_reals:
            snprintf(text, sizeof text, "%.2f", 1 + pick(1900) / 100.0);
            return text;
        case wrapping_ints:
            if (row > late && pick(5) == 0) {
                return pick(2) ? "2147483600" : "-2147483600";
            }
            return std::to_string(pick(20));
        case odd_reals: {
            static const char* odd[] = {".", "0", "-0", "-3.5", "12", "1e5", "-0.0"};
            return row < 3 && pick(2) ? "." : odd[pick(7)];
        }
        case zero_ties: {
            // Continuous from its first value on, then 0 and -0 tie as its least.
            static const char* ties[] = {"0", "-0", "-0.0", "0.0", "3"};
            return row < 2 ? "1.5" : ties[pick(5)];
        }
        case sparse:
            return pick(30) == 0 ? std::to_string(pick(9)) : "";
        case quoted_text: {
            if (!quote) {
                return "plain" + std::to_string(pick(50));
            }
            std::string q(1, quote);
            std::string inner = std::string("a") + sep + "b" + (pick(3) == 0 ? "\n" : "") +
                                (pick(4) == 0 ? q + q : "") + std::to_string(pick(40));
            return q + inner + q;
        }
        default:
            return "";
    }
}

// With `settling`, only columns that every value leaves decided or
// undecided for good by the end of the first few hundred records.
DataFile random_file(std::mt19937& gen, bool settling) {
    auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    const char seps[] = {',', '\t', ';', ' '};
    DataFile file{"", seps[pick(4)], pick(3) ? '"' : '\0'};
    char sep = file.sep;
    std::vector<Column> columns;
    int width = 1 + pick(8);
    while (static_cast<int>(columns.size()) < width) {
        Column kind = static_cast<Column>(pick(column_kinds));
        if (!settling || (kind != spread_reals && kind != late_word && kind != late_negative)) {
            columns.push_back(kind);
        }
    }
    int rows = pick(4) == 0 ? 50 + pick(300) : 700 + pick(2500);
    const char* end = pick(3) == 0 ? "\r\n" : "\n";
    if (pick(2)) {
        for (int c = 0; c < width; c++) {
            file.bytes += (c ? std::string(1, sep) : "") + "h" + std::to_string(c);
        }
        file.bytes += end;
    }
    for (int r = 0; r < rows; r++) {
        if (pick(300) == 0) {
            file.bytes += end;
            continue;
        }
        int fields = pick(200) == 0 ? width + pick(3) - 1 : width;
        for (int c = 0; c < fields; c++) {
            Column kind = columns[static_cast<size_t>(c < width ? c : 0)];
            std::string text = value(kind, gen, r, rows, sep, file.quote);
            if (sep == ' ' && text.empty()) {
                text = "?";
            }
            file.bytes += (c ? std::string(1, sep) : "") + text;
        }
        file.bytes += pick(2) || r + 1 < rows ? end : "";
    }
    return file;
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
    std::string form;
};

// Runs the program in `dir` on data.txt with its own format file data.form,
// which `form` (when not empty) holds beforehand; `files` are its file names.
RunResult run_program(const fs::path& dir, const DataFile& file, const std::string& form,
                      const std::string& options, const std::string& files = "data.txt") {
    fs::create_directories(dir);
    write_text(dir / "data.txt", file.bytes);
    fs::remove(dir / "data.form");
    if (!form.empty()) {
        write_text(dir / "data.form", form);
    }
    std::string command = "cd '" + dir.string() + "' && " + COLSIFT_BINARY + " -u NA " + options;
    if (file.sep != '\t') {
        command += " -s '" + std::string(1, file.sep) + "'";
    }
    if (file.quote) {
        command += " -q '\"'";
    }
    command += " " + files + " > out.txt 2> err.txt";
    int raw = system(command.c_str());
    RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir / "out.txt"),
                read_text(dir / "err.txt"), read_text(dir / "data.form")};
    return r;
}

class ParallelProgram : public testing::Test {
  protected:
    fs::path root = fs::temp_directory_path() / ("colsift-parallel-" + std::to_string(getpid()));
    void TearDown() override { fs::remove_all(root); }
};

void expect_same_run(const RunResult& one, const RunResult& many, int k, const std::string& how) {
    EXPECT_EQ(many.status, one.status) << "case " << k << " " << how;
    EXPECT_EQ(many.out, one.out) << "case " << k << " " << how;
    EXPECT_EQ(many.err, one.err) << "case " << k << " " << how;
    EXPECT_EQ(many.form, one.form) << "case " << k << " " << how;
}

TEST_F(ParallelProgram, SameOutputForEveryThreadCountAndPieceSize) {
    std::mt19937 gen(4242);
    // The reference reads these small files record by record; "-j 1" with
    // small pieces reads them piece by piece on one thread.
    const char* configurations[] = {"-j 4 --chunk-size 64", "-j 3 --chunk-size 1",
                                    "-j 8 --chunk-size 700", "-j 2 --chunk-size 5000",
                                    "-j 1 --chunk-size 100"};
    for (int k = 0; k < 60; k++) {
        DataFile file = random_file(gen, k % 2 == 0);
        RunResult one = run_program(root / "one", file, "", "-j 1");
        const char* how = configurations[k % 5];
        expect_same_run(one, run_program(root / "many", file, "", how), k, how);
        // Refining: the format file just written, with one column marked
        // ignored, read again with the same data.
        std::string form = one.form;
        size_t tab = form.find('\t');
        if (k % 3 == 0 && tab != std::string::npos) {
            size_t line_end = form.find('\n', tab);
            form = "\"x\"\tignored:" + form.substr(line_end);
        }
        RunResult again = run_program(root / "one", file, form, "-j 1");
        expect_same_run(again, run_program(root / "many", file, form, how), k, "refining");
        if (HasFailure()) {
            return;
        }
    }
}

// The records up to about `share` of the file's bytes, cut after a line end.
DataFile front(const DataFile& file, double share) {
    DataFile part = file;
    size_t cut = part.bytes.find('\n', static_cast<size_t>(share * part.bytes.size()));
    if (cut != std::string::npos) {
        part.bytes.resize(cut + 1);
    }
    return part;
}

// --check reports alike on every thread count: the data checked against the
// format file of the whole of it, of its first records (later values fall
// outside ranges, symbol sets and date spans) and of the file before (other
// kinds, other column counts), and its first records against the whole's
// format file (mostly fitting), with the format file left as it was.
TEST_F(ParallelProgram, CheckReportsAlikeForEveryThreadCountAndPieceSize) {
    std::mt19937 gen(777);
    const char* configurations[] = {"-j 4 --chunk-size 64", "-j 3 --chunk-size 1",
                                    "-j 8 --chunk-size 300", "-j 2 --chunk-size 2000"};
    std::string before;
    int runs = 0;
    int misfitting = 0;
    for (int k = 0; k < 36; k++) {
        DataFile file = random_file(gen, k % 2 == 0);
        const double shares[] = {0.02, 0.1, 0.3};
        DataFile head = front(file, shares[k % 3]);
        std::string whole = run_program(root / "form", file, "", "-j 1").form;
        const std::pair<const DataFile*, std::string> cases[] = {
            {&file, whole},
            {&file, run_program(root / "form", head, "", "-j 1").form},
            {&file, before},
            {&head, whole}};
        before = whole;
        for (const auto& [data, form] : cases) {
            if (form.empty()) {
                continue;
            }
            const char* how = configurations[runs++ % 4];
            RunResult one =
                run_program(root / "one", *data, form, "-j 1 --check", "data.txt data.form");
            RunResult many = run_program(root / "many", *data, form, std::string(how) + " --check",
                                         "data.txt data.form");
            expect_same_run(one, many, k, how);
            EXPECT_EQ(one.form, form) << "case " << k;
            EXPECT_TRUE(one.out.empty()) << "case " << k;
            misfitting += one.status == 1;
        }
        if (HasFailure()) {
            return;
        }
    }
    // The cases were not all alike: many do not fit, and some do.
    EXPECT_GT(misfitting, 20);
    EXPECT_LT(misfitting, runs - 10);
}

// -j and --chunk-size take a count of 1 or more; anything else is refused
// with the usage text, the reason and status 2.
TEST(ParallelOptions, CountsAreCheckedOnTheCommandLine) {
    const fs::path dir =
        fs::temp_directory_path() / ("colsift-options-" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_text(dir / "data.txt", "1\t2\n3\t4\n");
    const struct {
        const char* options;
        int status;
        const char* reason;
    } cases[] = {
        {"-j 1", 0, ""},
        {"-j 16 --chunk-size 1", 0, ""},
        {"-j 0", 2, "Option -j needs a fitting value\n"},
        {"-j -3", 2, "Option -j needs a fitting value\n"},
        {"-j four", 2, "Option -j needs a fitting value\n"},
        {"--chunk-size 0", 2, "Option --chunk-size needs a fitting value\n"},
        {"--chunk-size 99999999999", 2, "Option --chunk-size needs a fitting value\n"},
    };
    for (const auto& c : cases) {
        std::string command = "cd '" + dir.string() + "' && " + COLSIFT_BINARY + " " + c.options +
                              " data.txt > out.txt 2> err.txt";
        int raw = system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.options;
        std::string out = read_text(dir / "out.txt");
        EXPECT_EQ(c.status == 0 ? out : out.substr(out.find('\n') + 1), c.reason) << c.options;
    }
    fs::remove_all(dir);
}

// The threads are in fact used once every column is decided: the progress
// report comes after every piece then, and the columns are the same.
TEST(ParallelConstruct, PiecesAreReadOnThreadsWithTheSameResult) {
    std::string path =
        testing::TempDir() + "colsift-parallel-construct-" + std::to_string(getpid()) + ".txt";
    std::string bytes;
    for (int r = 0; r < 3000; r++) {
        bytes += std::to_string(r % 50 - 10) + "\tw" + std::to_string(r % 7) + "\n";
    }
    write_text(path, bytes);
    static int reports = 0;
    global_format_progress = [](long) { reports++; };
    Format one;
    ASSERT_EQ(one.construct(path.c_str()), 1);
    int sequential_reports = reports;
    reports = 0;
    set_readtoken_threads(4);
    set_readtoken_chunk_size(256);
    Format many;
    ASSERT_EQ(many.construct(path.c_str()), 1);
    set_readtoken_threads(1);
    set_readtoken_chunk_size(2L << 20);
    global_format_progress = nullptr;
    EXPECT_EQ(sequential_reports, 0);
    EXPECT_GT(reports, 20);
    std::string a = path + ".a";
    std::string b = path + ".b";
    ASSERT_EQ(one.save(a.c_str()), 1);
    ASSERT_EQ(many.save(b.c_str()), 1);
    EXPECT_EQ(read_text(a), read_text(b));
    fs::remove(path);
    fs::remove(a);
    fs::remove(b);
}

// A warning sink gets the same warnings, one call each, in the same order.
TEST(ParallelConstruct, WarningSinkGetsTheSameCalls) {
    std::string path =
        testing::TempDir() + "colsift-parallel-sink-" + std::to_string(getpid()) + ".txt";
    std::string bytes = "a\tb\n";
    for (int r = 0; r < 3000; r++) {
        bytes += std::to_string(r % 50 - 10) + (r % 97 == 0 ? "x\tw\n" : "\tw\n");
        if (r % 211 == 0) {
            bytes += "1\t2\t3\n";
        }
    }
    write_text(path, bytes);
    static std::vector<std::string> calls;
    global_format_warning_sink = [](const char* text) { calls.push_back(text); };
    std::vector<std::vector<std::string>> runs;
    for (int threads : {1, 4}) {
        set_readtoken_threads(threads);
        set_readtoken_chunk_size(300);
        calls.clear();
        Format form;
        ASSERT_EQ(form.construct(path.c_str()), 1);
        runs.push_back(calls);
    }
    set_readtoken_threads(1);
    set_readtoken_chunk_size(2L << 20);
    global_format_warning_sink = nullptr;
    EXPECT_GT(runs[0].size(), 10u);
    EXPECT_EQ(runs[1], runs[0]);
    fs::remove(path);
}

}  // namespace

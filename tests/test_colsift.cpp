/*
 * Tests the colsift driver at two levels. The Driver tests call its functions directly: the format
 * file name derived from a data file, and the options that are taken out of the arguments and
 * stored in global reader settings. The Program tests run the built binary in a child process
 * inside a scratch copy of a folder, then compare exit status, output and files. Fixture runs
 * compare a snapshot of the folder from before the run with one from after, so a stray change to
 * another file is noticed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "colsift.h"
#include "readtokens.h"

namespace fs = std::filesystem;

namespace {

const char usage_text[] =
    "Usage: colsift [-s separator][-q quotechar][-u unknowntag] <datafile> [<formatfile>]\n";

TEST(Driver, UsageText) {
    EXPECT_STREQ(colsift_usage, usage_text);
}

TEST(Driver, DerivedFormatFileName) {
    // Only a final .csv, .txt or .data in lower case is replaced, and only once: archive.data.txt
    // loses just the .txt. Any other name gets .form appended. A name that is nothing but the
    // ending, such as .data, is kept whole, whereas dir/.csv does lose its ending because
    // something stands before it.
    const struct {
        const char* data;
        const char* form;
    } cases[] = {
        {"data.csv", "data.form"},
        {"data.txt", "data.form"},
        {"data.data", "data.form"},
        {"data.tsv", "data.tsv.form"},
        {"archive.data.txt", "archive.data.form"},
        {"data.CSV", "data.CSV.form"},
        {"table", "table.form"},
        {".data", ".data.form"},
        {".csv.csv", ".csv.form"},
        {"dir.csv/table", "dir.csv/table.form"},
        {"dir/.csv", "dir/.form"},
        {"data.csv.bak", "data.csv.bak.form"},
        {"a.", "a..form"},
        {"", ".form"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derived_format_name(c.data), c.form) << c.data;
    }
}

// A command line with its own storage, since the -u setting points into it.
struct CommandLine {
    std::vector<std::string> words;
    std::vector<char*> argv;
    int argc;

    explicit CommandLine(std::vector<std::string> args) : words(std::move(args)) {
        // The program name goes in before any pointer is taken, since inserting moves the strings.
        // For the same reason words must not change later, and a copy of this object would have
        // pointers into the first one.
        words.insert(words.begin(), "colsift");
        for (std::string& w : words) {
            argv.push_back(&w[0]);
        }
        // Ends the list with a null pointer, as main() gets it; argc does not count it.
        argv.push_back(nullptr);
        argc = static_cast<int>(words.size());
    }
    // Leaves out the program name and goes by the current argc, which the option handling lowers
    // as it removes words.
    std::vector<std::string> remaining() const {
        return std::vector<std::string>(argv.begin() + 1, argv.begin() + argc);
    }
};

// The reader settings are global, so they are reset both before and after a test case. The reset
// at the end also drops the tag, which may point into the words of a CommandLine.
struct ReaderDefaults {
    ReaderDefaults() { reset(); }
    ~ReaderDefaults() { reset(); }
    static void reset() {
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
        set_readtoken_unknown_tag(nullptr);
    }
};

// The file names are compared only when ok is 1. The separator, quote and tag are compared for
// refused lines too, because options handled before the refusal stay in force.
struct ParseCase {
    std::vector<std::string> args;
    int ok;
    const char* data;
    const char* form;
    char separator;
    char quote;
    const char* tag;
};

TEST(Driver, ParsesTheCommandLine) {
    // Options may stand before, between or after the file names, and the last -s wins. An unknown
    // option such as -x is taken as a file name. In the last row the separator is already set to a
    // comma when the line is refused for want of a data file.
    const ParseCase cases[] = {
        {{"-s", ",", "data.csv"}, 1, "data.csv", "data.form", ',', 0, nullptr},
        {{"data.csv", "-s", ","}, 1, "data.csv", "data.form", ',', 0, nullptr},
        {{"data.txt", "-s", "\t"}, 1, "data.txt", "data.form", '\t', 0, nullptr},
        {{"-s", ";", "d", "-s", "|"}, 1, "d", "d.form", '|', 0, nullptr},
        {{"-q", "'", "d", "f"}, 1, "d", "f", '\t', '\'', nullptr},
        {{"d", "-u", "NA"}, 1, "d", "d.form", '\t', 0, "NA"},
        {{"-u", "", "d"}, 1, "d", "d.form", '\t', 0, ""},
        {{"d", "named.txt"}, 1, "d", "named.txt", '\t', 0, nullptr},
        {{"-x", "d"}, 1, "-x", "d", '\t', 0, nullptr},
        {{"-s", ",,", "d"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"-s", "", "d"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"d", "-s"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"-q", "ab", "d"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"d", "-u"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"a", "b", "c"}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{}, 0, nullptr, nullptr, '\t', 0, nullptr},
        {{"-s", ","}, 0, nullptr, nullptr, ',', 0, nullptr},
    };
    for (const ParseCase& c : cases) {
        // Built anew in each round, so that a setting from one row cannot reach the next.
        ReaderDefaults defaults;
        CommandLine line(c.args);
        std::string data = "unchanged";
        std::string form = "unchanged";
        std::string what = ::testing::PrintToString(c.args);
        ASSERT_EQ(parse_command_line(line.argc, line.argv.data(), data, form), c.ok) << what;
        if (c.ok) {
            EXPECT_EQ(data, c.data) << what;
            EXPECT_EQ(form, c.form) << what;
        }
        EXPECT_EQ(get_readtoken_separator_char(), c.separator) << what;
        EXPECT_EQ(get_readtoken_quote_delim(), c.quote) << what;
        // An empty tag and no tag are different results: -u with an empty argument gives a pointer
        // to an empty string, no -u gives null.
        if (c.tag) {
            ASSERT_NE(get_readtoken_unknown_tag(), nullptr) << what;
            EXPECT_STREQ(get_readtoken_unknown_tag(), c.tag) << what;
        } else {
            EXPECT_EQ(get_readtoken_unknown_tag(), nullptr) << what;
        }
    }
}

TEST(Driver, OptionsAreRemovedFromTheArguments) {
    ReaderDefaults defaults;
    // Counting the program name as word 0, the tag NA is word 5, which the last check relies on.
    CommandLine line({"-s", ",", "d", "-u", "NA", "f", "-q", "'"});
    EXPECT_EQ(handle_readtoken_flags(line.argc, line.argv.data()), 1);
    EXPECT_EQ(line.remaining(), (std::vector<std::string>{"d", "f"}));
    // The closing null has to move up together with the arguments that are kept.
    EXPECT_EQ(line.argv[line.argc], nullptr);
    // The tag is the argument itself, not a copy.
    EXPECT_EQ(get_readtoken_unknown_tag(), line.words[5].c_str());
}

TEST(Driver, RefusedOptionStaysInTheArguments) {
    ReaderDefaults defaults;
    // Both options are bad: the separator has two characters and the final -q has no value. The
    // refused words stay where they were, and the separator keeps its default.
    CommandLine line({"-s", "ab", "d", "-q"});
    EXPECT_EQ(handle_readtoken_flags(line.argc, line.argv.data()), 0);
    EXPECT_EQ(line.remaining(), (std::vector<std::string>{"-s", "ab", "d", "-q"}));
    EXPECT_EQ(get_readtoken_separator_char(), '\t');
}

// ---- the program, run on fixture folders ----
//
// Each folder under tests/data/e2e holds the files of one run and these
// control files: `args` (one argument per line, taken literally), optionally
// `formfile` (the format file that `expected.form` describes, default
// data.form), `filesize` (a file-size limit in bytes for the run), and the
// expected results `expected.form`, `expected.stdout`, `expected.stderr` and
// `expected.status` (absent: no output, status 0). Every file other than the
// described format file must be left exactly as it was; without
// `expected.form` that file must be left as it was too.

bool is_control_file(const std::string& name) {
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    return name == "args" || name == "formfile" || name == "filesize" ||
           name.rfind("expected.", 0) == 0;
}

// Opened in binary so that line ends are compared as they are. A file that cannot be opened gives
// an empty string, so callers that must tell the two apart check for existence first.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string optional_file(const fs::path& path, const std::string& absent) {
    return fs::exists(path) ? slurp(path) : absent;
}

// A final newline does not add an empty line, and a last line without one still counts. Empty
// lines in between are kept, which lets an args file pass an empty argument.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string first_line(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    return lines.empty() ? "" : lines[0];
}

// Every entry below `dir`: a link's target, a file's bytes, or a mark for a directory.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        std::string name = it->path().lexically_relative(dir).string();
        // Links are tested first because is_directory() follows them; a link to a directory would
        // otherwise be recorded as a directory and its target lost.
        if (it->is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "directory";
        } else {
            entries[name] = "file: " + slurp(it->path());
        }
    }
    return entries;
}

struct Outcome {
    // Holds the exit code, or 128 plus the signal number if a signal ended the program.
    int status = -1;
    std::string out;
    std::string err;
};

Outcome run_program(const fs::path& workdir, const fs::path& outdir,
                    const std::vector<std::string>& args, long filesize) {
    std::string out_path = (outdir / "stdout").string();
    std::string err_path = (outdir / "stderr").string();
    pid_t pid = fork();
    if (pid == 0) {
        // The program's relative file names are resolved in the work folder. The output files are
        // opened after this change, so outdir has to be an absolute path.
        if (chdir(workdir.c_str()) != 0) {
            // _exit ends the child without running the test program's exit handlers or flushing
            // its copied buffers a second time. The codes 126 and 127 tell a failed chdir from a
            // failed exec.
            _exit(126);
        }
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (filesize >= 0) {
            // With the signal ignored, a write beyond the limit fails with an error the program
            // can handle; by default it would be killed. Both the ignored signal and the limit
            // carry over through execv. The limit covers the redirected output files as well.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(filesize), static_cast<rlim_t>(filesize)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The parent waits without a time limit, so the child needs its own. A pending alarm
        // survives execv and ends a program that hangs for two minutes.
        alarm(120);
        std::vector<char*> argv{const_cast<char*>(COLSIFT_BINARY)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(COLSIFT_BINARY, argv.data());
        _exit(127);
    }
    Outcome outcome;
    int wstatus = 0;
    // Has to come before the output files are read, since they are complete only once the child
    // has ended.
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    outcome.out = slurp(out_path);
    outcome.err = slurp(err_path);
    return outcome;
}

fs::path fresh_directory() {
    std::string pattern = (fs::temp_directory_path() / "colsift-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
    return pattern;
}

void copy_fixture(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        // Control files stay behind so that the program sees just its own input. Only names at the
        // top level are tested; a folder is copied with everything in it.
        if (!is_control_file(name)) {
            fs::copy(entry.path(), to / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    }
}

void check_case(const fs::path& fixture) {
    fs::path scratch = fresh_directory();
    // The work folder is one level below the scratch folder, so the captured stdout and stderr
    // files lie outside the snapshots.
    fs::path work = scratch / "work";
    fs::create_directory(work);
    copy_fixture(fixture, work);
    std::map<std::string, std::string> before = snapshot(work);

    std::vector<std::string> args = lines_of(optional_file(fixture / "args", ""));
    std::string limit = first_line(optional_file(fixture / "filesize", ""));
    // Without a filesize file the limit is -1, which run_program takes as no limit; a limit of 0
    // is a real one.
    Outcome got = run_program(work, scratch, args, limit.empty() ? -1 : std::stol(limit));

    EXPECT_EQ(got.status, std::stoi(optional_file(fixture / "expected.status", "0")));
    EXPECT_EQ(got.out, optional_file(fixture / "expected.stdout", ""));
    EXPECT_EQ(got.err, optional_file(fixture / "expected.stderr", ""));

    std::map<std::string, std::string> after = snapshot(work);
    if (fs::exists(fixture / "expected.form")) {
        std::string formfile = first_line(optional_file(fixture / "formfile", "data.form"));
        // Stops this fixture if the file is absent, before the lookup below would add an empty
        // entry for it. The loop over the other fixtures goes on.
        ASSERT_EQ(after.count(formfile), 1u) << formfile << " was not written";
        EXPECT_EQ(after[formfile], "file: " + slurp(fixture / "expected.form"));
        // The format file has been checked on its own, so it leaves both maps. Erasing is harmless
        // if the run created the file and it was not there before. Without expected.form it stays
        // in, and must be unchanged.
        before.erase(formfile);
        after.erase(formfile);
    }
    EXPECT_EQ(after, before) << "files other than the format file changed";
    fs::remove_all(scratch);
}

TEST(Program, FixtureRuns) {
    std::vector<fs::path> fixtures;
    for (const auto& entry : fs::directory_iterator(TEST_DATA_DIR "/e2e")) {
        if (entry.is_directory()) {
            fixtures.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the fixtures run in the same order everywhere.
    std::sort(fixtures.begin(), fixtures.end());
    // With no fixtures the loop would check nothing and still pass.
    ASSERT_FALSE(fixtures.empty());
    for (const fs::path& fixture : fixtures) {
        SCOPED_TRACE(fixture.filename().string());
        check_case(fixture);
    }
}

// The examples run cleanly, and the hand-edited format file beside one of them
// keeps its fixed columns while the data fills in the rest.
TEST(Program, ExamplesRunCleanly) {
    const struct {
        std::vector<std::string> args;
        const char* formfile;
        std::vector<std::string> lines;
    } cases[] = {
        {{"-s", ",", "people.csv"},
         "people.form",
         {"\"age\"\tcont:\t23\t58", "\"smoker\"\tbinary:", "\"children\"\tdiscr:\t6"}},
        {{"readings.tsv"}, "readings.tsv.form", {"cont:\t1\t40", "binary:"}},
        {{"-s", ",", "events.csv"},
         "events.form",
         {"\"starts\"\ttime:\t09:00\t19:00",
          "\"logged\"\tdatetime:\t2023-05-02 08:41\t2023-05-04 18:55"}},
        {{"orders.txt"},
         "orders.form",
         {"\"order\"\tignored:", "\"status\"\tsymbol:\topen\tshipped\treturned\tcancelled",
          "\"placed\"\tdate:\t%d.%m.%Y\t03.01.2023\t11.01.2023", "", "\"note\"\tignored:"}},
    };
    fs::path scratch = fresh_directory();
    fs::path work = scratch / "work";
    // The runs write their format files into this copy, so the examples folder itself is not
    // touched. All the cases share the copy, one after another.
    fs::copy(EXAMPLES_DIR, work, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formfile);
        Outcome got = run_program(work, scratch, c.args, -1);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        std::vector<std::string> written = lines_of(slurp(work / c.formfile));
        for (const std::string& line : c.lines) {
            // Each line must occur whole somewhere in the file. Its position and any further lines
            // are not checked.
            EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line;
        }
    }
    fs::remove_all(scratch);
}

}  // namespace

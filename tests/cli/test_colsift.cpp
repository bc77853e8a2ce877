/*
 * Tests the colsift command line on two levels. The Driver cases call the parser, the info options
 * and the progress text within the test process; the Program cases fork, run the built binary in a
 * scratch directory and compare its exit status, output and files. The parser keeps its settings
 * outside the argument list, behind global getters, so the parsing tests put a ReaderDefaults or
 * SettingsScope object ahead of each command line. A fixture run copies the folder, takes a
 * snapshot, runs the program, takes another and compares the two. Runs on a pseudo-terminal cover
 * the progress line, and the last test checks explanation lines made from notes filled in by hand.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "colsift.h"
#include "inferencenotes.h"
#include "readtokens.h"
#include "settings_scope.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// Spelled out here, not taken from the program, so a change of wording must be made in both
// places. The help test also uses it as the required beginning of the help text.
const char usage_text[] =
    "Usage: colsift [-s separator][-q quotechar][-u unknowntag] <datafile> [<formatfile>]\n";

TEST(Driver, UsageText) {
    EXPECT_STREQ(colsift_usage, usage_text);
}

// The rows fix the rule: one ending .csv, .txt or .data, in lower case, gives way to .form, and
// any other name has .form added. Only the last ending goes (.csv.csv gives .csv.form), and an
// ending in a directory's name does not count. A path that is nothing but the ending keeps it
// (.data gives .data.form), while dir/.csv is longer than its ending and becomes dir/.form.
TEST(Driver, DerivedFormatFileName) {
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
    // Owns the bytes that argv points at, so it must not change once the constructor is done. A
    // copied CommandLine would have an argv that still points into the first one's words.
    std::vector<std::string> words;
    std::vector<char*> argv;
    // Counts the program name but not the closing null. The parser lowers it as it takes options
    // out, which remaining() relies on.
    int argc;

    explicit CommandLine(std::vector<std::string> args) : words(std::move(args)) {
        // Goes in before any pointer is taken: inserting moves the strings, and a short string
        // keeps its bytes inside the object, so earlier pointers would be left dangling.
        words.insert(words.begin(), "colsift");
        for (std::string& w : words) {
            // Gives a writable pointer, and a valid one for an empty word too, where it points at
            // the terminator.
            argv.push_back(&w[0]);
        }
        // main gets its arguments with argv[argc] null, so the parser is given the same; the tests
        // check that this still holds after words are removed.
        argv.push_back(nullptr);
        argc = static_cast<int>(words.size());
    }
    // The words the parser left, without the program name. Stopping at argc keeps out the closing
    // null, from which no string can be made.
    std::vector<std::string> remaining() const {
        return std::vector<std::string>(argv.begin() + 1, argv.begin() + argc);
    }
};

// Resets at both ends of a scope, so a case neither inherits settings nor hands them on. The reset
// at the end also clears a tag pointer into a CommandLine that has gone by then: declared first,
// this object is destroyed last.
struct ReaderDefaults {
    ReaderDefaults() { reset(); }
    ~ReaderDefaults() { reset(); }
    static void reset() {
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
        set_readtoken_unknown_tag(nullptr);
    }
};

// One command line and what it must lead to. The separator, quote and tag are compared for refused
// lines as well, the two names only where ok is 1. A null tag means none was set, which differs
// from the empty tag that -u with an empty word sets.
struct ParseCase {
    std::vector<std::string> args;
    int ok;
    const char* data;
    const char* form;
    char separator;
    char quote;
    const char* tag;
};

// Options may stand before or after the names, and the last -s wins. An unknown word with a single
// dash, such as -x, is a file name. A refused line is not undone: "-s ," without a data file
// fails, yet the separator is the comma afterwards, while the two-character ",," never takes
// effect and leaves the tab.
TEST(Driver, ParsesTheCommandLine) {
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
        ReaderDefaults defaults;
        CommandLine line(c.args);
        // A start value that no row expects, so a name the parser did not write shows up in the
        // comparison.
        std::string data = "unchanged";
        std::string form = "unchanged";
        std::string what = ::testing::PrintToString(c.args);
        // A wrong result ends the whole test here, since the names and settings of that line would
        // tell nothing more.
        ASSERT_EQ(parse_command_line(line.argc, line.argv.data(), data, form), c.ok) << what;
        if (c.ok) {
            EXPECT_EQ(data, c.data) << what;
            EXPECT_EQ(form, c.form) << what;
        }
        EXPECT_EQ(get_readtoken_separator_char(), c.separator) << what;
        EXPECT_EQ(get_readtoken_quote_delim(), c.quote) << what;
        // The two cases are kept apart because EXPECT_STREQ compares texts, and the null check
        // before it gives a clear failure when no tag was set.
        if (c.tag) {
            ASSERT_NE(get_readtoken_unknown_tag(), nullptr) << what;
            EXPECT_STREQ(get_readtoken_unknown_tag(), c.tag) << what;
        } else {
            EXPECT_EQ(get_readtoken_unknown_tag(), nullptr) << what;
        }
    }
}

// The long options, the end mark "--" and standard input.
TEST(Driver, ParsesTheRunOptions) {
    // An option with a value takes the next word whatever it looks like: in "-u -- d" the tag is
    // "--". Elsewhere "--" ends the options, and the words after it are names, even -s or --quiet.
    // Other unknown words with two dashes are refused with a note, but --help beside another word
    // is a name. A lone "-" as data has no name to derive from, so the format file must be given.
    const struct {
        std::vector<std::string> args;
        int ok;
        const char* data;
        const char* form;
        std::string flags;  // q quiet, f fresh, d detect, s -s given, Q -q given
        const char* note;
    } cases[] = {
        {{"--quiet", "d"}, 1, "d", "d.form", "q", ""},
        {{"d", "--fresh", "f"}, 1, "d", "f", "f", ""},
        {{"--detect", "-s", ",", "d"}, 1, "d", "d.form", "ds", ""},
        {{"-q", "'", "d", "--quiet", "--detect"}, 1, "d", "d.form", "qdQ", ""},
        {{"--", "--file"}, 1, "--file", "--file.form", "", ""},
        {{"-s", ",", "--", "-s", "--quiet"}, 1, "-s", "--quiet", "s", ""},
        {{"d", "--", "-"}, 1, "d", "-", "", ""},
        {{"-u", "--", "d"}, 1, "d", "d.form", "", ""},
        {{"--help", "d"}, 1, "--help", "d", "", ""},
        {{"-", "f"}, 1, "-", "f", "", ""},
        {{"--quite", "d"}, 0, nullptr, nullptr, "", "Unknown option: --quite\n"},
        {{"d", "--unknown-thing"}, 0, nullptr, nullptr, "", "Unknown option: --unknown-thing\n"},
        {{"--quiet=1", "d"}, 0, nullptr, nullptr, "", "Unknown option: --quiet=1\n"},
        {{"-"}, 0, nullptr, nullptr, "",
         "Standard input (-) as the data file needs a format-file name\n"},
        {{"--quiet", "-", "--fresh"}, 0, nullptr, nullptr, "qf",
         "Standard input (-) as the data file needs a format-file name\n"},
        {{"--", "a", "b", "c"}, 0, nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        ReaderDefaults defaults;
        CommandLine line(c.args);
        std::string data;
        std::string form;
        RunOptions options;
        std::string note;
        std::string what = ::testing::PrintToString(c.args);
        ASSERT_EQ(parse_command_line(line.argc, line.argv.data(), data, form, options, note), c.ok)
            << what;
        // Only the names are left out for a refused line; flags, note and closing null are
        // compared all the same. "--quiet - --fresh" is refused and still has to show q and f.
        if (c.ok) {
            EXPECT_EQ(data, c.data) << what;
            EXPECT_EQ(form, c.form) << what;
        }
        std::string flags;
        // Collects the letters of the options that are set. The last branch stands for Q without
        // testing for it, so a new letter needs a branch of its own ahead of that one.
        for (char f : std::string("qfdsQ")) {
            bool set = f == 'q'   ? options.quiet
                       : f == 'f' ? options.fresh
                       : f == 'd' ? options.detect
                       : f == 's' ? options.separator_given
                                  : options.quote_given;
            if (set) {
                flags += f;
            }
        }
        // Both sides are sorted, so a row may write its letters in any order.
        std::string wanted = c.flags;
        std::sort(wanted.begin(), wanted.end());
        std::sort(flags.begin(), flags.end());
        EXPECT_EQ(flags, wanted) << what;
        EXPECT_EQ(note, c.note) << what;
        // The null has to move down with the words that are kept, on refused lines too.
        EXPECT_EQ(line.argv[line.argc], nullptr) << what;
    }
}

// The three options and their values are six of the nine words, so argc falls from 9 to 3 and the
// null stands at argv[3]. The kept words close up in their old order.
TEST(Driver, OptionsAreRemovedFromTheArguments) {
    ReaderDefaults defaults;
    CommandLine line({"-s", ",", "d", "-u", "NA", "f", "-q", "'"});
    EXPECT_EQ(handle_readtoken_flags(line.argc, line.argv.data()), 1);
    EXPECT_EQ(line.remaining(), (std::vector<std::string>{"d", "f"}));
    EXPECT_EQ(line.argv[line.argc], nullptr);
    // The tag is the argument itself, not a copy.
    EXPECT_EQ(get_readtoken_unknown_tag(), line.words[5].c_str());
}

// "ab" is two characters, so -s is refused: the option and its value both stay, the words behind
// them are untouched, and the separator is still the tab.
TEST(Driver, RefusedOptionStaysInTheArguments) {
    ReaderDefaults defaults;
    CommandLine line({"-s", "ab", "d", "-q"});
    EXPECT_EQ(handle_readtoken_flags(line.argc, line.argv.data()), 0);
    EXPECT_EQ(line.remaining(), (std::vector<std::string>{"-s", "ab", "d", "-q"}));
    EXPECT_EQ(get_readtoken_separator_char(), '\t');
}

// The inference options, each alone and with the others, and their values:
// the files that are left, the settings made, and the note of a refusal.
TEST(Driver, InferenceOptions) {
    // The rows also fix how options combine: the later of --header and --no-header wins, while
    // each --missing adds a text to those before it. --missing takes the next word even if it
    // looks like an option, so "--missing --trim" leaves trim at 0. A refused --max-symbols leaves
    // the limit as it was, be the value negative, followed by other characters (5x) or too large
    // for a 32-bit int (99999999999).
    const struct {
        std::vector<std::string> args;
        int ok;
        // The data file, then the format file; left empty on refused rows, where it is not
        // compared.
        std::vector<std::string> files;
        int exact;
        int header;
        std::vector<std::string> missing;
        int trim;
        int more_forms;
        // -1 where no limit was given. 0 is a limit the option can set, so the two must not be
        // confused.
        int max_symbols;
        const char* note;
    } cases[] = {
        {{"d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1, ""},
        {{"--exact", "d"}, 1, {"d", "d.form"}, 1, FORMAT_HEADER_GUESS, {}, 0, 0, -1, ""},
        {{"d", "--header"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_NAMES, {}, 0, 0, -1, ""},
        {{"--no-header", "d", "f"}, 1, {"d", "f"}, 0, FORMAT_HEADER_DATA, {}, 0, 0, -1, ""},
        {{"--header", "--no-header", "d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_DATA, {}, 0, 0, -1,
         ""},
        {{"--missing", "NA", "d", "--missing", "NaN"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS,
         {"NA", "NaN"}, 0, 0, -1, ""},
        {{"--missing", "", "d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {""}, 0, 0, -1, ""},
        {{"--missing", "--trim", "d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {"--trim"}, 0, 0,
         -1, ""},
        {{"d", "--trim", "--more-forms"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {}, 1, 1, -1,
         ""},
        {{"--max-symbols", "1000", "d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, 1000,
         ""},
        {{"--max-symbols", "0", "d"}, 1, {"d", "d.form"}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, 0, ""},
        {{"-s", ",", "--exact", "--quiet", "d"}, 1, {"d", "d.form"}, 1, FORMAT_HEADER_GUESS, {}, 0,
         0, -1, ""},
        {{"--", "--exact"}, 1, {"--exact", "--exact.form"}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         ""},
        {{"d", "--missing"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Option --missing needs a fitting value\n"},
        {{"d", "--max-symbols"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Option --max-symbols needs a fitting value\n"},
        {{"--max-symbols", "-1", "d"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Option --max-symbols needs a fitting value\n"},
        {{"--max-symbols", "5x", "d"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Option --max-symbols needs a fitting value\n"},
        {{"--max-symbols", "99999999999", "d"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Option --max-symbols needs a fitting value\n"},
        {{"--EXACT", "d"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Unknown option: --EXACT\n"},
        {{"--no-headers", "d"}, 0, {}, 0, FORMAT_HEADER_GUESS, {}, 0, 0, -1,
         "Unknown option: --no-headers\n"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, because a row expects the defaults for whatever it does not
        // name: the row after "--exact d" wants exact to be 0 again.
        SettingsScope scope;
        CommandLine line(c.args);
        std::string data;
        std::string form;
        RunOptions options;
        std::string note;
        std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(parse_command_line(line.argc, line.argv.data(), data, form, options, note), c.ok)
            << what;
        if (c.ok) {
            EXPECT_EQ((std::vector<std::string>{data, form}), c.files) << what;
        }
        EXPECT_EQ(note, c.note) << what;
        EXPECT_EQ(get_format_exact(), c.exact) << what;
        EXPECT_EQ(get_format_header(), c.header) << what;
        std::vector<std::string> missing;
        // Reads the texts back by index into a list, so that one comparison covers their number,
        // their order and an empty text, which counts as one.
        for (int k = 0; k < get_readtoken_unknown_tag_count(); k++) {
            missing.push_back(get_readtoken_unknown_tag_at(k));
        }
        EXPECT_EQ(missing, c.missing) << what;
        EXPECT_EQ(get_readtoken_trim(), c.trim) << what;
        EXPECT_EQ(get_datetime_more_forms(), c.more_forms) << what;
        EXPECT_EQ(get_format_max_symbols(), c.max_symbols) << what;
    }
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
    // The last test means "starts with", since rfind from position 0 can match only there. A
    // fixture therefore cannot have an input file at its top level whose name begins with
    // "expected.".
    return name == "args" || name == "formfile" || name == "filesize" ||
           name.rfind("expected.", 0) == 0;
}

// `absent` stands in only for a file that does not exist; an empty one gives an empty text. So
// expected.status, where present, must hold a number for stoi.
std::string optional_file(const fs::path& path, const std::string& absent) {
    return fs::exists(path) ? read_text(path) : absent;
}

// A line feed ends a line and does not begin another: "a\n\nb" gives "a", "" and "b", "a\n" gives
// just "a", and an empty text gives no lines. An empty line in `args` is thus an empty argument.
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

// Lets a one-value control file end in a line feed or not. An empty text gives "", which
// check_case reads as no file-size limit.
std::string first_line(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    return lines.empty() ? "" : lines[0];
}

// Every entry below `dir`: a link's target, a file's bytes, or a mark for a directory.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // The prefixes keep the kinds apart, so a file replaced by a link or a directory counts as a
    // change. Names are relative to `dir` and the map sorts them, so the order of the walk does
    // not matter.
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        std::string name = it->path().lexically_relative(dir).string();
        // Asked first, because is_directory follows links: a link to a directory would pass for a
        // directory, and a link to a file for the file itself. The walk does not go into linked
        // directories by default.
        if (it->is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "directory";
        } else {
            entries[name] = "file: " + read_text(it->path());
        }
    }
    return entries;
}

// What one run left behind. The status is the exit code, or 128 plus the signal's number if a
// signal ended the run: one stopped by its alarm shows 128 + 14 = 142. It stays at -1 if nothing
// was run.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// In a child process: runs the program, which must end within two minutes.
[[noreturn]] void exec_colsift(const std::vector<std::string>& args) {
    // The timer lives on through execv, and by default SIGALRM ends the process, so a run that
    // hangs cannot keep the parent waiting without end.
    alarm(120);
    std::vector<char*> argv{const_cast<char*>(COLSIFT_BINARY)};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(COLSIFT_BINARY, argv.data());
    // Reached only when execv fails. _exit leaves the child without running the test's exit
    // handlers or writing out its copy of the stdio buffers, which exit would do a second time.
    _exit(127);
}

// Runs the program in `workdir` with both output streams in files of `outdir`. Those files are
// opened after the change of directory, so `outdir` must be an absolute path, and it must not be
// `workdir` where snapshots are compared, or the captured output would count as a change. A
// negative `filesize` means no limit.
Outcome run_program(const fs::path& workdir, const fs::path& outdir,
                    const std::vector<std::string>& args, long filesize) {
    std::string out_path = (outdir / "stdout").string();
    std::string err_path = (outdir / "stderr").string();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workdir.c_str()) != 0) {
            _exit(126);
        }
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The limit holds for each file the program writes, the captured stdout and stderr among
        // them, so expected output must fit within it too.
        if (filesize >= 0) {
            // Without this, a write past the limit would kill the program. Ignored, the signal
            // lets the write fail with EFBIG instead, and an ignored signal stays ignored across
            // execv.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(filesize), static_cast<rlim_t>(filesize)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        exec_colsift(args);
    }
    Outcome outcome;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // Read after waitpid, once the program has ended and its output is complete.
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    return outcome;
}

// mkdtemp writes the unique ending over the X's in `pattern` itself, so the string is the real
// path afterwards. The caller removes the directory.
fs::path fresh_directory() {
    std::string pattern = (fs::temp_directory_path() / "colsift-e2e-XXXXXX").string();
    EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
    return pattern;
}

// Only names at the top of the fixture are tested, so a file called `args` in a subfolder is
// copied with that folder. Links are copied as links and not followed, which lets a fixture check
// that a link survives the run.
void copy_fixture(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (!is_control_file(name)) {
            fs::copy(entry.path(), to / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    }
}

void check_case(const fs::path& fixture) {
    fs::path scratch = fresh_directory();
    // The files live one level below `scratch`, so the captured streams land beside them and not
    // in the snapshots.
    fs::path work = scratch / "work";
    fs::create_directory(work);
    copy_fixture(fixture, work);
    // Taken after the copy and before the run, as the state that all but the described format file
    // must still have.
    std::map<std::string, std::string> before = snapshot(work);

    std::vector<std::string> args = lines_of(optional_file(fixture / "args", ""));
    std::string limit = first_line(optional_file(fixture / "filesize", ""));
    // No limit becomes -1, as 0 is a real limit: under it no file can grow at all.
    Outcome got = run_program(work, scratch, args, limit.empty() ? -1 : std::stol(limit));

    EXPECT_EQ(got.status, std::stoi(optional_file(fixture / "expected.status", "0")));
    EXPECT_EQ(got.out, optional_file(fixture / "expected.stdout", ""));
    EXPECT_EQ(got.err, optional_file(fixture / "expected.stderr", ""));

    std::map<std::string, std::string> after = snapshot(work);
    if (fs::exists(fixture / "expected.form")) {
        std::string formfile = first_line(optional_file(fixture / "formfile", "data.form"));
        // ASSERT_EQ leaves this function only, so FixtureRuns goes on with the next fixture.
        ASSERT_EQ(after.count(formfile), 1u) << formfile << " was not written";
        // The "file: " prefix also demands a regular file here: a link to the right text would
        // fail.
        EXPECT_EQ(after[formfile], "file: " + read_text(fixture / "expected.form"));
        // Taken out of both maps, having been compared already; what remains must be equal.
        // Erasing a name that is not there does nothing, so a fixture may come with or without an
        // earlier format file.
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
    // The order of directory_iterator is unspecified; sorting makes the runs and their failures
    // come in the same order each time.
    std::sort(fixtures.begin(), fixtures.end());
    // An empty folder would otherwise pass without a single check.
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
        // Each must equal a whole line of the written file; where it stands is not checked. The
        // empty text asks for an empty line.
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
    // The runs work on one copy, so the examples themselves stay as they are, along with any
    // format file among them.
    fs::copy(EXAMPLES_DIR, work, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formfile);
        Outcome got = run_program(work, scratch, c.args, -1);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        std::vector<std::string> written = lines_of(read_text(work / c.formfile));
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line;
        }
    }
    fs::remove_all(scratch);
}

// ---- --help, --version and the progress line ----

// Runs handle_info_option on a command line and gives its status and output.
std::pair<int, std::string> info_option(const std::vector<std::string>& args) {
    // Gives the status as it is: 0 for a text printed, -1 for a command line that is no info
    // option, and 1 if writing failed.
    CommandLine line(args);
    FILE* out = tmpfile();
    int status = handle_info_option(line.argc, line.argv.data(), out);
    // The stream began empty, so its position after the call is the length of the text; for -1
    // that is 0.
    std::string text(static_cast<size_t>(ftell(out)), '\0');
    // C requires a repositioning between writing and reading the same stream, so this does more
    // than go back to the start.
    rewind(out);
    // Cuts the string to the bytes really read, so a short read shows as missing text and not as
    // trailing zero bytes.
    text.resize(fread(&text[0], 1, text.size(), out));
    fclose(out);
    return {status, text};
}

TEST(Driver, HelpAndVersionOnlyAsTheSoleArgument) {
    const std::string help = colsift_help;
    EXPECT_EQ(help.rfind(usage_text, 0), 0u) << "the help starts with the usage line";
    for (const char* option :
         {"-s separator", "-q quotechar", "-u unknowntag", "--detect", "--fresh", "--quiet",
          "--check", "--merge out", "--into form", "--help", "--version"}) {
        // With the line feed and indent before it and the space after it, the option must begin a
        // line of its own; a mention within a sentence does not count.
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    // Walks the program's own option table up to the entry without a name, so an option added
    // there fails this test until the help lists it.
    for (const CommandOption* o = colsift_options; o->name; o++) {
        EXPECT_NE(help.find(std::string("\n  ") + o->name + " "), std::string::npos) << o->name;
    }
    const struct {
        std::vector<std::string> args;
        // -1 goes with empty output: the caller has to be able to treat the words as an ordinary
        // run.
        int status;
        std::string out;
    } cases[] = {
        {{"--help"}, 0, help},
        {{"--version"}, 0, "colsift " COLSIFT_VERSION "\n"},
        {{"./--help"}, -1, ""},
        {{"--help", "data.form"}, -1, ""},
        {{"data", "--version"}, -1, ""},
        {{"-s", ",", "--help"}, -1, ""},
        {{"--help", "--version"}, -1, ""},
        {{"--HELP"}, -1, ""},
        {{"-h"}, -1, ""},
        {{"--version=1"}, -1, ""},
        {{}, -1, ""},
    };
    for (const auto& c : cases) {
        std::pair<int, std::string> got = info_option(c.args);
        EXPECT_EQ(got.first, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.second, c.out) << ::testing::PrintToString(c.args);
    }
}

// Writes to /dev/full fail for want of space. stdio may hold the text back in its buffer, so the
// failure can show up only at a flush, which has to happen before the status is given.
TEST(Driver, HelpThatCannotBeWrittenFails) {
    FILE* full = fopen("/dev/full", "w");
    if (!full) {
        GTEST_SKIP() << "no device that is always full";
    }
    CommandLine line({"--help"});
    EXPECT_EQ(handle_info_option(line.argc, line.argv.data(), full), 1);
    fclose(full);
}

// The same two options through the real binary. No snapshot is compared, so one directory can
// serve for both the run and its captured output.
TEST(Program, HelpAndVersionExitCleanly) {
    fs::path scratch = fresh_directory();
    Outcome help = run_program(scratch, scratch, {"--help"}, -1);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, colsift_help);
    EXPECT_EQ(help.err, "");
    Outcome version = run_program(scratch, scratch, {"--version"}, -1);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "colsift " COLSIFT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    fs::remove_all(scratch);
}

// A file named --help is a data file wherever the command line is more than
// that one word.
TEST(Program, DataFileNamedLikeAnOption) {
    // The rows set the sole word --help, which prints the help, against forms that read the file.
    // In the last one --help is the data and --version the name under which its format file is
    // written.
    const struct {
        std::vector<std::string> args;
        const char* formfile;
    } cases[] = {
        {{"./--help"}, "--help.form"},
        {{"--help", "named.form"}, "named.form"},
        {{"-s", "\t", "--help"}, "--help.form"},
        {{"--help", "--version"}, "--version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new directory for each row, as two of them write --help.form and the later one must
        // not find the earlier one's file.
        fs::path scratch = fresh_directory();
        fs::path work = scratch / "work";
        fs::create_directory(work);
        std::ofstream(work / "--help") << "size\tcount\n1.5\t20\n2.5\t-3\n";
        Outcome got = run_program(work, scratch, c.args, -1);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        // A format file that was not written reads as no lines, and the size check below reports
        // that before a line is used.
        std::vector<std::string> written = lines_of(optional_file(work / c.formfile, ""));
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].rfind("\"size\"\tcont:", 0), 0u) << written[0];
        // Only the name is fixed; which kind the values 20 and -3 give is left open here.
        EXPECT_EQ(written[1].rfind("\"count\"\t", 0), 0u) << written[1];
        fs::remove_all(scratch);
    }
}

// A format file that gives a read error part-way must not be saved over with
// what was read of it. A directory is turned away before reading (it is no
// regular file), so the kernel's memory file of the process stands in: it is a
// regular file whose first read fails.
TEST(Program, FormatFileWithAReadErrorIsNotSavedOver) {
    const char* unreadable = "/proc/self/mem";
    // Tries the path in this process first. In the child, /proc/self is the program's own entry,
    // so it opens its own memory and not the test's.
    FILE* probe = fopen(unreadable, "r");
    // fgetc gives EOF at the end of a file as well as on an error; ferror tells the two apart,
    // since an empty file would not do here.
    bool read_fails = probe && fgetc(probe) == EOF && ferror(probe);
    if (probe) {
        fclose(probe);
    }
    struct stat info;
    if (!read_fails || stat(unreadable, &info) != 0 || !S_ISREG(info.st_mode)) {
        GTEST_SKIP() << "no regular file that fails to read";
    }
    fs::path scratch = fresh_directory();
    fs::path work = scratch / "work";
    fs::create_directory(work);
    std::ofstream(work / "data.tsv") << "1.5\t2.5\n3.5\t4.5\n";
    std::map<std::string, std::string> before = snapshot(work);
    Outcome got = run_program(work, scratch, {"data.tsv", unreadable}, -1);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, std::string("Error: Failed to read format file \"") + unreadable + "\"\n");
    EXPECT_EQ(got.err, "");
    // Besides an overwritten file, this catches one newly made, such as a data.tsv.form beside the
    // data.
    EXPECT_EQ(snapshot(work), before);
    fs::remove_all(scratch);
}

// Back to the first column, then the terminal sequence that clears to the end of the line.
// split_at_erase cuts the output at it.
const std::string erase_line = "\r\033[K";

// Runs the program with standard error on a new pseudo-terminal and standard
// output in a file; `err` is everything the terminal received.
Outcome run_on_terminal(const fs::path& workdir, const fs::path& outdir,
                        const std::vector<std::string>& args) {
    Outcome outcome;
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The other side cannot be opened until grantpt and unlockpt have been called, so both come
    // before the fork.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    // ptsname returns a buffer of its own that a later call may overwrite, hence the copy.
    std::string terminal = ptsname(master);
    std::string out_path = (outdir / "stdout").string();
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        if (chdir(workdir.c_str()) != 0) {
            _exit(126);
        }
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        // Opened in the child only. Were the parent to hold this side open too, its read would
        // never end when the program exits.
        dup2(open(terminal.c_str(), O_RDWR | O_NOCTTY), 2);
        exec_colsift(args);
    }
    // Read while the program runs, so it never waits for room on the terminal;
    // reading ends (EIO) once the program has closed its side.
    char buf[4096];
    ssize_t n;
    // An erasing sequence or a line may be split between two reads, so the text is gathered whole
    // before anyone takes it apart.
    while ((n = read(master, buf, sizeof buf)) > 0) {
        outcome.err.append(buf, static_cast<size_t>(n));
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    outcome.out = read_text(out_path);
    return outcome;
}

// Writes a data file of just over `size` bytes with one record too long in
// its middle, and gives the warning that record causes.
std::string write_data_file(const fs::path& path, long size) {
    const std::string row = "12.5\t3.25\tx\n";
    std::string block;
    // A row is 12 bytes, so the block first reaches 1 MiB with 87,382 rows and is then 1,048,584
    // bytes long.
    while (block.size() < (1u << 20)) {
        block += row;
    }
    const long rows_per_block = static_cast<long>(block.size() / row.size());
    // Division rounds down and the added block takes the file past `size`: for 10,000,000 bytes, 9
    // + 1 = 10 blocks. There is at least one block, so the long record below gets written whatever
    // the size.
    const long blocks = size / static_cast<long>(block.size()) + 1;
    std::ofstream out(path, std::ios::binary);
    out << "a\tb\tc\n";
    long long_record_line = 0;
    for (long k = 0; k < blocks; k++) {
        if (k == blocks / 2) {
            out << "1.5\t2.5\ty\tz\n";
            long_record_line = 2 + k * rows_per_block;
        }
        out << block;
    }
    return "Too many values in input, on line " + std::to_string(long_record_line) + "\n";
}

// The pieces of a terminal's output between the erasing sequences.
std::vector<std::string> split_at_erase(const std::string& text) {
    // Text with n sequences gives n + 1 pieces, some perhaps empty: a text that ends in a sequence
    // has "" as its last piece, which is how a cleared progress line shows.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(erase_line, start)) != std::string::npos;) {
        pieces.push_back(text.substr(start, at - start));
        start = at + erase_line.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// regex_match needs the whole text to fit, so a progress line with anything stuck to it is
// refused. Rate and time left come together or not at all, the hours only when needed. The pattern
// is static, so it is built once.
bool is_progress_text(const std::string& text) {
    static const std::regex form(
        R"(colsift: +\d{1,3}% read(, \d+\.\d MB/s, (\d+:)?\d+:\d\d left)?)");
    return std::regex_match(text, form);
}

TEST(Driver, ProgressText) {
    // 50,000,000 bytes in 2 s are 25.0 MB/s, and the other half takes 2 s more. At 0.1 MB/s the
    // remaining 399,900,000 bytes take 3,999 s, or 1:06:39. At 0.05 s only the percentage is
    // given. A count past the total is cut to it before the rate is worked out (25.0, not 37.5),
    // one below zero shows as 0 without a rate, and a total of 0 counts as fully read.
    const struct {
        long done;
        long total;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 100000000, 0.0, "colsift:   0% read"},
        {5000000, 100000000, 0.05, "colsift:   5% read"},
        {50000000, 100000000, 2.0, "colsift:  50% read, 25.0 MB/s, 0:02 left"},
        {1000000, 100000000, 1.0, "colsift:   1% read, 1.0 MB/s, 1:39 left"},
        {100000, 400000000, 1.0, "colsift:   0% read, 0.1 MB/s, 1:06:39 left"},
        {100000000, 100000000, 4.0, "colsift: 100% read, 25.0 MB/s, 0:00 left"},
        {150000000, 100000000, 4.0, "colsift: 100% read, 25.0 MB/s, 0:00 left"},
        {-1, 100000000, 4.0, "colsift:   0% read"},
        {5, 0, 1.0, "colsift: 100% read, 0.0 MB/s, 0:00 left"},
    };
    for (const auto& c : cases) {
        std::string text = progress_text(c.done, c.total, c.seconds);
        EXPECT_EQ(text, c.text) << c.done << " of " << c.total << " in " << c.seconds;
        // Ties the pattern to the real text, so the terminal test below cannot go on with a
        // pattern that no longer fits.
        EXPECT_TRUE(is_progress_text(text)) << text;
    }
}

// A run over a large data file, with standard error on a terminal, on a file,
// and for a small file on a terminal.
TEST(Program, ProgressLineOnlyOnATerminal) {
    fs::path scratch = fresh_directory();
    // The data file is large: removed however the test ends.
    std::unique_ptr<const fs::path, void (*)(const fs::path*)> cleanup(
        &scratch, [](const fs::path* dir) { fs::remove_all(*dir); });
    fs::path work = scratch / "work";
    fs::create_directory(work);
    // Just over the size named by COLSIFT_PROGRESS_MIN_SIZE; small.tsv, further down, is only a
    // few bytes.
    const std::string warning = write_data_file(work / "big.tsv", COLSIFT_PROGRESS_MIN_SIZE);
    // The terminal shows each LF as CR LF.
    const std::string shown_warning = warning.substr(0, warning.size() - 1) + "\r\n";

    Outcome terminal = run_on_terminal(work, scratch, {"big.tsv"});
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(terminal.out, "");
    std::vector<std::string> pieces = split_at_erase(terminal.err);
    // Looks for a piece that is the warning and nothing else, so no rest of a progress line may
    // stand in front of it and an erase must come before any text that follows.
    auto warning_at = std::find(pieces.begin(), pieces.end(), shown_warning);
    ASSERT_NE(warning_at, pieces.end()) << "the warning does not follow an erase:\n"
                                        << terminal.err;
    EXPECT_TRUE(std::any_of(pieces.begin(), warning_at, is_progress_text))
        << "no progress shown before the warning in the middle of the file";
    EXPECT_FALSE(is_progress_text(pieces.back())) << "the progress line is left at the end";
    // Apart from the one warning, the terminal may have received only progress lines and erasures.
    for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
        if (piece != warning_at) {
            EXPECT_TRUE(piece->empty() || is_progress_text(*piece)) << *piece;
        }
    }

    const std::string inferred = read_text(work / "big.tsv.form");
    // One line for each of the three named columns: the record with four values must not have
    // added a column.
    EXPECT_EQ(lines_of(inferred).size(), 3u) << inferred;

    // The format file of the first run is in place now, so this run starts from it and has to
    // arrive at the same text. With stderr in a file, the warning comes alone, with neither
    // progress nor erasures.
    Outcome file = run_program(work, scratch, {"big.tsv"}, -1);
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.err, warning);
    EXPECT_EQ(read_text(work / "big.tsv.form"), inferred);

    std::ofstream(work / "small.tsv") << "a\tb\n1.5\t2.5\n1.5\t2.5\t3.5\n";
    Outcome small = run_on_terminal(work, scratch, {"small.tsv"});
    EXPECT_EQ(small.status, 0);
    // Comparing the whole output also shows that no erasing sequence was sent: with no progress
    // line there is nothing to clear.
    EXPECT_EQ(small.err, "Too many values in input, on line 3\r\n");
}

// The explanation of notes made by hand: the counts with thousands
// separated, each way a kind is settled, and the vote over line 1.
TEST(Explain, LinesOfNotes) {
    fs::path dir = fresh_directory();
    // Six columns, the second and the fifth without a name. The notes count them from 0 and the
    // explanation from 1, so notes.column(3) belongs to "column 4".
    std::ofstream(dir / "f.form") << "\"price\"\tcont:\t-0.5\t1999.99\ncont:\t0\t7\n"
                                      "\"code\"\tsymbol:\tA7\tB2\n\"n\"\tdiscr:\t0\t7\nbinary:\n"
                                      "\"when\"\tdate:\t2021-03-04\t2021-03-05\n";
    Format form;
    ASSERT_EQ(form.read((dir / "f.form").c_str()), 1);
    fs::remove_all(dir);
    InferenceNotes notes;
    notes.column(0).values = 1204311;
    notes.column(0).missing = 12;
    notes.settled(0, NOTE_VALUE, 7, "12.5", nullptr);
    notes.settled(2, NOTE_FIRST_RECORD, 2, "A7", nullptr);
    notes.column(3).values = 999;
    // Here the evidence is numbers and not a text, so both texts are null and the fields below
    // carry it. The span from 0 to 7 is 7, no more than the 8 distinct texts, so the column is
    // discr. 501 is the count when it was judged, 999 the count at the end.
    notes.settled(3, NOTE_STATISTICS, 503, nullptr, nullptr);
    notes.columns[3].min = 0;
    notes.columns[3].max = 7;
    notes.columns[3].distinct = 8;
    notes.columns[3].seen = 501;
    notes.settled(5, NOTE_FIRST_RECORD, 2, "2021-03-04", nullptr);
    // After the two flags come fits, misfits and columns that do not vote, but the explanation
    // names the misfits first: 0, 5, 1 reads as 5 misfits, 0 fits, 1 not voting.
    notes.first_line = {true, true, 0, 5, 1};
    // false means the format file is not being refined, so columns 2 and 5, for which no settling
    // was noted, are given without a reason.
    std::vector<std::string> lines = explanation_lines(form, notes, false);
    std::vector<std::string> expected = {
        "line 1: header, names the columns: votes 5 misfits, 0 fits, 1 not voting",
        "column 1 \"price\": cont -0.5..1999.99 (1,204,311 values, 12 missing); not discr because "
        "of \"12.5\" at line 7",
        "column 2: cont 0..7 (0 values, 0 missing)",
        "column 3 \"code\": symbol (2 distinct, 0 values, 0 missing); the first text that is not a "
        "number: \"A7\" at line 2",
        "column 4 \"n\": discr 0..7 (999 values, 0 missing); whole numbers 0..7 with 8 distinct "
        "texts, a span no wider than their count, judged at line 503 after 501 values",
        "column 5: binary (0 values, 0 missing)",
        "column 6 \"when\": date %Y-%m-%d 2021-03-04..2021-03-05 (0 values, 0 missing); the first "
        "date or time: \"2021-03-04\" at line 2",
    };
    EXPECT_EQ(lines, expected);
    // Refining, a column the data did not settle keeps the format file's kind.
    notes.first_line = {true, false, 2, 1, 0};
    lines = explanation_lines(form, notes, true);
    EXPECT_EQ(lines[0], "line 1: data, not a header: votes 1 misfit, 2 fits, 0 not voting (a "
                        "header needs more misfits than fits)");
    EXPECT_EQ(lines[2], "column 2: cont 0..7 (0 values, 0 missing); as the format file gives it");
}

}  // namespace

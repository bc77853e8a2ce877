// Each data file is run through the program twice. The first run either
// writes a format file that the second run accepts and leaves byte for byte as
// it was (the same data refines nothing), or it fails with one line on
// standard output and writes nothing, and so does the second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program. It goes to posix_spawn so that the child gets the
// environment of the test.
extern char** environ;

namespace {

// One finished run. The status is the exit code, or -1 when the program did not start or was ended
// by a signal, so it equals no expected status.
struct Run {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing format file shows up as a
// mismatch in the comparisons.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program in folder `dir` with `args`, its output caught in two files
// beside the folder.
Run colsift_in(const fs::path& dir, const std::vector<std::string>& args) {
    // Beside the folder and not in it, because run_twice counts the entries of `dir` to find files
    // left behind.
    fs::path out = dir.parent_path() / "out";
    fs::path err = dir.parent_path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters for the second run, which writes to the same two files: without it the end
    // of a longer first output would remain.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{COLSIFT_BINARY};
    for (const std::string& a : args) {
        // Arguments that start with "data." are file names and get the folder in front, so
        // "data.txt" becomes <dir>/data.txt; options such as "-s" pass as they are. The child
        // stays in the test's working directory, so a bare name would not be found.
        words.push_back(a.rfind("data.", 0) == 0 ? (dir / a).string() : a);
    }
    // The pointers lead into the strings of `words`, which must not grow or change from here until
    // the spawn. The array ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, COLSIFT_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Stays -1 when the spawn fails; WIFEXITED is false for that value, so the result is -1 too.
    int status = -1;
    if (spawned == 0) {
        waitpid(pid, &status, 0);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text_of(out), text_of(err)};
}

// One row of the tables below; run_twice reads `result` in two ways, depending on `status`.
struct Shape {
    const char* name;
    std::string data;
    std::vector<std::string> options;  // in front of data.txt
    const char* form;                  // the format file before the first run; null: none
    int status;                        // of the first run
    const char* result;                // what the first run writes on standard output, or
                                       // (status 0) the format file it writes; null: unchecked
};

// Warnings of the second run would mean that the format file rejects the data
// it was made from.
bool has_rejection(const std::string& err) {
    for (const char* word : {"Bad ", "Unrecognized ", "Strange ", "Unknown symbol", "Unknown format"}) {
        if (err.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Sets up a fresh folder, runs the program twice on it and compares the runs. A failed ASSERT
// returns from this function only, so the loops that call it go on with the next shape.
void run_twice(const Shape& s) {
    SCOPED_TRACE(s.name);
    std::string pattern = (fs::temp_directory_path() / "colsift-shape-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    // The data gets a folder of its own inside the temporary one, which leaves room beside it for
    // the captured output.
    fs::path dir = fs::path(pattern) / "work";
    fs::create_directory(dir);
    std::ofstream(dir / "data.txt", std::ios::binary) << s.data;
    // Null and "" differ here: "" would put an empty format file in place.
    if (s.form) {
        std::ofstream(dir / "data.form", std::ios::binary) << s.form;
    }
    std::vector<std::string> args = s.options;
    args.push_back("data.txt");
    std::string before = s.form ? s.form : "";

    Run first = colsift_in(dir, args);
    EXPECT_EQ(first.status, s.status) << first.out << first.err;
    if (s.status != 0) {
        if (s.result) {
            // The message names the data file as it was given: "@" stands for it.
            std::string expected = s.result;
            // An expected message must contain "@": without it find gives npos and replace throws.
            expected.replace(expected.find('@'), 1, (dir / "data.txt").string());
            EXPECT_EQ(first.out, expected);
        }
        EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 1) << first.out;
        // After a failure a format file may exist only if the shape brought one along.
        EXPECT_EQ(fs::exists(dir / "data.form"), s.form != nullptr);
        Run second = colsift_in(dir, args);
        EXPECT_EQ(second.status, first.status);
        EXPECT_EQ(second.out, first.out);
    } else {
        // Read before the second run, which may write the same file again.
        std::string written = text_of(dir / "data.form");
        if (s.result) {
            EXPECT_EQ(written, s.result);
        }
        Run second = colsift_in(dir, args);
        EXPECT_EQ(second.status, 0) << second.out;
        EXPECT_EQ(text_of(dir / "data.form"), written) << "the second run changed the file";
        EXPECT_FALSE(has_rejection(second.err)) << second.err;
    }
    // Counted after both runs: data.txt, plus data.form if there is one. A temporary file that
    // outlived its save would be one more.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              fs::exists(dir / "data.form") ? 2 : 1)
        << "a file was left behind";
    fs::remove_all(pattern);
}

// Both ends are included: 5 to 19 gives 15 lines.
std::string lines_of_numbers(int from, int to) {
    std::string text;
    for (int k = from; k <= to; k++) {
        text += std::to_string(k) + "\n";
    }
    return text;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; k++) {
        text += line;
    }
    return text;
}

}  // namespace

// Each shape ends with status 1 and starts without a format file, so none may exist afterwards.
// Where the result is null, the wording is left open, but the output must still be a single line
// and the same in both runs.
TEST(Shapes, FilesWithoutEnoughToInferFromWriteNothing) {
    const Shape shapes[] = {
        {"empty", "", {}, nullptr, 1,
         "Error: data file \"@\" is empty, no format file written\n"},
        {"one line", "a\tb\n", {}, nullptr, 1,
         "Error: data file \"@\" has no line of data after its first line, no format file "
         "written\n"},
        {"header only, no line end", "name\tage", {}, nullptr, 1, nullptr},
        {"first line and empty lines", "a\tb\n\n\n", {}, nullptr, 1, nullptr},
        {"only empty lines", "\n\n\n", {}, nullptr, 1, nullptr},
        {"CR alone as line end", "a\tb\r1\t2\r3\t4\r", {}, nullptr, 1,
         "Error: data file \"@\" ends its lines with CR alone, which is read as one line, no "
         "format file written\n"},
        {"every column undecided", "k\n" + lines_of_numbers(5, 19), {}, nullptr, 1,
         "Error: no column of data file \"@\" could be decided, no format file written\n"},
        {"only missing values", "a\tb\n?\t\n-\t*\n", {}, nullptr, 1,
         "Error: no column of data file \"@\" could be decided, no format file written\n"},
    };
    for (const Shape& s : shapes) {
        run_twice(s);
    }
}

// Expected files are compared byte for byte. Where the first line is taken as a value, it turns up
// among the symbols and the column has no name: "v" above 3 and 4 gives a symbol line that holds
// v. Symbols come sorted, and a tab or line break inside one is written as a space, since tabs and
// line ends separate the entries of the format file.
TEST(Shapes, FilesThatMakeColumnsReadBackUnchanged) {
    // A discrete range that starts at 0 is written as one number, the count of its values: 0 to
    // 2147483647 becomes 2147483648, one more than a 32-bit int holds. A range with another lower
    // end keeps both bounds, as -2147483648 to 2147483647 does. The empty data file succeeds here,
    // unlike in the test above, because its format file is already decided.
    const Shape shapes[] = {
        {"empty second line", "a\tb\n\n1.5\t2\n2.5\t3\n", {}, nullptr, 0,
         "\"a\"\tcont:\t1.5\t2.5\n\"b\"\tsymbol:\t2\t3\n"},
        {"empty data file under a decided format file", "", {}, "cont:\t1\t2\n", 0,
         "cont:\t1\t2\n"},
        {"a point as the first value", "v\n.\n3\n4\n", {}, nullptr, 0, "symbol:\t.\t3\t4\tv\n"},
        {"incomplete exponents", "v\n1e\n2e\n", {}, nullptr, 0, "symbol:\t1e\t2e\tv\n"},
        {"a value past the float", "v\n1e400\n3\n", {}, nullptr, 0, "symbol:\t1e400\t3\tv\n"},
        {"bounds that six digits do not hold", "v\n2129061\n-0.1234567\n", {}, nullptr, 0,
         "\"v\"\tcont:\t-0.1234567\t2129061\n"},
        {"symbols holding line breaks", "s,n\n\"two\nlines\",1.5\n\"tab\there\",2.5\nplain,3.5\n",
         {"-s", ",", "-q", "\""}, nullptr, 0,
         "\"s\"\tsymbol:\tplain\ttab here\ttwo lines\n\"n\"\tcont:\t1.5\t3.5\n"},
        {"0 and 2^31 - 1 under a bare discrete line", "0\n2147483647\n", {}, "discr:\n", 0,
         "discr:\t2147483648\n"},
        {"the widest discrete range", "5\n6\n", {}, "discr:\t-2147483648\t2147483647\n", 0,
         "discr:\t-2147483648\t2147483647\n"},
        {"a discrete range the data lies within", "5\n6\n", {}, "discr:\t0\t2147483647\n", 0,
         "discr:\t2147483648\n"},
        {"a column of 1.0", "p\n" + repeated("1.0\n", 600), {}, nullptr, 0,
         "\"p\"\tcont:\t1\t1\n"},
        {"tiny probabilities", "p\n1e-50\n2e-50\n3e-50\n", {}, nullptr, 0,
         "\"p\"\tcont:\t0\t0\n"},
        {"a first value that only looks like a date", "d\n1/86\n2/86\n", {}, nullptr, 0,
         "symbol:\t1/86\t2/86\td\n"},
        {"a first date that does not exist", "d\n2023-02-31\n2023-03-01\n", {}, nullptr, 0,
         "symbol:\t2023-02-31\t2023-03-01\td\n"},
        {"leap days", "d\n2024-02-29\n2000-02-29\n", {}, nullptr, 0,
         "\"d\"\tdate:\t2000-02-29\t2024-02-29\n"},
    };
    for (const Shape& s : shapes) {
        run_twice(s);
    }
}

// A format file that is a pipe is written straight into it.
TEST(Shapes, FormatFileOnStandardOutput) {
    std::string pattern = (fs::temp_directory_path() / "colsift-pipe-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    fs::path data = fs::path(pattern) / "data.txt";
    std::ofstream(data, std::ios::binary) << "a\tb\n1.5\tx\n2.5\ty\n";
    // The second argument names the format file, so what arrives through the pipe is the format
    // file itself.
    std::string command = std::string(COLSIFT_BINARY) + " " + data.string() + " /dev/stdout";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    // `c` is an int so that EOF stays distinct from every byte value. Reading to the end before
    // pclose lets the program finish its writing.
    for (int c; (c = fgetc(pipe)) != EOF;) {
        text += static_cast<char>(c);
    }
    // pclose gives the wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(text, "\"a\"\tcont:\t1.5\t2.5\n\"b\"\tsymbol:\tx\ty\n");
    // Only data.txt is there: neither a data.form nor a temporary file was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(pattern), fs::directory_iterator()), 1);
    fs::remove_all(pattern);
}

// Hostile inputs through the built program: each case either succeeds with a
// format file that reads back unchanged, or fails with exit status 1 and a
// clear message on standard output. Never a crash, a hang, a sanitizer
// report, or a file destroyed or left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "format.h"

namespace fs = std::filesystem;

namespace {

// A normal exit sets `status`, a death by signal sets `signal`. A run killed for taking too long
// has `timed_out` set and signal 9 as well, so `timed_out` has to be checked first.
struct RunResult {
    int status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Reads by byte counts, so NUL bytes are kept. A file that cannot be opened gives the same empty
// text as an empty file.
std::string slurp(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return text;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    fclose(f);
    return text;
}

void spill(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this function only; the test is marked as failed, but its
    // caller carries on.
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    // fclose is checked because buffered bytes may reach the disk only now, and a full disk would
    // show up here.
    ASSERT_EQ(fclose(f), 0);
}

// Runs the program with `args`, its output captured in files of `scratch`,
// and kills it when it runs past `limit`.
RunResult run_program(const std::vector<std::string>& args, const std::string& scratch,
                      std::chrono::seconds limit) {
    RunResult r;
    std::string out_path = scratch + "/stdout";
    std::string err_path = scratch + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(COLSIFT_BINARY));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(COLSIFT_BINARY, argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and buffered output
        // that the child inherited from the test process, which would otherwise run or be written
        // twice.
        _exit(127);
    }
    // The steady clock does not jump when the system time is set, so the limit measures real
    // waiting time.
    auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    // With WNOHANG, waitpid returns 0 while the program is still running, so the loop looks in
    // every 20 ms until it ends or the deadline passes.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This second wait blocks until the killed process is gone, which collects it and
            // fills `wstatus` for the decoding below.
            waitpid(pid, &wstatus, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
    }
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

// What a directory holds: every regular file's name and contents.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            // Keys are paths relative to `dir`, such as "data.txt", so they can be matched with a
            // case's format file. Directories are walked through but not recorded themselves.
            files[entry.path().lexically_relative(dir).string()] = slurp(entry.path().string());
        }
    }
    return files;
}

std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t k = 0; k < times; k++) {
        text += piece;
    }
    return text;
}

// A line of `count` TAB-separated fields, each `prefix` and its number.
std::string numbered_line(const std::string& prefix, int count) {
    std::string line;
    for (int k = 0; k < count; k++) {
        line += (k ? "\t" : "") + prefix + std::to_string(k);
    }
    return line + "\n";
}

std::string binary_noise(size_t size) {
    std::string text(size, '\0');
    unsigned state = 12345;
    for (char& c : text) {
        // A linear congruential generator with a fixed start, so the noise is the same on each
        // run. Unsigned arithmetic wraps by definition, and the byte is taken from bit 16 upwards
        // because the lowest bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return text;
}

// Expected outcome of one case.
enum class Outcome { kReadsBack, kFails };

// One row of the table that the test below works through. `args`, `message` and `form` go through
// expand(), while `setup` gets the directory as its argument and `holds` is compared as written.
// The defaults let a row leave out the trailing fields that do not concern it.
struct HostileCase {
    const char* name;
    // Writes the case's files into the directory given.
    std::function<void(const std::string&)> setup;
    // Arguments; "@" at the start stands for the case's directory.
    std::vector<std::string> args;
    Outcome outcome;
    // For kFails: the message on standard output ("@" as above).
    std::string message = "";
    // For kReadsBack: the format file, and its number of columns (-1: any).
    std::string form = "@/data.form";
    int columns = -1;
    // For kReadsBack: bytes the format file must hold as they were.
    std::string holds = "";
};

// googletest finds this function by the type of its argument and uses it to print the parameter in
// messages, which then show the case's name.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::string expand(const std::string& text, const std::string& dir) {
    std::string out;
    for (char c : text) {
        // Replaces each "@" wherever it stands, since messages have it in mid-sentence; a case
        // therefore cannot use a literal "@" in these texts.
        out += c == '@' ? dir : std::string(1, c);
    }
    return out;
}

std::string temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "colsift-hostile-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) {
        // An empty string reports the failure, and the caller has to test for it before building
        // paths from the result.
        return std::string();
    }
    return pattern;
}

// Counts the column lines of a format file: lines whose first field is not
// empty.
int column_lines(const std::string& text) {
    int n = 0;
    bool at_start = true;
    for (char c : text) {
        // Only the first character after a line end, or of the whole text, can count a line.
        // "a\n\tb\n\nc\n" gives 2: the second line starts with a TAB and the third is empty.
        if (at_start && c != '\n' && c != '\t') {
            n++;
        }
        at_start = c == '\n';
    }
    return n;
}

const std::vector<HostileCase>& hostile_cases() {
    // Built once, on the first call, and handed out by reference from then on.
    static const std::vector<HostileCase> cases = {
        {"binary file",
         [](const std::string& d) { spill(d + "/data.txt", binary_noise(1 << 16)); },
         {"@/data.txt"},
         Outcome::kReadsBack},
        {"50 MB line",
         [](const std::string& d) {
             // 50u << 20 is 52,428,800 bytes in a single field; the record after it shows that
             // reading goes on normally past such a line.
             spill(d + "/data.txt",
                   "name\tsize\n" + std::string(50u << 20, 'x') + "\t7.5\nb\t-1\n");
         },
         {"@/data.txt"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         2},
        {"unterminated quote at the start",
         [](const std::string& d) { spill(d + "/data.csv", "\"a,b\n1,2\n3,4\n"); },
         {"-s", ",", "-q", "\"", "@/data.csv"},
         Outcome::kFails,
         "Error: data file \"@/data.csv\" has no line of data after its first line, no format "
         "file written\n"},
        {"bytes from 0x80 and invalid UTF-8",
         [](const std::string& d) {
             // The bytes include lead bytes without their continuation, stray continuation bytes,
             // a sequence cut short and an encoded surrogate. They must come through untouched,
             // while the middle column still reads as numbers: 1.5, -2 and 3 give the range -2 to
             // 3.
             spill(d + "/data.txt",
                   "\xff\xfe\tna\xc3me\t\x80\n\xc0\xaf\t1.5\t\xe2\x82\n\x80\x81\t-2\t\xed\xa0\x80\n"
                   "\xf5\x90\t3\t\xfe\n");
         },
         {"@/data.txt"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         3,
         "\"na\xc3me\"\tcont:\t-2\t3\n\"\x80\"\tsymbol:\t\xe2\x82\t\xed\xa0\x80\t\xfe\n"},
        {"NUL bytes",
         [](const std::string& d) {
             // The length is given because a string built from the bare literal would stop at the
             // first NUL. Its 20 bytes end with the 6, so the last record has no LF.
             spill(d + "/data.txt", std::string("a\tb\n1\0x\t2\n3\t4\0\n\0\n5\t6\n", 20));
         },
         {"@/data.txt"},
         Outcome::kReadsBack},
        {"CR-only line ends",
         [](const std::string& d) { spill(d + "/data.txt", "a\tb\r1\t2\r3\t4\r"); },
         {"@/data.txt"},
         Outcome::kFails,
         "Error: data file \"@/data.txt\" ends its lines with CR alone, which is read as one "
         "line, no format file written\n"},
        {"1e5 fields on a line",
         [](const std::string& d) {
             spill(d + "/data.txt", numbered_line("c", 100000) + numbered_line("v", 100000) +
                                        numbered_line("w", 100000));
         },
         {"@/data.txt"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         100000},
        {"format file of 1e5 column lines",
         [](const std::string& d) {
             // The data has two fields against 100,000 columns in the format file; the run must
             // still succeed and keep every column.
             spill(d + "/data.form", repeat("cont:\t0\t1\n", 100000));
             spill(d + "/data.txt", "0.5\t2\n0.25\t3\n");
         },
         {"@/data.txt"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         100000},
        {"symbol line of 1e6 symbols",
         [](const std::string& d) {
             // Two of the data's values, s5 and s999999, are already among the million symbols and
             // one is new, so the run has to search the long list as well as extend it.
             std::string line = "symbol:";
             for (int k = 0; k < 1000000; k++) {
                 line += "\ts" + std::to_string(k);
             }
             spill(d + "/data.form", line + "\n");
             spill(d + "/data.txt", "s5\ns999999\nnew\n");
         },
         {"@/data.txt"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         1},
        {"data file that is a directory",
         [](const std::string& d) { fs::create_directory(d + "/dir.txt"); },
         {"@/dir.txt"},
         Outcome::kFails,
         "Error: Failed to read data file \"@/dir.txt\"\n"},
        {"existing format file beside a data file that is a directory",
         [](const std::string& d) {
             // The format file is there beforehand so that the comparison of the directory shows
             // whether a failing run touched it.
             fs::create_directory(d + "/dir.txt");
             spill(d + "/dir.form", "\"a\"\tcont:\t0\t1\n");
         },
         {"@/dir.txt"},
         Outcome::kFails,
         "Error: Failed to read data file \"@/dir.txt\"\n"},
        {"data file that does not exist",
         [](const std::string&) {},
         {"@/none.txt"},
         Outcome::kFails,
         "Error: Failed to open data file \"@/none.txt\"\n"},
        {"format file in a directory that does not exist",
         [](const std::string& d) { spill(d + "/data.txt", "a\tb\n1\t2\n"); },
         {"@/data.txt", "@/missing/data.form"},
         Outcome::kFails,
         "Error: Failed to write format file \"@/missing/data.form\"\n"},
        {"format file /dev/full",
         [](const std::string& d) { spill(d + "/data.txt", "a\tb\n1\t2\n"); },
         {"@/data.txt", "/dev/full"},
         Outcome::kFails,
         "Error: Failed to write format file \"/dev/full\"\n"},
        {"binary format file",
         [](const std::string& d) {
             std::string noise = binary_noise(4096);
             for (char& c : noise) {
                 c = c == '\0' ? '\1' : c;  // a NUL would end the file early
             }
             spill(d + "/data.form", noise);
             spill(d + "/data.txt", "a\tb\n1\t2\n");
         },
         {"@/data.txt"},
         Outcome::kFails,
         "Error: malformed format file \"@/data.form\"\n"},
        {"TAB, CR and LF in symbols and names",
         [](const std::string& d) {
             // Each TAB, CR or LF inside quotes turns into one space of its own, as these would
             // break up the format file's lines and fields. That is why "c\r\nd" is expected with
             // two spaces between c and d.
             spill(d + "/data.csv",
                   "\"na\tme\",\"n\nx\",\"r\rs\"\n\"a\nb\",1.5,\"c\r\nd\"\n\"c\td\",2.5,e\n");
         },
         {"-s", ",", "-q", "\"", "@/data.csv"},
         Outcome::kReadsBack,
         "",
         "@/data.form",
         3,
         "\"na me\"\tsymbol:\ta b\tc d\n\"n x\"\tcont:\t1.5\t2.5\n\"r s\"\tsymbol:\tc  d\te\n"},
    };
    return cases;
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsCleanly) {
    const HostileCase& c = GetParam();
    // Concerns only the Format object used further down in this process; the program under test
    // runs as a process of its own.
    global_format_quiet = 1;
    std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    // Only `work` is compared before and after the run. Captured output and the resaved format
    // file go to `scratch`, where they cannot count as files left behind.
    std::string work = dir + "/work";
    std::string scratch = dir + "/scratch";
    fs::create_directory(work);
    fs::create_directory(scratch);
    c.setup(work);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(expand(a, work));
    }
    // Taken after the setup and before the run, so that any difference found later is the
    // program's doing.
    auto before = snapshot(work);

    RunResult r = run_program(args, scratch, std::chrono::seconds(90));
    // Asked before the signal, because a program killed at the limit would otherwise be reported
    // as having died of signal 9.
    ASSERT_FALSE(r.timed_out) << "the program hung";
    ASSERT_EQ(r.signal, 0) << "the program died of signal " << r.signal;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 4000);
    // The undefined behaviour sanitizer words its reports this way and by default lets the program
    // go on, so the exit status alone might not reveal one.
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err.substr(0, 4000);

    auto after = snapshot(work);
    std::string form = expand(c.form, work);
    // The same form as the snapshot's keys, for example "data.form", so that the entry can be
    // taken out of both maps.
    std::string form_key = fs::path(form).lexically_relative(work).string();
    if (c.outcome == Outcome::kFails) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expand(c.message, work));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole file contents, which
        // reach 50 MB in one case.
        EXPECT_TRUE(after == before) << "the failed run changed its directory";
    } else {
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        // Only the format file may be new or different.
        before.erase(form_key);
        // Erasing a key that is not there does nothing, so this works whether the format file is
        // new or was rewritten.
        after.erase(form_key);
        EXPECT_TRUE(after == before) << "the run changed or left other files";

        std::string saved = slurp(form);
        Format again;
        ASSERT_EQ(again.read(form.c_str()), 1);
        if (c.columns >= 0) {
            EXPECT_EQ(again.length(), c.columns);
            // Counted in the text itself as well, so the check does not rest on Format's own
            // reading alone.
            EXPECT_EQ(column_lines(saved), c.columns);
        }
        EXPECT_NE(saved.find(c.holds), std::string::npos) << saved.substr(0, 4000);
        std::string resaved = scratch + "/resaved.form";
        // Reading the file and saving it again must give the same bytes, which shows that nothing
        // in it is lost or changed on the way through Format.
        ASSERT_EQ(again.save(resaved.c_str()), 1);
        EXPECT_TRUE(slurp(resaved) == saved) << "the format file does not read back unchanged";
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) {
                                 // googletest allows only letters, digits and underscores in these
                                 // names, so "50 MB line" becomes 50_MB_line. Names that differ
                                 // only in other characters would collide. The cast is needed
                                 // because isalnum is undefined for negative char values.
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace

/*
 * Builds random sets of data files and puts each set through the built program twice, in two
 * sibling folders that start out alike: one run per file in the first, a single --into run in the
 * second. random_data makes the files out of random_value, run_in starts the program and collects
 * its exit status and output, and the test compares the two sides. The random choices all draw on
 * one seeded generator passed by reference, so adding or dropping a draw changes everything
 * generated after it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the program could not be started, a value that no exit code (0 to 255)
// can equal.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in `dir` with standard output and error in files beside it.
Outcome run_in(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(COLSIFT_BINARY)};
    for (const std::string& a : args) {
        // The pointers lead into the strings of `args`, which outlive the spawn; the casts are
        // there because posix_spawn takes an array of non-const char pointers.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    fs::path out = dir.parent_path() / "out";
    fs::path err = dir.parent_path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions take effect in the order they were added, so the child changes folder before it
    // opens its output files.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome run;
    if (posix_spawn(&pid, COLSIFT_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A death by signal maps above 128 as in a shell, so signal 11 gives 139 and cannot pass
        // for a success.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid has returned, when the program has written everything; both files
    // are truncated by the next run, so their text is kept in the result.
    run.out = read_text(out);
    run.err = read_text(err);
    return run;
}

// Owns one scratch directory for the length of a trial. Copying is deleted because each copy's
// destructor would remove the same tree.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "colsift-into-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so `pattern` holds the real path
        // afterwards. EXPECT is used since a constructor cannot hold ASSERT, which returns from
        // the function.
        EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
        root = pattern;
    }
    ~Folder() { fs::remove_all(root); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path root;
};

std::string random_value(std::mt19937& rng, int kind) {
    int n = static_cast<int>(rng() % 1000);
    switch (kind) {
        case 0:
            return std::to_string(n % 30);
        case 1:
            // Gives numbers from -60 to about 82.7, cut to six characters: n = 100 gives
            // -45.714286 and so "-45.71".
            return std::to_string(n / 7.0 - 60).substr(0, 6);
        case 2:
            return "w" + std::to_string(n % 11);
        case 3:
            // The month runs from 01 to 09 and the day from 10 to 19, so each date is a real one.
            return "2021-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10);
        case 4:
            return n % 2 ? "1" : "0";
        default:
            return n % 3 ? "?" : "0.5";
    }
}

// A random data file under the shared kinds: with or without a header line,
// now and then a record of the wrong length or a value of another kind.
std::string random_data(std::mt19937& rng, const std::vector<int>& kinds, char separator) {
    std::string text;
    auto record = [&](bool names) {
        // About one record in 15 is one field too long or too short: the subtraction takes away 0
        // or 2 after 1 was added. With a single kind the short record is an empty line.
        size_t count = rng() % 15 == 0 ? kinds.size() + 1 - rng() % 2 * 2 : kinds.size();
        for (size_t k = 0; k < count; k++) {
            // The surplus field of a long record has no kind of its own and uses kind 0.
            int kind = k < kinds.size() ? kinds[k] : 0;
            if (rng() % 30 == 0) {
                kind = static_cast<int>(rng() % 6);
            }
            text += (k ? std::string(1, separator) : "") +
                    (names ? "name" + std::to_string(k) : random_value(rng, kind));
        }
        text += "\n";
    };
    if (rng() % 2) {
        record(true);
    }
    // Counts down to 0 inclusive, which gives 1 to 12 records, so a file made here is never empty.
    for (int r = static_cast<int>(rng() % 12); r >= 0; r--) {
        record(false);
    }
    return text;
}

// --into against the loop it stands for: the program run on each data file in
// turn with the same format file, an empty file passed over, the first
// failing run ending the loop. On success both leave the same format file and
// say the same; on failure --into says what the failing run said and leaves
// the format file as it was before.
TEST(IntoOption, SameAsTheLoopOverTheFiles) {
    std::mt19937 rng(31337);
    int successes = 0;
    int failures = 0;
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Folder folder;
        fs::path loop = folder.root / "loop";
        fs::path into = folder.root / "into";
        fs::create_directories(loop);
        std::vector<int> kinds;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; k--) {
            kinds.push_back(static_cast<int>(rng() % 6));
        }
        char separator = rng() % 3 ? '\t' : ',';
        std::vector<std::string> options;
        if (separator == ',') {
            options = {"-s", ","};
        }
        // Several threads on tiny pieces, or one: the runs give the same either way.
        if (rng() % 2) {
            options.insert(options.end(), {"-j", "3", "--chunk-size", "8"});
        } else {
            options.insert(options.end(), {"-j", "1"});
        }
        if (rng() % 3 == 0) {
            std::ofstream(loop / "data.form") << (rng() % 2 ? "ignored:\n" : "\"first\"\tcont:\n");
        }
        std::vector<std::string> files;
        for (int f = 1 + static_cast<int>(rng() % 5); f > 0; f--) {
            // Numbered by position in the list, so no two created entries share a name; only
            // "absent.txt" can come up more than once.
            std::string name = "part" + std::to_string(files.size()) + ".txt";
            int what = static_cast<int>(rng() % 12);
            if (what == 0) {
                std::ofstream(loop / name);  // empty
            } else if (what == 1) {
                name = "absent.txt";
            } else if (what == 2) {
                fs::create_directory(loop / name);
            } else {
                std::ofstream(loop / name) << random_data(rng, kinds, separator);
            }
            files.push_back(name);
        }
        // Copied before any run, so that both sides start from the same data and the same format
        // file, if there is one.
        fs::copy(loop, into, fs::copy_options::recursive);

        Outcome expected{0, "", ""};
        for (const std::string& name : files) {
            // is_regular_file comes first because file_size throws for a missing path or a
            // directory; those two go on to the program, which has to report them itself.
            if (fs::is_regular_file(loop / name) && fs::file_size(loop / name) == 0) {
                expected.err += "Passed over the empty data file \"" + name + "\"\n";
                continue;
            }
            std::vector<std::string> args = options;
            args.push_back(name);
            args.push_back("data.form");
            Outcome one = run_in(loop, args);
            // Added before the status is looked at, so the messages of the failing run count too.
            // Standard output is taken from a failing run only, which means a successful --into
            // must print nothing there.
            expected.err += one.err;
            if (one.status != 0) {
                expected.status = one.status;
                expected.out = one.out;
                break;
            }
        }
        // The word "absent" stands for a missing file, so that a format file that was not there
        // before a failure must not be there after it either.
        std::string before = fs::exists(into / "data.form") ? read_text(into / "data.form") : "absent";
        std::vector<std::string> args{"--into", "data.form"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), files.begin(), files.end());
        Outcome got = run_in(into, args);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        std::string after = fs::exists(into / "data.form") ? read_text(into / "data.form") : "absent";
        if (expected.status == 0) {
            std::string want =
                fs::exists(loop / "data.form") ? read_text(loop / "data.form") : "absent";
            EXPECT_EQ(after, want);
            successes++;
        } else {
            EXPECT_EQ(after, before);
            failures++;
        }
        // Nothing but the format file is written: no file left behind.
        size_t entries = std::distance(fs::directory_iterator(into), fs::directory_iterator());
        // When an early run of the loop creates data.form and a later one fails, the loop's folder
        // has one entry more than the --into folder; the subtracted comparison counts as 1 in just
        // that case. The captured output lies in the parent folder and is not counted.
        EXPECT_EQ(entries, std::distance(fs::directory_iterator(loop), fs::directory_iterator()) -
                               (fs::exists(loop / "data.form") && !fs::exists(into / "data.form")));
    }
    // Of the 60 trials at least 21 must succeed and 6 fail, so a change to the generator cannot
    // leave one of the two branches nearly untested.
    EXPECT_GT(successes, 20);
    EXPECT_GT(failures, 5);
}

}  // namespace

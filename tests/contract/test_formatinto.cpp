/*
 * Runs format_into over lists of data files and checks what is left on disk afterwards: the format
 * file, the temporary folder and the messages. The inference step is handed in as a callback that
 * counts its calls, so a case can tell how far the run came. A format file is replaced only when
 * the whole list succeeded; on a failure it stays as it was, or stays absent. OwnTempFolder points
 * TMPDIR into the scratch folder, which makes leftover files visible.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contract_support.h"
#include "format.h"
#include "formatinto.h"

namespace {

using namespace contract_test;

// Temporary files go to a folder of the test's own while it lives, so that
// none left behind would go unseen.
class OwnTempFolder {
  public:
    // The change of TMPDIR holds for the whole process until the destructor runs. `dir` must lie
    // in a folder that exists, since only its last level is created.
    explicit OwnTempFolder(const std::string& dir) {
        const char* old = getenv("TMPDIR");
        // The text is copied at once, because the pointer from getenv need not stay valid after
        // the setenv below.
        saved = old ? old : "";
        // Kept apart from the text so that a variable that was set but empty is restored as empty,
        // and one that was not set is removed again.
        had = old != nullptr;
        std::filesystem::create_directory(dir);
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~OwnTempFolder() {
        if (had) {
            setenv("TMPDIR", saved.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

  private:
    std::string saved;
    bool had;
};

// One run: the files before, the list of data files, and the state expected afterwards. A null
// text means that the file is named in the list but never written, while an empty text means a
// file of no bytes.
struct IntoCase {
    const char* what;
    const char* form;  // the format file before, null for none
    std::vector<std::pair<std::string, const char*>> files;  // name, text (null: none)
    int status;
    // The file that stopped the run, without its folder; empty when the run succeeded. It can also
    // be the format file itself, as in the last case.
    const char* failed;
    const char* after;  // the format file after, null for none
    int runs;           // data files inference was started on
};

// The range and symbols grow from file to file: 1.5 to 2.5 from a.txt and -1 from b.txt give -1 to
// 2.5, and z joins x and y. A missing file counts as a started run, hence 2 for a.txt and
// absent.txt, with b.txt after it not reached; an empty file does not count. Integers alone, 5 to
// 19, fill the range of a column already stated as cont, while 5 to 20 with no format file leave
// the column undecided and stop the run.
TEST(FormatInto, FilesInTurn) {
    const IntoCase cases[] = {
        {"from nothing, the first file's header names the columns",
         nullptr,
         {{"a.txt", "h\tg\n1.5\tx\n2.5\ty\n"}, {"b.txt", "-1\tz\n"}},
         FORMAT_INTO_DONE,
         "",
         "\"h\"\tcont:\t-1\t2.5\n\"g\"\tsymbol:\tx\ty\tz\n",
         2},
        {"a later header is skipped as a refine skips it",
         nullptr,
         {{"a.txt", "h\tg\n1.5\tx\n2.5\ty\n"}, {"b.txt", "h\tg\n-1\tz\n"}},
         FORMAT_INTO_DONE,
         "",
         "\"h\"\tcont:\t-1\t2.5\n\"g\"\tsymbol:\tx\ty\tz\n",
         2},
        {"an existing format file is the start",
         "\"h\"\tignored:\ncont:\n",
         {{"a.txt", "1\t2.5\n3\t4.5\n"}},
         FORMAT_INTO_DONE,
         "",
         "\"h\"\tignored:\ncont:\t2.5\t4.5\n",
         1},
        {"empty files are passed over",
         nullptr,
         {{"e.txt", ""}, {"a.txt", "1.5\n2.5\n"}, {"f.txt", ""}},
         FORMAT_INTO_DONE,
         "",
         "cont:\t1.5\t2.5\n",
         1},
        {"only empty files change nothing",
         "cont:\t1\t2\n",
         {{"e.txt", ""}},
         FORMAT_INTO_DONE,
         "",
         "cont:\t1\t2\n",
         0},
        {"a missing file stops the run and keeps the format file",
         "cont:\t1\t2\n",
         {{"a.txt", "1.5\n7\n"}, {"absent.txt", nullptr}, {"b.txt", "9\n"}},
         FORMAT_INTO_OPEN_DATA,
         "absent.txt",
         "cont:\t1\t2\n",
         2},
        {"a missing file leaves no format file where there was none",
         nullptr,
         {{"a.txt", "1.5\n7\n"}, {"absent.txt", nullptr}},
         FORMAT_INTO_OPEN_DATA,
         "absent.txt",
         nullptr,
         2},
        {"a data file that makes no column stops the run",
         nullptr,
         {{"a.txt", "x\n"}, {"b.txt", "1.5\n2.5\n"}},
         FORMAT_INTO_NO_COLUMNS,
         "a.txt",
         nullptr,
         1},
        {"a data file that decides no column stops the run",
         "cont:\n",
         {{"a.txt", "5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n"}},
         FORMAT_INTO_DONE,
         "",
         "cont:\t5\t19\n",
         1},
        {"from nothing, a data file that decides no column stops the run",
         nullptr,
         {{"a.txt", "5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n"}, {"b.txt", "1.5\n"}},
         FORMAT_INTO_UNDECIDED,
         "a.txt",
         nullptr,
         1},
        {"a format file without a decided column",
         "unknown:\n",
         {{"a.txt", "1.5\n"}},
         FORMAT_INTO_MALFORMED,
         "data.form",
         "unknown:\n",
         0},
    };
    for (const IntoCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        // Declared after the scratch folder, so TMPDIR is restored before the folder it names is
        // deleted.
        OwnTempFolder temp(scratch.path("tmp"));
        std::string form = scratch.path("data.form");
        if (c.form) {
            scratch.write("data.form", c.form);
        }
        std::vector<std::string> files;
        for (const auto& file : c.files) {
            // A file with null text still goes into the list, as a path where nothing exists.
            files.push_back(file.second ? scratch.write(file.first, file.second)
                                        : scratch.path(file.first));
        }
        std::string failed;
        int calls = 0;
        int status = 0;
        // The callback stands in for the default inference step and does the same work through
        // construct, adding only the count.
        std::string said = warnings_of([&]() {
            status = format_into(form.c_str(), files, failed, [&](Format& f, const char* path) {
                calls++;
                return f.construct(path);
            });
        });
        EXPECT_EQ(status, c.status);
        // Joining an empty name gives the folder with its trailing separator, so cutting this many
        // characters off a path leaves the bare file name.
        std::string folder = scratch.path("");
        EXPECT_EQ(failed.empty() ? "" : failed.substr(folder.size()), c.failed);
        // The word none stands for an absent file on both sides, so an empty format file would not
        // pass for a missing one.
        EXPECT_EQ(std::filesystem::exists(form) ? slurp(form) : "none", c.after ? c.after : "none");
        // Holds for every case, the failed runs included: stopping early must clean up as well.
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path("tmp"))) << "a temporary file is left";
        EXPECT_EQ(calls, c.runs);
        for (const auto& file : c.files) {
            // The message is expected exactly for the empty files of a successful run, so a
            // wrongly reported file with content fails here too. The null test comes first because
            // a missing file has no text to look into.
            bool empty = file.second && !*file.second;
            EXPECT_EQ(said.find("Passed over the empty data file \"" + folder + file.first +
                                "\"\n") != std::string::npos,
                      empty && status == FORMAT_INTO_DONE)
                << file.first;
        }
    }
}

// Without a place for the format file between two runs, nothing is replaced.
TEST(FormatInto, NoTemporaryFolder) {
    // Two data files are needed, since the format has to be stored only between one run and the
    // next. The failure is reported as a write error that names the format file, not a data file.
    Scratch scratch;
    OwnTempFolder temp(scratch.path("tmp"));
    // Overrides the folder just set with one that does not exist. The destructor of `temp` still
    // restores the value from before the test, because it was saved earlier.
    setenv("TMPDIR", scratch.path("absent").c_str(), 1);
    std::string form = scratch.write("data.form", "cont:\t1\t2\n");
    std::vector<std::string> files{scratch.write("a.txt", "1.5\n"), scratch.write("b.txt", "3\n")};
    std::string failed;
    EXPECT_EQ(format_into(form.c_str(), files, failed), FORMAT_INTO_WRITE);
    EXPECT_EQ(failed, form);
    EXPECT_EQ(slurp(form), "cont:\t1\t2\n");
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "formatcont.h"
#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "formatunknown.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory under the test temporary directory, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = testing::TempDir() + "colsift_format_XXXXXX";
        path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int write_hello(FILE* f) {
    return fputs("hello\n", f) >= 0;
}

// A character device to write to: a node made in `dir` when that is permitted,
// so that a faulty writer can only ever replace a node of the test's own. The
// shared node is used only without privileges, where it cannot be replaced.
std::string device_path(const ScratchDir& dir, const char* name, int major_nr, int minor_nr) {
    std::string own = dir.file(name);
    if (mknod(own.c_str(), S_IFCHR | 0666, makedev(major_nr, minor_nr)) == 0) {
        int fd = open(own.c_str(), O_WRONLY);  // fails where devices are not allowed
        if (fd < 0) {
            return std::string();
        }
        close(fd);
        return own;
    }
    return geteuid() != 0 ? std::string("/dev/") + name : std::string();
}

using Record = kindtest::Line;

// Runs `action` and gives what it wrote to standard error.
template <class F>
std::string stderr_of(F action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

std::string saved_text(Format& form, const ScratchDir& dir) {
    std::string path = dir.file("saved.form");
    EXPECT_EQ(form.save(path.c_str()), 1);
    return read_text(path);
}

std::vector<int> sections_of(Format& form) {
    std::vector<int> ends;
    for (int i = 0; i < form.numsections(); i++) {
        ends.push_back(form.getsection(i));
    }
    return ends;
}

std::vector<int> types_of(Format& form) {
    std::vector<int> types;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        types.push_back(spec->type());
    }
    return types;
}

std::vector<std::string> names_of(Format& form) {
    std::vector<std::string> names;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        names.push_back(spec->name ? spec->name : "<none>");
    }
    return names;
}

class QuietOff : public testing::Test {
  protected:
    void SetUp() override { global_format_quiet = 0; }
    void TearDown() override {
        global_format_quiet = 0;
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
    }
};

}  // namespace

// ---- write_field ----

// Against writing byte by byte: TAB, CR and LF become spaces, every other
// byte (high bytes included) is written as it is, runs of any length.
TEST(WriteField, WritesTheTextWithBlanksForLineBreaksAndTabs) {
    std::mt19937 rng(3);
    const char bytes[] = "ab \t\r\n\x7f\x80\xff\"%";
    for (int k = 0; k < 2000; k++) {
        std::string text;
        for (int n = static_cast<int>(rng() % (k % 10 == 0 ? 5000 : 30)); n > 0; n--) {
            text += bytes[rng() % (sizeof bytes - 1)];
        }
        std::string want = text;
        std::replace_if(
            want.begin(), want.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
            ' ');
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        write_field(f, text.c_str());
        std::string got(static_cast<size_t>(ftell(f)), '\0');
        rewind(f);
        got.resize(fread(&got[0], 1, got.size(), f));
        fclose(f);
        ASSERT_EQ(got, want) << k;
    }
}

// ---- write_file_atomically ----

TEST(WriteFileAtomically, NewFileGetsUmaskPermissions) {
    ScratchDir dir;
    std::string path = dir.file("new.form");
    mode_t old = umask(027);
    int ok = write_file_atomically(path.c_str(), write_hello);
    umask(old);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(read_text(path), "hello\n");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new.form"});
}

TEST(WriteFileAtomically, ReplacedFileKeepsItsPermissions) {
    ScratchDir dir;
    std::string path = dir.file("old.form");
    write_text(path, "old contents\n");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    EXPECT_EQ(write_file_atomically(path.c_str(), write_hello), 1);
    EXPECT_EQ(read_text(path), "hello\n");
    EXPECT_EQ(mode_of(path), 0604u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.form"});
}

// Root may write any file, so the check runs in a child that gives up root.
TEST(WriteFileAtomically, ReadOnlyTargetIsNotReplaced) {
    ScratchDir dir;
    std::string path = dir.file("locked.form");
    write_text(path, "old contents\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        _exit(write_file_atomically(path.c_str(), write_hello) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(path), "old contents\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"locked.form"});
}

TEST(WriteFileAtomically, FailingWriterKeepsOldFileAndLeavesNoTemporary) {
    ScratchDir dir;
    std::string path = dir.file("old.form");
    write_text(path, "old contents\n");
    auto failing = [](FILE* f) {
        fputs("partial", f);
        return 0;
    };
    EXPECT_EQ(write_file_atomically(path.c_str(), failing), 0);
    EXPECT_EQ(read_text(path), "old contents\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.form"});

    std::string fresh = dir.file("fresh.form");
    EXPECT_EQ(write_file_atomically(fresh.c_str(), failing), 0);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(WriteFileAtomically, WriteErrorKeepsOldFile) {
    // A file size limit makes the writes fail part way, as a full disk would.
    ScratchDir dir;
    std::string path = dir.file("old.form");
    write_text(path, "old contents\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int ok = write_file_atomically(path.c_str(), [](FILE* f) {
        for (int k = 0; k < 1000; k++) {
            fputs("0123456789", f);
        }
        return 1;
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(read_text(path), "old contents\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.form"});
}

TEST(WriteFileAtomically, SymbolicLinksAreFollowedAndStayLinks) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name, link text
        std::string written;                                     // the file finally written
        bool existing;
    };
    const std::vector<Case> cases = {
        {"relative link", {{"link.form", "sub/real.form"}}, "sub/real.form", true},
        {"chain of two links",
         {{"link.form", "mid.form"}, {"mid.form", "sub/real.form"}},
         "sub/real.form",
         true},
        {"link to a file not there yet", {{"link.form", "sub/real.form"}}, "sub/real.form", false},
        {"relative link inside a directory",
         {{"link.form", "sub/lnk"}, {"sub/lnk", "real.form"}},
         "sub/real.form",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::create_directory(dir.file("sub"));
        if (c.existing) {
            write_text(dir.file(c.written), "old\n");
            chmod(dir.file(c.written).c_str(), 0600);
        }
        for (const auto& link : c.links) {
            ASSERT_EQ(symlink(link.second.c_str(), dir.file(link.first).c_str()), 0);
        }
        EXPECT_EQ(write_file_atomically(dir.file("link.form").c_str(), write_hello), 1);
        EXPECT_EQ(read_text(dir.file(c.written)), "hello\n");
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.file(link.first))) << link.first;
        }
        if (c.existing) {
            EXPECT_EQ(mode_of(dir.file(c.written)), 0600u);
        }
    }
}

TEST(WriteFileAtomically, DevicesAreWrittenInPlace) {
    ScratchDir dir;
    std::string null_device = device_path(dir, "null", 1, 3);
    std::string full_device = device_path(dir, "full", 1, 7);
    if (null_device.empty() || full_device.empty()) {
        GTEST_SKIP() << "no device node of our own";
    }
    EXPECT_EQ(write_file_atomically(null_device.c_str(), write_hello), 1);
    EXPECT_EQ(write_file_atomically(full_device.c_str(), write_hello), 0);
    struct stat st;
    ASSERT_EQ(lstat(full_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(WriteFileAtomically, FifoIsWrittenInPlace) {
    ScratchDir dir;
    std::string path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(write_file_atomically(path.c_str(), write_hello), 1);
    char buf[32] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "hello\n");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(WriteFileAtomically, UnwritableTargetsFail) {
    ScratchDir dir;
    fs::create_directory(dir.file("sub"));
    ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
    ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
    const std::vector<std::string> targets = {dir.file("missing/x.form"), dir.file("sub"),
                                              dir.file("a"), ""};
    for (const std::string& target : targets) {
        EXPECT_EQ(write_file_atomically(target.c_str(), write_hello), 0) << target;
    }
    EXPECT_EQ(write_file_atomically(nullptr, write_hello), 0);
    EXPECT_TRUE(fs::is_empty(dir.file("sub")));
}

// ---- the list, its sections and format files ----

TEST_F(QuietOff, NewFormatIsUnsetAndEmpty) {
    Format form;
    EXPECT_EQ(form.length(), -1);
    EXPECT_EQ(form.numsections(), 0);
    EXPECT_EQ(form.getsection(0), -1);
    EXPECT_EQ(form.nth(0), nullptr);
    EXPECT_EQ(form.nth(-1), nullptr);
    EXPECT_EQ(form.findcolumn("a"), nullptr);
    EXPECT_EQ(form.findcolumnnr("a"), -1);
}

TEST_F(QuietOff, NewSectionRecordsOnlyNewEnds) {
    Format form;
    form.newsection();
    EXPECT_EQ(form.numsections(), 0);
    form.add(format_create('c'));
    form.add(format_create('s'));
    EXPECT_EQ(form.length(), 2);
    form.newsection();
    form.newsection();
    EXPECT_EQ(sections_of(form), (std::vector<int>{2}));
    form.add(format_create('b'));
    form.newsection();
    EXPECT_EQ(sections_of(form), (std::vector<int>{2, 3}));
    EXPECT_EQ(form.getsection(2), -1);
    EXPECT_EQ(form.getsection(-1), -1);
}

TEST_F(QuietOff, SimpleConstructMakesOneColumnPerLetter) {
    Format form;
    EXPECT_EQ(form.simple_construct("bdcsDtT-x"), 1);
    EXPECT_EQ(form.length(), 9);
    EXPECT_EQ(types_of(form), (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 99, 0}));
    EXPECT_EQ(form.nth(8)->next, nullptr);
    EXPECT_EQ(form.nth(9), nullptr);

    Format empty;
    EXPECT_EQ(empty.simple_construct(""), 1);
    EXPECT_EQ(empty.length(), 0);

    Format none;
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(none.simple_construct(nullptr), 0); }),
              "No format string provided.\n");
    EXPECT_EQ(none.length(), -1);
    global_format_quiet = 1;
    EXPECT_EQ(stderr_of([&] { none.simple_construct(nullptr); }), "");
}

TEST_F(QuietOff, FindColumnGivesTheFirstOfThatName) {
    Format form;
    form.simple_construct("ccc");
    form.nth(1)->setname("b");
    form.nth(2)->setname("b");
    EXPECT_EQ(form.findcolumnnr("b"), 1);
    EXPECT_EQ(form.findcolumn("b"), form.nth(1));
    EXPECT_EQ(form.findcolumnnr("c"), -1);
    EXPECT_EQ(form.findcolumnnr(nullptr), -1);
}

TEST_F(QuietOff, ReadRecordsSectionsAndSaveRestoresThem) {
    struct Case {
        const char* what;
        std::string file;
        int length;
        std::vector<int> sections;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"one run", "ignored:\nignored:\nignored:\n", 3, {3}, "ignored:\nignored:\nignored:\n"},
        {"two runs, two empty lines",
         "\"P\"\tignored:\n\"Q\"\tignored:\n\n\n\"R\"\tignored:\n",
         3,
         {2, 3},
         "\"P\"\tignored:\n\"Q\"\tignored:\n\n\"R\"\tignored:\n"},
        {"empty lines around", "\n\nignored:\n\n\n", 1, {1}, "ignored:\n"},
        {"line starting with a TAB",
         "ignored:\n\tignored:\textra\nignored:\n",
         2,
         {1, 2},
         "ignored:\n\nignored:\n"},
        {"CR LF and no last LF",
         "ignored:\r\n\r\n\"x\"\tignored:",
         2,
         {1, 2},
         "ignored:\n\n\"x\"\tignored:\n"},
        {"empty file", "", 0, {}, ""},
        {"only empty lines", "\n\n", 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_text(dir.file("in.form"), c.file);
        Format form;
        EXPECT_EQ(form.read(dir.file("in.form").c_str()), 1);
        EXPECT_EQ(form.length(), c.length);
        EXPECT_EQ(sections_of(form), c.sections);
        EXPECT_EQ(saved_text(form, dir), c.saved);
    }
}

TEST_F(QuietOff, ReadMakesKindsByKeywordAndNamesThem) {
    ScratchDir dir;
    write_text(
        dir.file("in.form"),
        "\"Age\"\tcont:\nbinary:\n\"n\"\tdiscr:\nsymbol:\tlow\thigh\ndate:\n\"x\"\tignored:\n");
    Format form;
    ASSERT_EQ(form.read(dir.file("in.form").c_str()), 1);
    EXPECT_EQ(types_of(form), (std::vector<int>{3, 1, 2, 4, 5, 99}));
    EXPECT_EQ(names_of(form),
              (std::vector<std::string>{"Age", "<none>", "n", "<none>", "<none>", "x"}));
    EXPECT_EQ(form.nth(3)->getnum(), 2);
}

TEST_F(QuietOff, ReadUsesTabsWithoutQuotingAndRestoresSettings) {
    ScratchDir dir;
    write_text(dir.file("in.form"), "\"a,b 'c'\"\tignored:\n");
    set_readtoken_separator_char(',');
    set_readtoken_quote_delim('\'');
    Format form;
    ASSERT_EQ(form.read(dir.file("in.form").c_str()), 1);
    ASSERT_EQ(form.length(), 1);
    EXPECT_STREQ(form.nth(0)->name, "a,b 'c'");
    EXPECT_EQ(get_readtoken_separator_char(), ',');
    EXPECT_EQ(get_readtoken_quote_delim(), '\'');
}

TEST_F(QuietOff, ReadReplacesTheListAndFailsWithoutChange) {
    ScratchDir dir;
    write_text(dir.file("two.form"), "ignored:\n\nignored:\n");
    write_text(dir.file("one.form"), "cont:\n");
    Format form;
    form.simple_construct("ccc");
    ASSERT_EQ(form.read(dir.file("two.form").c_str()), 1);
    EXPECT_EQ(form.length(), 2);
    EXPECT_EQ(sections_of(form), (std::vector<int>{1, 2}));
    ASSERT_EQ(form.read(dir.file("one.form").c_str()), 1);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
    EXPECT_EQ(sections_of(form), (std::vector<int>{1}));

    set_readtoken_separator_char(',');
    EXPECT_EQ(form.read(dir.file("missing.form").c_str()), 0);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
    EXPECT_EQ(get_readtoken_separator_char(), ',');

    Format fresh;
    EXPECT_EQ(fresh.read(dir.file("missing.form").c_str()), 0);
    EXPECT_EQ(fresh.length(), -1);

    // A character device never ends; it is not read at all.
    EXPECT_EQ(form.read("/dev/zero"), 0);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
}

// A directory opens on Linux, but its first read fails: that is not a format
// file read, so a caller must not save over it.
TEST_F(QuietOff, ReadErrorIsNotASuccess) {
    ScratchDir dir;
    fs::create_directory(dir.file("sub.form"));
    set_readtoken_separator_char(',');
    set_readtoken_quote_delim('"');
    Format form;
    EXPECT_EQ(form.read(dir.file("sub.form").c_str()), -1);
    EXPECT_EQ(get_readtoken_separator_char(), ',');
    EXPECT_EQ(get_readtoken_quote_delim(), '"');
}

TEST_F(QuietOff, SaveFailureIsReportedAndKeepsTheOldFile) {
    ScratchDir dir;
    Format form;
    form.simple_construct("-");
    std::string full_device = device_path(dir, "full", 1, 7);
    if (!full_device.empty()) {
        EXPECT_EQ(form.save(full_device.c_str()), 0);
    }
    EXPECT_EQ(form.save(dir.file("missing/x.form").c_str()), 0);
    std::string path = dir.file("keep.form");
    write_text(path, "old\n");
    EXPECT_EQ(form.save(path.c_str()), 1);
    EXPECT_EQ(read_text(path), "ignored:\n");
}

TEST_F(QuietOff, SaveWritesUnknownColumnsWithAWarning) {
    ScratchDir dir;
    Format form;
    form.simple_construct("x-x");
    std::string warnings = stderr_of([&] { saved_text(form, dir); });
    EXPECT_EQ(warnings, "Unknown format type saved\nUnknown format type saved\n");
    EXPECT_EQ(read_text(dir.file("saved.form")), "unknown:\nignored:\nunknown:\n");
}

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
        global_format_quiet = 1;
        form.read(dir.file("in.form").c_str());
        global_format_quiet = 0;
    }
    Inferred out;
    out.warnings = stderr_of([&] { out.result = form.construct(dir.file("in.data").c_str()); });
    out.types = types_of(form);
    out.names = names_of(form);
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

    Inferred blank_second = infer("a\n\n1.5\n");
    EXPECT_TRUE(blank_second.types.empty());
    EXPECT_EQ(blank_second.warnings,
              "Too many values in input, on line 3\nToo many values in input, on line 1\n");
}

TEST_F(QuietOff, ConstructReportsFilesItCannotRead) {
    ScratchDir dir;
    Format missing;
    EXPECT_EQ(missing.construct(dir.file("none.data").c_str()), 0);
    EXPECT_EQ(missing.length(), -1);
    // A directory opens on Linux but cannot be read.
    Format from_nothing;
    EXPECT_EQ(from_nothing.construct(dir.path().c_str()), -1);
    Format refining;
    refining.simple_construct("c");
    EXPECT_EQ(refining.construct(dir.path().c_str()), -1);
}

static std::vector<long> reported_positions;

TEST_F(QuietOff, ConstructReportsItsPositionEveryFewThousandRecords) {
    ScratchDir dir;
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
    global_format_progress = nullptr;
    // Records 1 and 2 are read before the loop that reports.
    ASSERT_EQ(reported_positions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reported_positions.begin(), reported_positions.end()));
    EXPECT_GT(reported_positions.front(), 0);
    EXPECT_LE(reported_positions.back(), static_cast<long>(text.size()));
}

TEST_F(QuietOff, WarningHookRunsBeforeEveryShownWarning) {
    global_format_before_warning = [] { fputs("<erase>", stderr); };
    std::string shown =
        stderr_of([] { format_warning("Too few values in input, on line %d\n", 3); });
    global_format_quiet = 1;
    std::string silenced = stderr_of([] { format_warning("No format string provided.\n"); });
    global_format_before_warning = nullptr;
    EXPECT_EQ(shown, "<erase>Too few values in input, on line 3\n");
    EXPECT_EQ(silenced, "");
}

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
    Record other_form("2020-01-05");
    Record own_form("05.01.2020");
    EXPECT_EQ(settled_date.check_header(other_form.get()), 1);
    EXPECT_EQ(settled_date.check_header(own_form.get()), 0);
}

TEST_F(QuietOff, ExtractHeaderStripsQuotes) {
    Format form;
    form.simple_construct("cccc");
    form.nth(3)->setname("kept");
    Record record("\"a\"\t\"b\t\"");
    EXPECT_EQ(stderr_of([&] { form.extract_header(record.get()); }),
              "Too few header names in input\n");
    EXPECT_EQ(names_of(form), (std::vector<std::string>{"a", "b", "", "kept"}));
}

// ---- conversion of rows ----

namespace {

std::string output_of(const std::function<void(FILE*)>& write) {
    FILE* f = tmpfile();
    write(f);
    std::string text(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    size_t n = fread(&text[0], 1, text.size(), f);
    fclose(f);
    text.resize(n);
    return text;
}

void name_columns(Format& form, const std::vector<const char*>& names) {
    for (size_t k = 0; k < names.size(); k++) {
        form.nth(static_cast<int>(k))->setname(names[k]);
    }
}

}  // namespace

TEST_F(QuietOff, TranslationMapsHeaderFieldsToColumns) {
    Format form;
    form.simple_construct("cccc");
    name_columns(form, {"a", "b", "c", "a"});
    struct Case {
        const char* header;
        std::vector<int> translation;
    };
    const std::vector<Case> cases = {
        {"c\tx\ta", {2, -1, 0}},
        {"\"a\"\ta\ta", {-1, 0, 0}},
        {"", {-1}},
        {"b", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Record header(c.header);
        int count = -5;
        int* translation = form.get_translation(header.get(), count);
        EXPECT_EQ(std::vector<int>(translation, translation + count), c.translation);
        delete[] translation;
    }
}

// Against looking every column up with nth: translations in and out of
// column order, repeated, unknown (-1) and past the last column.
TEST_F(QuietOff, InsertInputTranslatedAgreesWithLookupByPosition) {
    Format form;
    form.simple_construct("cdcdcdc");
    std::mt19937 rng(5);
    for (int trial = 0; trial < 500; trial++) {
        int count = 1 + static_cast<int>(rng() % 10);
        std::vector<int> translation(static_cast<size_t>(count));
        std::string text;
        for (int k = 0; k < count; k++) {
            translation[static_cast<size_t>(k)] = static_cast<int>(rng() % 10) - 1;
            text += (k ? "\t" : "") + std::to_string(k + 2);
        }
        Record record(text);
        intfloat got[7];
        form.insert_input_translated(record.get(), got, translation.data(), count);
        intfloat want[7];
        for (intfloat& cell : want) {
            cell = intfloat(-1);
        }
        TokenLink* tok = record.get();
        for (int k = 0; tok && k < count; tok = tok->next, k++) {
            int target = translation[static_cast<size_t>(k)];
            FormatSpec* column = target < 7 ? form.nth(target) : nullptr;
            if (column) {
                want[target] = column->interpret(tok->token);
            }
        }
        for (int c = 0; c < 7; c++) {
            ASSERT_EQ(got[c].i, want[c].i) << "trial " << trial << " column " << c;
        }
    }
}

TEST_F(QuietOff, InsertInputTranslatedFillsNamedCellsOnly) {
    Format form;
    form.simple_construct("ccc");
    name_columns(form, {"a", "b", "c"});
    Record header("c\tx\ta");
    int count = 0;
    int* translation = form.get_translation(header.get(), count);
    struct Case {
        const char* record;
        std::vector<float> cells;  // NAN marks the missing cell
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"7\t8\t9", {9, NAN, 7}, ""},
        {"7\t8", {NAN, NAN, 7}, "Too few values in input\n"},
        {"7\t8\t9\t10", {9, NAN, 7}, "Too many values in input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Record record(c.record);
        intfloat row[3] = {intfloat(5.0f), intfloat(5.0f), intfloat(5.0f)};
        EXPECT_EQ(
            stderr_of([&] { form.insert_input_translated(record.get(), row, translation, count); }),
            c.warning);
        for (int k = 0; k < 3; k++) {
            if (std::isnan(c.cells[k])) {
                EXPECT_EQ(row[k].i, -1) << k;
            } else {
                EXPECT_EQ(row[k].f, c.cells[k]) << k;
            }
        }
    }
    delete[] translation;
}

TEST_F(QuietOff, InsertInputFillsByPosition) {
    Format form;
    form.simple_construct("cc");
    struct Case {
        const char* record;
        int second;  // the bits of the second cell
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"1.5\t2.5", intfloat(2.5f).i, ""},
        {"1.5", -1, "Too few values in input\n"},  // not left as the row held it
        {"1.5\t2.5\t3.5", intfloat(2.5f).i, "Too many values in input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Record record(c.record);
        intfloat row[3] = {intfloat(42.0f), intfloat(42.0f), intfloat(42.0f)};
        EXPECT_EQ(stderr_of([&] { form.insert_input(record.get(), row); }), c.warning);
        EXPECT_EQ(row[0].f, 1.5f);
        EXPECT_EQ(row[1].i, c.second);
        EXPECT_EQ(row[2].f, 42.0f);  // nothing written past the columns
    }
}

TEST_F(QuietOff, SaveOutputAndHeaderWriteOneLine) {
    Format form;
    form.simple_construct("scs");
    name_columns(form, {"a", "b\tc", "d\re\nf"});
    form.nth(1)->setname(nullptr);
    intfloat row[3];
    row[0] = form.nth(0)->interpret("x\ty");
    row[1] = intfloat(2.5f);
    row[2] = form.nth(2)->interpret("line\nbreak\r");
    EXPECT_EQ(output_of([&](FILE* f) { form.save_output(f, row); }),
              "x y\t2.500000\tline break \n");
    EXPECT_EQ(output_of([&](FILE* f) { form.save_header(f); }), "a\t\td e f\n");

    intfloat missing[3] = {intfloat(-1), intfloat(-1), intfloat(-1)};
    EXPECT_EQ(output_of([&](FILE* f) { form.save_output(f, missing); }), "?\t?\t?\n");

    Format empty;
    empty.simple_construct("");
    EXPECT_EQ(output_of([&](FILE* f) { empty.save_output(f, missing); }), "\n");
    EXPECT_EQ(output_of([&](FILE* f) { empty.save_header(f); }), "\n");
}

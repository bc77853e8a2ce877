/*
 * Each test points write_file_atomically at a path in a scratch directory of its own, then checks
 * the result, the text and, where it matters, the mode or kind of the target. Listing the
 * directory shows whether a temporary was left beside it. Settings that belong to the whole
 * process, the umask, the file size limit and a signal's handling, are put back before the results
 * are checked, and giving up root happens in a child.
 */
#include "format_support.h"

using namespace formattest;

// ---- write_file_atomically ----

TEST(WriteFileAtomically, NewFileGetsUmaskPermissions) {
    ScratchDir dir;
    std::string path = dir.file("new.form");
    // The mask 027 takes the group's write bit and all bits of others from 0666, which leaves
    // 0640.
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
    // A new file under the common mask 022 would get 0644, so finding 0604 afterwards shows the
    // mode was carried over.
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
    // Renaming over a file needs write permission on its directory, not on the file. With the
    // directory open to all, a refusal can only come from the target's own mode.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        // Exit status 2 means root could not be given up, 1 that the locked file was not refused.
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
    // The text is written before the failure is reported, so a target touched too early would show
    // "partial".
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
    // Only the soft limit is lowered, so it can be raised again without privilege. SIGXFSZ would
    // end the process by default; ignored, it lets the write past 64 bytes fail with an error.
    small.rlim_cur = 64;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int ok = write_file_atomically(path.c_str(), [](FILE* f) {
        for (int k = 0; k < 1000; k++) {
            fputs("0123456789", f);
        }
        // The writer claims success although its 10000 bytes do not fit, so the failure has to be
        // noticed from the stream.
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
    // A relative link text counts from the directory that holds the link: sub/lnk with the text
    // real.form means sub/real.form, not a file beside link.form.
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
    // Even after the failed write the path must still be a character device, not a regular file
    // put in its place.
    ASSERT_EQ(lstat(full_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(WriteFileAtomically, FifoIsWrittenInPlace) {
    ScratchDir dir;
    std::string path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening the read end without blocking returns at once, and having a reader lets the write
    // end open. The six bytes wait in the pipe until they are read below.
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
    // The two links name each other, so following them never reaches a file.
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

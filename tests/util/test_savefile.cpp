/*
 * Runs save_file on files in a folder made for the test and checks the text, the owner or mode,
 * and the names left behind, mostly with both kinds of temporary. Whatever would end or lastingly
 * change the process, such as a signal, a size limit or giving up root, happens in a forked child.
 * The child reports through its exit status, and the parent then inspects the folder, which
 * outlives the child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "atomicfile.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, with the file names it holds.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "colsift-save-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so pattern holds the real name once the
        // call succeeds. On failure the path stays empty.
        path = mkdtemp(&pattern[0]) ? fs::path(pattern) : fs::path();
    }
    ~Folder() {
        std::error_code ignored;
        // The form with an error code reports failure without throwing, which a destructor must
        // not do.
        fs::remove_all(path, ignored);
    }
    std::string at(const char* name) const { return (path / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(path)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
};

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

int write_new(FILE* f) {
    return fputs("new text\n", f) >= 0;
}

// Writes a few megabytes, the signal arriving half way through.
std::function<int(FILE*)> write_until_signal(int sig) {
    return [sig](FILE* f) {
        std::string block(64 * 1024, 'x');
        for (int k = 0; k < 64; k++) {
            fwrite(block.data(), 1, block.size(), f);
            if (k == 32) {
                // The flush hands the buffered text to the file before the signal, so 33 of the 64
                // blocks are already on their way when it arrives. If the signal is ignored, the
                // loop goes on and the writer succeeds with 4 MiB.
                fflush(f);
                kill(getpid(), sig);
            }
        }
        return 1;
    };
}

// Runs `body` in a child process and gives how it ended: the exit status, or
// 128 plus the signal that ended it.
int in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        // _exit runs no destructors, so the child's copy of a Folder does not delete the directory
        // the parent still has to look at. It also keeps the child from going on with the
        // remaining tests.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by SIGTERM (15) gives 143, one that returns 1 gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool unnamed_files_work(const Folder& folder) {
#ifdef O_TMPFILE
    // Support depends on the filesystem, so the only sure test is to open such a file. It has no
    // name and is gone once closed.
    int fd = open(folder.path.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
#endif
    return false;
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
};

Owner owner_of(const std::string& file) {
    struct stat st = {};
    stat(file.c_str(), &st);
    // The mask drops the file type bits, so the mode compares directly with the value given to
    // chmod.
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink};
}

const SaveTemporary both_kinds[] = {SAVE_UNNAMED_FIRST, SAVE_NAMED_ONLY};

}  // namespace

// The process ends by the signal, as it would without a save, and the folder
// holds the old file and nothing else, with either kind of temporary.
TEST(SaveFile, SignalDuringSaveLeavesNoTemporary) {
    for (SaveTemporary kind : both_kinds) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (kind == SAVE_NAMED_ONLY ? " named" : ""));
            Folder folder;
            std::string target = folder.at("data.form");
            put(target, "old text\n");
            int ended = in_child([&] { return save_file(target.c_str(), write_until_signal(sig), kind); });
            EXPECT_EQ(ended, 128 + sig);
            EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
            EXPECT_EQ(contents(target), "old text\n");
        }
    }
}

TEST(SaveFile, KillDuringSaveLeavesNothingWithAnUnnamedTemporary) {
    Folder folder;
    if (!unnamed_files_work(folder)) {
        GTEST_SKIP() << "the filesystem of the temporary folder has no unnamed files";
    }
    std::string target = folder.at("data.form");
    put(target, "old text\n");
    // SIGKILL cannot be caught, so no cleanup can run in the child. Only a temporary without a
    // name disappears by itself.
    int ended = in_child([&] { return save_file(target.c_str(), write_until_signal(SIGKILL)); });
    EXPECT_EQ(ended, 128 + SIGKILL);
    EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
    EXPECT_EQ(contents(target), "old text\n");
}

// A signal the program ignores stays ignored, and a handler the save put in
// place is gone afterwards.
TEST(SaveFile, SignalHandlingIsTheProgramsAgain) {
    for (SaveTemporary kind : both_kinds) {
        Folder folder;
        std::string target = folder.at("data.form");
        int ended = in_child([&] {
            // With SIGTERM ignored beforehand, the signal half way through must not stop the save,
            // so the full text has to arrive.
            signal(SIGTERM, SIG_IGN);
            int ok = save_file(target.c_str(), write_until_signal(SIGTERM), kind);
            struct sigaction now = {};
            // A null new action only reads the current one. SIGINT is asked about because the
            // program itself never set it here, so anything but the default would be a leftover of
            // the save.
            sigaction(SIGINT, nullptr, &now);
            return ok == 1 && now.sa_handler == SIG_DFL ? 0 : 1;
        });
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(contents(target).size(), 64u * 64 * 1024);
        EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
    }
}

TEST(SaveFile, NewFileAndReplacedFile) {
    for (SaveTemporary kind : both_kinds) {
        Folder folder;
        std::string target = folder.at("data.form");
        EXPECT_EQ(save_file(target.c_str(), write_new, kind), 1);
        EXPECT_EQ(contents(target), "new text\n");
        // The first save had no file to replace. From here the target exists, with a mode the
        // second save has to keep.
        put(target, "old text\n");
        chmod(target.c_str(), 0604);
        EXPECT_EQ(save_file(target.c_str(), write_new, kind), 1);
        EXPECT_EQ(contents(target), "new text\n");
        EXPECT_EQ(owner_of(target).mode, 0604u);
        EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
    }
}

TEST(SaveFile, OwnerAndGroupAreKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    for (SaveTemporary kind : both_kinds) {
        Folder folder;
        std::string target = folder.at("data.form");
        put(target, "old text\n");
        // The two ids differ, so an owner and a group that were swapped would show.
        ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        EXPECT_EQ(save_file(target.c_str(), write_new, kind), 1);
        Owner after = owner_of(target);
        EXPECT_EQ(after.uid, 1234u);
        EXPECT_EQ(after.gid, 5678u);
        EXPECT_EQ(after.mode, 0640u);
        EXPECT_EQ(contents(target), "new text\n");
        EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
    }
}

// A user who may write someone else's file (and its folder) cannot give a new
// file to that owner: the text goes into the file itself, which stays theirs.
TEST(SaveFile, SomeoneElsesFileStaysTheirs) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "setting up a file of another owner needs root";
    }
    for (SaveTemporary kind : both_kinds) {
        Folder folder;
        std::string target = folder.at("data.form");
        // The old text is longer than the new one, so writing into the file without cutting it off
        // would leave a tail behind.
        put(target, "old text that is longer\n");
        ASSERT_EQ(chown(target.c_str(), 1234, 1234), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        // The folder is open to all, so the child may create a temporary there. What it cannot do
        // is give that file to owner 1234.
        ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
        int ended = in_child([&] {
            // The group is changed while the process is still root. Status 2 tells a failed change
            // of user from a failed save, which gives 1.
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                return 2;
            }
            return save_file(target.c_str(), write_new, kind) == 1 ? 0 : 1;
        });
        EXPECT_EQ(ended, 0);
        Owner after = owner_of(target);
        EXPECT_EQ(after.uid, 1234u);
        EXPECT_EQ(after.gid, 1234u);
        EXPECT_EQ(after.mode, 0666u);
        EXPECT_EQ(contents(target), "new text\n");
        EXPECT_EQ(folder.names(), std::set<std::string>{"data.form"});
    }
}

TEST(SaveFile, HardLinksAreKept) {
    for (SaveTemporary kind : both_kinds) {
        Folder folder;
        std::string target = folder.at("data.form");
        std::string other = folder.at("other.form");
        put(target, "old text, longer than the new one\n");
        // Both names now lead to one file. Renaming a new file over target would leave other with
        // the old text and bring the link count down to 1.
        ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        EXPECT_EQ(save_file(target.c_str(), write_new, kind), 1);
        EXPECT_EQ(contents(target), "new text\n");
        EXPECT_EQ(contents(other), "new text\n");
        EXPECT_EQ(owner_of(target).links, 2u);
        EXPECT_EQ(folder.names(), (std::set<std::string>{"data.form", "other.form"}));
    }
}

// A writer that fails, or writes that fail part way (a file size limit acts as
// a full disk), leave both names with the old text.
TEST(SaveFile, FailedSaveKeepsHardLinkedFileWhole) {
    auto failing = [](FILE* f) {
        fputs("partial", f);
        return 0;
    };
    auto too_long = [](FILE* f) {
        for (int k = 0; k < 1000; k++) {
            fputs("0123456789", f);
        }
        // The return value claims success for 10000 bytes, so under the limit of 64 the save has
        // to notice the failed writes itself.
        return 1;
    };
    for (SaveTemporary kind : both_kinds) {
        for (bool limited : {false, true}) {
            Folder folder;
            std::string target = folder.at("data.form");
            std::string other = folder.at("other.form");
            put(target, "old text\n");
            ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
            int ended = in_child([&] {
                if (limited) {
                    signal(SIGXFSZ, SIG_IGN);
                    // The hard limit is lowered too and could not be raised again without
                    // privilege; in the child that does not matter, since it ends right after.
                    struct rlimit small = {64, 64};
                    setrlimit(RLIMIT_FSIZE, &small);
                }
                // A failed save returns 0, which is also the child's exit status expected below.
                // Neither lambda captures anything, so both convert to one function pointer type
                // and can share the conditional.
                return save_file(target.c_str(), limited ? too_long : failing, kind);
            });
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(contents(target), "old text\n");
            EXPECT_EQ(contents(other), "old text\n");
            EXPECT_EQ(folder.names(), (std::set<std::string>{"data.form", "other.form"}));
        }
    }
}

// The program is stopped by a signal while it writes a large format file: the
// folder then holds the data file and the old format file, unchanged, and
// nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Whether process `pid` holds a file of `dir` open other than the data file and
// the format file: the temporary of its save (an unnamed one shows as deleted).
bool writes_into(pid_t pid, const std::string& dir, const std::string& data,
                 const std::string& form) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (!d) {
        return false;
    }
    bool found = false;
    while (dirent* e = readdir(d)) {
        char target[PATH_MAX];
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        std::string path(target, static_cast<size_t>(n));
        if (path.rfind(dir + "/", 0) == 0 && path != data && path != form) {
            found = true;
        }
    }
    closedir(d);
    return found;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Runs the program on the data file and sends `sig` as soon as it has its
// temporary open; true when the signal was sent during the save.
bool interrupt_save(const std::string& dir, int sig, int& ended) {
    std::string data = dir + "/big.txt";
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(COLSIFT_BINARY, COLSIFT_BINARY, data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool sent = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (!sent && writes_into(pid, dir, data, dir + "/big.form")) {
            kill(pid, sig);
            sent = true;
        }
    }
    ended = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return sent;
}

}  // namespace

TEST(Interrupted, SignalDuringALargeSaveLeavesNothingBehind) {
    std::string pattern = (fs::temp_directory_path() / "colsift-signal-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string dir = fs::canonical(pattern).string();
    {
        std::ofstream data(dir + "/big.txt");
        data << "name\n";
        for (int k = 0; k < 400000; k++) {
            data << "item-" << k << "-" << std::string(40, 'x') << "\n";
        }
    }
    const std::string old_form = "symbol:\told\n";
    // Only an unnamed temporary can be left nothing of by SIGKILL.
    int unnamed = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    bool kill_too = unnamed >= 0;
    if (kill_too) {
        close(unnamed);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        if (sig == SIGKILL && !kill_too) {
            continue;
        }
        std::ofstream(dir + "/big.form") << old_form;
        bool during_save = false;
        int ended = 0;
        // The save is short: a run whose save was not caught is run again.
        for (int tries = 0; tries < 5 && !during_save; tries++) {
            during_save = interrupt_save(dir, sig, ended);
            if (!during_save) {
                std::ofstream(dir + "/big.form") << old_form;
            }
        }
        EXPECT_TRUE(during_save) << "no run was caught while saving";
        EXPECT_EQ(ended, 128 + sig);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"big.form", "big.txt"}));
        std::ifstream in(dir + "/big.form");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, old_form);
    }
    fs::remove_all(dir);
}

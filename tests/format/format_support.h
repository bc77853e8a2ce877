#ifndef COLSIFT_TEST_FORMAT_SUPPORT_H
#define COLSIFT_TEST_FORMAT_SUPPORT_H

// What the tests of the list, the format files, inference and the file writer
// share: a scratch directory, file helpers and a fixture that keeps warnings on.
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
#include "text_file.h"


namespace fs = std::filesystem;

namespace formattest {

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

inline mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline int write_hello(FILE* f) {
    return fputs("hello\n", f) >= 0;
}

// A character device to write to: a node made in `dir` when that is permitted,
// so that a faulty writer can only ever replace a node of the test's own. The
// shared node is used only without privileges, where it cannot be replaced.
inline std::string device_path(const ScratchDir& dir, const char* name, int major_nr, int minor_nr) {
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

inline std::string saved_text(Format& form, const ScratchDir& dir) {
    std::string path = dir.file("saved.form");
    EXPECT_EQ(form.save(path.c_str()), 1);
    return read_text(path);
}

inline std::vector<int> sections_of(Format& form) {
    std::vector<int> ends;
    for (int i = 0; i < form.numsections(); i++) {
        ends.push_back(form.getsection(i));
    }
    return ends;
}

inline std::vector<int> types_of(Format& form) {
    std::vector<int> types;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        types.push_back(spec->type());
    }
    return types;
}

inline std::vector<std::string> names_of(Format& form) {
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

}  // namespace formattest

#endif

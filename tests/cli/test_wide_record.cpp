// A record of a million fields: every column holds a little state before
// and after its first values, so the whole run fits in a few hundred
// megabytes. The program runs in a child whose address space is capped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sanitized.h"

namespace fs = std::filesystem;

namespace {

// Two records of `fields` fields: letters, then what `second` gives.
void write_wide_file(const std::string& path, int fields, std::string (*second)(int)) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    for (int k = 0; k < fields; k++) {
        fputc('a' + k % 26, f);
        fputc(k + 1 < fields ? ',' : '\n', f);
    }
    for (int k = 0; k < fields; k++) {
        fputs(second(k).c_str(), f);
        fputc(k + 1 < fields ? ',' : '\n', f);
    }
    ASSERT_EQ(fclose(f), 0);
}

// The exit status of the program run on `data`, with at most `limit` bytes
// of address space; -1 when it did not exit normally.
int run_capped(const std::string& data, const std::string& form, rlim_t limit) {
    pid_t pid = fork();
    if (pid == 0) {
        rlimit cap{limit, limit};
        setrlimit(RLIMIT_AS, &cap);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(COLSIFT_BINARY, COLSIFT_BINARY, "-s", ",", data.c_str(), form.c_str(), nullptr);
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// A header over numbers, and two lines of texts that make every column a
// symbol column.
TEST(WideRecord, MillionColumnsFitIn300Megabytes) {
    if (COLSIFT_SANITIZED) {
        GTEST_SKIP() << "a sanitizer reserves more address space than the cap";
    }
    struct Case {
        const char* name;
        std::string (*second)(int);
    };
    const Case cases[] = {
        {"digits", [](int k) { return std::string(1, static_cast<char>('0' + k % 10)); }},
        {"texts", [](int k) { return std::string(1, static_cast<char>('a' + (k + 3) % 26)) + "x"; }},
    };
    std::string dir = (fs::temp_directory_path() / "colsift-wide-XXXXXX").string();
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fields = 1000000;
        std::string data = dir + "/wide.csv";
        std::string form = dir + "/wide.form";
        write_wide_file(data, fields, c.second);
        EXPECT_EQ(run_capped(data, form, rlim_t{300} << 20), 0);
        // One line per column.
        size_t lines = 0;
        if (FILE* f = fopen(form.c_str(), "rb")) {
            for (int ch; (ch = fgetc(f)) != EOF;) {
                lines += ch == '\n';
            }
            fclose(f);
        }
        EXPECT_EQ(lines, static_cast<size_t>(fields));
    }
    fs::remove_all(dir);
}

}  // namespace

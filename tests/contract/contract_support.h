// Helpers shared by the tests of checking, merging and inferring over many
// files: a scratch folder, whole files as text, warnings captured.
#ifndef COLSIFT_TESTS_CONTRACT_SUPPORT_H
#define COLSIFT_TESTS_CONTRACT_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "format.h"
#include "readtokens.h"

namespace contract_test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "colsift-contract-XXXXXX").string();
        EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    ~Scratch() { fs::remove_all(dir); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes `text` to the file `name` in the folder and gives its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

  private:
    fs::path dir;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a format writes as its format file.
inline std::string saved(Format& form, const Scratch& scratch) {
    std::string path = scratch.path("saved.form");
    EXPECT_EQ(form.save(path.c_str()), 1);
    return slurp(path);
}

// Runs `action` and gives back what it wrote to standard error.
template <typename Action>
std::string warnings_of(Action action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// The token reader's settings of a data file, restored to the defaults at the end.
struct ReaderSettings {
    explicit ReaderSettings(char separator = '\t') { set_readtoken_separator_char(separator); }
    ~ReaderSettings() {
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
        set_readtoken_unknown_tag(nullptr);
    }
};

}  // namespace contract_test

#endif

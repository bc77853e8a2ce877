// Helpers shared by the data-set tests: a plain integer column whose
// conversions are counted, formats made of such columns, scratch files.
#ifndef COLSIFT_TESTS_DATASET_SUPPORT_H
#define COLSIFT_TESTS_DATASET_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "text_file.h"

namespace dataset_test {

// Number of interpret calls made by every IntColumn so far.
inline int& conversions() {
    static int count = 0;
    return count;
}

// An integer column: digits give their value, anything else the missing cell.
// It reports itself as continuous, so the header test treats words as misfits.
class IntColumn : public FormatSpec {
  public:
    explicit IntColumn(const char* nm) : FormatSpec(nm) { unset = 0; }
    intfloat interpret(const char* str) override {
        conversions()++;
        char* end = nullptr;
        long v = strtol(str, &end, 10);
        return *str && !*end ? intfloat(static_cast<int>(v)) : intfloat(-1);
    }
    const char* represent(intfloat v) override {
        static char text[16];
        if (v.i == -1) {
            return "?";
        }
        snprintf(text, sizeof text, "%d", v.i);
        return text;
    }
    int type() override { return FORMATSPEC_CONT; }
};

// A format of integer columns with the given names (null for an unnamed one).
inline Format* int_format(const std::vector<const char*>& names) {
    Format* form = new Format();
    for (const char* nm : names) {
        form->add(new IntColumn(nm));
    }
    return form;
}

inline std::vector<int> cells(intfloat* row, int len) {
    std::vector<int> out;
    for (int k = 0; row && k < len; k++) {
        out.push_back(row[k].i);
    }
    return out;
}

inline std::string fixture(const std::string& name) {
    return std::string(TEST_DATA_DIR) + "/datasets/" + name;
}

// A fresh directory under the test temporary directory, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = testing::TempDir() + "colsift_dataset_XXXXXX";
        path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const {
        write_text(file(name), text);
        return file(name);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Silences the format side's warnings for one scope.
class QuietFormat {
  public:
    explicit QuietFormat(int quiet = 1) : saved_(global_format_quiet) {
        global_format_quiet = quiet;
    }
    ~QuietFormat() { global_format_quiet = saved_; }

  private:
    int saved_;
};

}  // namespace dataset_test

#endif

// A data set read on several threads holds the rows one thread reads, and
// writes the same conversion warnings in the same order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data.h"
#include "format.h"
#include "readtokens.h"

namespace {

// Standard error of the calls made while it lives, as text.
class CapturedErrors {
    std::string path;
    int saved;

  public:
    explicit CapturedErrors(const std::string& file) : path(file) {
        fflush(stderr);
        saved = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    std::string finish() {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        std::remove(path.c_str());
        return text.str();
    }
};

// Records of numbers, a few words, dates and integers, with missing and
// misfit values, short and long records, blank lines and quoted fields.
std::string random_rows(std::mt19937& gen, bool header) {
    auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::string text = header ? "when,word,amount,count\n" : "";
    int rows = 400 + pick(1500);
    for (int r = 0; r < rows; r++) {
        if (pick(150) == 0) {
            text += "\n";
            continue;
        }
        char line[160];
        snprintf(line, sizeof line, "2021-%02d-%02d,%s,%.2f,%d", 1 + pick(12), 1 + pick(28),
                 pick(4) ? "\"red, dark\"" : "blue", (pick(20000) - 10000) / 3.0, pick(40));
        std::string record = line;
        if (r > 10 && pick(60) == 0) {
            record = "2021-02-30,green,oops,-3";
        } else if (r > 10 && pick(80) == 0) {
            record += ",extra";
        } else if (r > 10 && pick(80) == 0) {
            record = "2021-01-01,blue";
        }
        text += record + "\n";
    }
    return text;
}

struct Reading {
    std::vector<std::vector<int>> rows;
    std::string errors;
    int count;
};

Reading read_rows(Format* form, const std::string& path, int threads, long chunk) {
    set_readtoken_threads(threads);
    set_readtoken_chunk_size(chunk);
    CapturedErrors errors(path + ".err");
    DataObject data(form, path.c_str());
    Reading r{{}, errors.finish(), data.size()};
    set_readtoken_threads(1);
    set_readtoken_chunk_size(2L << 20);
    for (int i = 0; i < data.size(); i++) {
        std::vector<int> cells;
        for (int k = 0; k < form->length(); k++) {
            cells.push_back(data[i][k].i);
        }
        r.rows.push_back(cells);
    }
    return r;
}

TEST(ParallelDataObject, SameRowsAndWarningsOnEveryThreadCount) {
    std::mt19937 gen(99);
    // One name per process: the test runs beside other builds' runs of itself.
    const std::string path =
        testing::TempDir() + "colsift-dataparallel-" + std::to_string(getpid()) + ".csv";
    set_readtoken_separator_char(',');
    set_readtoken_quote_delim('"');
    for (int k = 0; k < 24; k++) {
        bool header = k % 2 == 0;
        std::ofstream(path) << random_rows(gen, header);
        Format form;
        ASSERT_EQ(form.construct(path.c_str()), 1);
        // With the columns named, a header line is translated to them.
        Reading one = read_rows(&form, path, 1, 2L << 20);
        Reading many = read_rows(&form, path, 2 + k % 5, 1 + (k * 37) % 300);
        EXPECT_EQ(many.count, one.count) << "case " << k;
        EXPECT_EQ(many.rows, one.rows) << "case " << k;
        EXPECT_EQ(many.errors, one.errors) << "case " << k;
        EXPECT_NE(one.errors, "") << "case " << k;
        if (HasFailure()) {
            break;
        }
    }
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    std::remove(path.c_str());
}

}  // namespace

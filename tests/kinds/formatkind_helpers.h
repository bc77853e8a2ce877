#ifndef COLSIFT_TESTS_FORMATKIND_HELPERS_H
#define COLSIFT_TESTS_FORMATKIND_HELPERS_H

// Shared by the tests of the column kinds: token lists built by hand from one
// format-file line, saved lines captured as text, warnings captured.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format.h"

namespace kindtest {

// The token list of one format-file line: fields split at TAB, nodes and
// texts owned here.
class Line {
  public:
    explicit Line(const std::string& line) {
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            texts_.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        nodes_.resize(texts_.size());
        for (size_t k = 0; k < texts_.size(); k++) {
            nodes_[k].token = &texts_[k][0];
            nodes_[k].next = k + 1 < texts_.size() ? &nodes_[k + 1] : nullptr;
        }
    }
    TokenLink* get() { return &nodes_[0]; }

  private:
    std::vector<std::string> texts_;
    std::vector<TokenLink> nodes_;
};

// The type code of a new specification, which is then destroyed, or
// NO_SPEC when none came back.
const int NO_SPEC = -100;
inline int type_of(FormatSpec* spec) {
    std::unique_ptr<FormatSpec> owned(spec);
    return spec ? spec->type() : NO_SPEC;
}

// What `save` writes, warnings on standard error left out of the result.
inline std::string saved(FormatSpec& spec) {
    FILE* f = tmpfile();
    spec.save(f);
    std::string text;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) {
        text += static_cast<char>(c);
    }
    fclose(f);
    return text;
}

// Runs `action` and gives back what it wrote to standard error.
template <typename Action>
std::string warnings_of(Action action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// A fresh nameless column of the kind, set up from one format-file line.
template <typename Kind>
Kind* read_line(const std::string& line) {
    Kind* spec = new Kind(nullptr);
    Line tokens(line);
    spec->init(tokens.get());
    return spec;
}

// Saves the column, reads the line back into a fresh one, saves that: the two
// lines must be the same bytes. Gives the first line.
template <typename Kind>
std::string expect_round_trip(Kind& spec) {
    std::string first = saved(spec);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '\n');
    std::string line = first.substr(0, first.size() - 1);
    Kind* again = nullptr;
    std::string warnings = warnings_of([&] { again = read_line<Kind>(line); });
    EXPECT_EQ(warnings, "") << line;
    EXPECT_EQ(saved(*again), first);
    delete again;
    return first;
}

// Sets the quiet switch for one scope.
class Quiet {
  public:
    Quiet() { global_format_quiet = 1; }
    ~Quiet() { global_format_quiet = 0; }
};

}  // namespace kindtest

#endif

// The symbol line's fields written in buffers and on threads, against the
// plain walk that writes each symbol with write_field.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formatspec.h"
#include "formatsymbol.h"
#include "readtokens.h"
#include "symbolline.h"
#include "table.h"

namespace {

using Texts = std::vector<std::string>;

// Runs the writer on a temporary file and returns the bytes it wrote. The rewind is needed between
// writing and reading on one stream, and the file disappears when it is closed.
template <class Write>
std::string written(Write write) {
    FILE* f = tmpfile();
    write(f);
    std::string text;
    rewind(f);
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) {
        text.append(block, n);
    }
    fclose(f);
    return text;
}

// The expected text: a TAB before each symbol, so an empty table gives an empty string. The walk
// uses the table's cursor and leaves it at the end.
std::string plain_fields(IndexTable& table) {
    return written([&](FILE* f) {
        table.reset();
        while (const char* symbol = table.next()) {
            fputc('\t', f);
            write_field(f, symbol);
        }
    });
}

// Texts that need spaces for TABs and line ends anywhere in them, empty
// ones, long ones, high bytes.
Texts random_texts(std::mt19937& rng, int n, int longest) {
    static const char bytes[] = {'a', 'b', '\t', '\r', '\n', ' ', '"', '\\', '\x80', '\xff'};
    Texts texts;
    for (int k = 0; k < n; k++) {
        std::string text;
        int length = static_cast<int>(rng() % (longest + 1));
        // One text in fifty is forty times as long; with a longest of 30 that is up to 1200 bytes.
        if (rng() % 50 == 0) {
            length *= 40;
        }
        for (int m = 0; m < length; m++) {
            // Three draws in four take "a" or "b", the rest any of the ten bytes, so special bytes
            // are scattered among plain ones. The array has no terminating zero, so its size is
            // exactly the number of choices.
            text += bytes[rng() % (rng() % 4 == 0 ? sizeof bytes : 2)];
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(SymbolLineParallel, FieldsAsThePlainWalkWritesThem) {
    std::mt19937 rng(5);
    // The two long texts, 300002 and 70000 bytes, exceed the 64, 100 and 4096 byte settings below
    // but fit within the largest ones.
    Texts huge = {std::string(300000, 'h') + "\t\n", "", std::string(70000, '\r')};
    struct Case {
        const char* name;
        Texts texts;
        bool sorted;  // inserted at their sorted place, else appended
    };
    const Case cases[] = {
        {"no symbols", {}, true},
        {"one empty symbol", {""}, false},
        {"a few, inside the table", {"b", "a\tc", "\r\n"}, true},
        {"many, appended", random_texts(rng, 5000, 30), false},
        {"many, sorted", random_texts(rng, 5000, 30), true},
        {"texts longer than the buffers", huge, false},
    };
    struct Setting {
        int threads;
        int range;
        size_t bytes;
    };
    // Thread counts from 1 to 16 meet ranges from 1 to 32768 and sizes from 64 bytes to 2097152.
    // None of this may change a single byte of the output.
    const Setting settings[] = {
        {1, 32768, size_t{2} << 20}, {1, 32768, 64},  {2, 1, 64},       {3, 7, 100},
        {5, 1000, 4096},             {16, 3, 1 << 20}, {4, 64, 2 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two tables are filled alike, so the plain walk cannot affect the one under test. That
        // one is then written once per setting, which also shows that writing leaves it fit to be
        // written again.
        IndexTable expected_table;
        IndexTable table;
        for (const std::string& text : c.texts) {
            for (IndexTable* t : {&expected_table, &table}) {
                if (c.sorted) {
                    t->insert(text.c_str());
                } else {
                    t->insert_last(text.c_str());
                }
            }
        }
        std::string expected = plain_fields(expected_table);
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::to_string(s.threads) + " threads, ranges of " +
                         std::to_string(s.range) + ", " + std::to_string(s.bytes) + " bytes");
            SymbolLineSettings line;
            line.threads = s.threads;
            line.range = s.range;
            line.bytes = s.bytes;
            std::string seen = written([&](FILE* f) { write_symbol_fields(f, table, line); });
            EXPECT_EQ(seen.size(), expected.size());
            // Compared as a truth value so that a failure does not print two huge strings; the
            // size check above gives a first hint instead.
            EXPECT_TRUE(seen == expected);
        }
    }
}

// A column's whole line, its texts waiting to be sorted: the sort and the
// writing both take the threads the reader settings give.
TEST(SymbolLineParallel, SavedLineAsOnOneThread) {
    std::mt19937 rng(9);
    Texts texts = random_texts(rng, 90000, 12);
    for (std::string& text : texts) {
        text += std::to_string(rng() % 1000000);  // mostly distinct: enough to sort on threads
    }
    // The thread count is a global reader setting, so it is remembered here and put back after the
    // loop.
    int threads_before = get_readtoken_threads();
    std::string expected;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        set_readtoken_threads(threads);
        // A new column for each thread count makes each one sort its texts afresh.
        FormatSpecSymbol spec("name");
        for (const std::string& text : texts) {
            spec.add(text.c_str());
        }
        // Makes sure the added numbers left enough distinct texts for a large sort.
        EXPECT_GT(spec.getnum(), 80000);
        std::string seen = written([&](FILE* f) { spec.save(f); });
        // The line from one thread is the yardstick for the others, so 1 has to stay first in the
        // list.
        if (threads == 1) {
            expected = seen;
        } else {
            EXPECT_TRUE(seen == expected);
        }
    }
    set_readtoken_threads(threads_before);
    // Fifteen characters are the quoted name, a TAB, the keyword and another TAB. This also rules
    // out that all the lines were equal only because they were empty.
    EXPECT_EQ(expected.substr(0, 15), "\"name\"\tsymbol:\t");
}

}  // namespace

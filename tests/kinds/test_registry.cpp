/*
 * Checks the table of column kinds row by row, along with the lookups and factories that use it.
 * Each row is tried through its own make(), through find_kind() and through format_create(), and
 * the results have to agree. The loops run over kind_registry itself, so a new row is covered
 * without touching the tests. A row may lack a keyword or a letter, and the tests that need the
 * lacking one skip it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formattime.h"
#include "registry.h"

namespace {

using Record = kindtest::Line;

}  // namespace

// A new kind is one row of the registry; these hold for every row.
TEST(Registry, EveryRowMakesAFreshKnownKind) {
    for (size_t k = 0; k < kind_registry_size; k++) {
        const KindEntry& entry = kind_registry[k];
        SCOPED_TRACE(entry.keyword ? entry.keyword : std::string(1, entry.letter));
        EXPECT_TRUE(entry.keyword || entry.letter) << "a row names its kind somehow";
        // The caller owns what make() returns. It has to come without a name, a successor or any
        // values.
        std::unique_ptr<FormatSpec> spec(entry.make());
        ASSERT_NE(spec, nullptr);
        EXPECT_NE(spec->type(), FORMATSPEC_UNKNOWN);
        EXPECT_EQ(spec->name, nullptr);
        EXPECT_EQ(spec->next, nullptr);
        EXPECT_EQ(spec->unset, 1);
    }
}

TEST(Registry, KeywordsAndLettersNameOneRowEach) {
    std::set<std::string> keywords;
    std::set<char> letters;
    for (size_t k = 0; k < kind_registry_size; k++) {
        const KindEntry& entry = kind_registry[k];
        if (entry.keyword) {
            // insert() reports false in second when the keyword was already there, which is how a
            // duplicate row is caught.
            EXPECT_TRUE(keywords.insert(entry.keyword).second) << entry.keyword;
            // Compares addresses: the lookup has to return this very row, not one that looks like
            // it.
            EXPECT_EQ(find_kind(entry.keyword), &entry);
        }
        if (entry.letter) {
            EXPECT_TRUE(letters.insert(entry.letter).second) << entry.letter;
            EXPECT_EQ(find_kind(entry.letter), &entry);
        }
    }
    EXPECT_EQ(find_kind("unknown:"), nullptr);
    EXPECT_EQ(find_kind('x'), nullptr);
    // A zero letter marks a row that has no letter, so looking it up must not find such a row.
    EXPECT_EQ(find_kind('\0'), nullptr);
}

// The keyword a kind reads is the one it writes: a line of the keyword alone
// reads back as the same kind and saves as the same line.
TEST(Registry, EveryKeywordReadsAndSavesAsItself) {
    global_format_quiet = 1;
    for (size_t k = 0; k < kind_registry_size; k++) {
        const KindEntry& entry = kind_registry[k];
        if (!entry.keyword) {
            continue;
        }
        SCOPED_TRACE(entry.keyword);
        Record record(entry.keyword);
        std::unique_ptr<FormatSpec> spec(format_create(record.get()));
        std::unique_ptr<FormatSpec> made(entry.make());
        EXPECT_EQ(spec->type(), made->type());
        // The same record goes first to format_create and then to init, so choosing the kind must
        // leave the record usable for reading.
        spec->init(record.get());
        EXPECT_EQ(kindtest::saved(*spec), std::string(entry.keyword) + "\n");
    }
    global_format_quiet = 0;
}

// A letter gives what its row makes, date/time form bits included.
TEST(Registry, EveryLetterCreatesItsRow) {
    for (size_t k = 0; k < kind_registry_size; k++) {
        const KindEntry& entry = kind_registry[k];
        if (!entry.letter) {
            continue;
        }
        SCOPED_TRACE(entry.letter);
        std::unique_ptr<FormatSpec> spec(format_create(entry.letter));
        std::unique_ptr<FormatSpec> made(entry.make());
        // Ends the test on a mismatch, because the casts below are valid only if both objects are
        // of the date/time kind.
        ASSERT_EQ(spec->type(), made->type());
        if (spec->type() == FORMATSPEC_DATETIME) {
            EXPECT_EQ(static_cast<FormatSpecDatetime*>(spec.get())->dtformbits,
                      static_cast<FormatSpecDatetime*>(made.get())->dtformbits);
        }
    }
}

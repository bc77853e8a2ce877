/*
 * Exercises the two forms of format_create, one choosing the column kind from the tokens of a
 * format line, the other from a single letter. Either way the result is a new spec that is still
 * unset and has no name, since choosing the kind and reading the parameters are separate steps.
 * For a line, the caller passes the same tokens to init afterwards, so format_create must leave
 * them as they were. Input that matches nothing gives the unknown kind and never null.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formattime.h"

namespace {

using Record = kindtest::Line;
using kindtest::type_of;

}  // namespace

TEST(FormatCreate, KeywordDecidesTheKind) {
    struct Case {
        const char* line;
        int type;
    };
    // The keyword must match a whole token exactly, colon included, so "Cont:", "cont" and "cont:
    // " are unknown. It is looked for in the first token, or in the second if the first is a
    // quoted name: x is not quoted, so the "cont:" after it does not count. Later tokens are
    // arguments, even if they spell a keyword.
    const std::vector<Case> cases = {
        {"binary:", FORMATSPEC_BINARY},
        {"discr:\t0\t3", FORMATSPEC_DISCR},
        {"\"Age\"\tcont:", FORMATSPEC_CONT},
        {"symbol:\ta\tb", FORMATSPEC_SYMBOL},
        {"date:", FORMATSPEC_DATETIME},
        {"time:", FORMATSPEC_DATETIME},
        {"\"t\"\tdatetime:", FORMATSPEC_DATETIME},
        {"seconds:", FORMATSPEC_DATETIME},
        {"millisec:", FORMATSPEC_DATETIME},
        {"ignored:", FORMATSPEC_IGNORE},
        {"unknown:\t1\t2\t3", FORMATSPEC_UNKNOWN},
        {"Cont:", FORMATSPEC_UNKNOWN},
        {"cont", FORMATSPEC_UNKNOWN},
        {"cont: ", FORMATSPEC_UNKNOWN},
        {"\"Age\"", FORMATSPEC_UNKNOWN},
        {"\"cont:", FORMATSPEC_UNKNOWN},
        {"cont:\tbinary:", FORMATSPEC_CONT},
        {"x\tcont:", FORMATSPEC_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Record record(c.line);
        TokenLink* first = record.get();
        // Copied before the call, so the comparison below would reveal a change to the first
        // token.
        std::string first_text = first->token;
        FormatSpec* spec = format_create(first);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->name, nullptr);
        EXPECT_EQ(spec->unset, 1);
        EXPECT_EQ(spec->next, nullptr);
        EXPECT_EQ(first->token, first_text);
        EXPECT_EQ(type_of(spec), c.type);
    }
}

TEST(FormatCreate, NameOnTheLineIsTakenByInit) {
    // The flag is global and is put back to 0 at the end. The checks between are EXPECT, not
    // ASSERT, so a failing one cannot return early and leave warnings off for later tests.
    global_format_quiet = 1;
    Record record("\"Age\"\tcont:\t1\t5");
    std::unique_ptr<FormatSpec> spec(format_create(record.get()));
    spec->init(record.get());
    EXPECT_STREQ(spec->name, "Age");
    EXPECT_EQ(spec->type(), FORMATSPEC_CONT);
    global_format_quiet = 0;
}

TEST(FormatCreate, LetterDecidesTheKind) {
    struct Case {
        char letter;
        int type;
        int bits;  // dtformbits of a date/time column
    };
    // Case matters: 'd' and 'D' are different kinds, and 'B' is none. The bits for 'T' are those
    // of 't' and 'D' combined: 1 | 2 = 3.
    const std::vector<Case> cases = {
        {'b', FORMATSPEC_BINARY, 0},   {'d', FORMATSPEC_DISCR, 0},    {'c', FORMATSPEC_CONT, 0},
        {'s', FORMATSPEC_SYMBOL, 0},   {'D', FORMATSPEC_DATETIME, 2}, {'t', FORMATSPEC_DATETIME, 1},
        {'T', FORMATSPEC_DATETIME, 3}, {'-', FORMATSPEC_IGNORE, 0},   {'x', FORMATSPEC_UNKNOWN, 0},
        {'B', FORMATSPEC_UNKNOWN, 0},  {'\0', FORMATSPEC_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        std::unique_ptr<FormatSpec> spec(format_create(c.letter));
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->type(), c.type);
        EXPECT_EQ(spec->name, nullptr);
        EXPECT_EQ(spec->unset, 1);
        if (c.type == FORMATSPEC_DATETIME) {
            auto* dt = static_cast<FormatSpecDatetime*>(spec.get());
            EXPECT_EQ(dt->dtformbits, c.bits);
            EXPECT_EQ(dt->dtformspec, nullptr);
        }
    }
}

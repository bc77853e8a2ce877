/*
 * Exercises the column kind that discards its data: each value reads as missing, nothing is
 * gathered, and only the name survives saving and copying. Arguments on its format line are
 * dropped without complaint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formatignore.h"
#include "formatkind_helpers.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

TEST(FormatSpecIgnore, LineReadsBackWithoutItsArguments) {
    struct Case {
        const char* line;
        const char* saved;
    };
    // Both the line with a name and the one without lose what follows the keyword, so the saved
    // text is already in its shortest form and can round-trip.
    const std::vector<Case> cases = {
        {"ignored:", "ignored:\n"},
        {"ignored:\t1\tx\ty", "ignored:\n"},
        {"\"id\"\tignored:", "\"id\"\tignored:\n"},
        {"\"id\"\tignored:\tmore", "\"id\"\tignored:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<FormatSpecIgnore> spec;
        EXPECT_EQ(warnings_of([&] { spec.reset(read_line<FormatSpecIgnore>(c.line)); }), "");
        EXPECT_EQ(saved(*spec), c.saved);
        kindtest::expect_round_trip(*spec);
    }
}

TEST(FormatSpecIgnore, InitOnANamedSpecReplacesTheName) {
    FormatSpecIgnore spec("old");
    // The constructor's name is only a start value; a quoted name on the line takes its place.
    kindtest::Line line("\"new\"\tignored:");
    spec.init(line.get());
    EXPECT_STREQ(spec.name, "new");
}

TEST(FormatSpecIgnore, EveryValueIsMissing) {
    FormatSpecIgnore spec(nullptr);
    // One capture spans the whole loop, so neither add nor interpret may warn, not even for "abc",
    // which the numeric kinds refuse aloud.
    std::string warnings = warnings_of([&] {
        for (const char* text : {"5", "0.5", "abc", "", "-1"}) {
            spec.add(text);
            EXPECT_EQ(spec.interpret(text).i, -1) << text;
        }
    });
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(saved(spec), "ignored:\n");
    // The cell is not looked at: 3 prints as missing just as -1 does.
    EXPECT_STREQ(spec.represent(intfloat(3)), "?");
    EXPECT_STREQ(spec.represent(intfloat(-1)), "?");
    EXPECT_EQ(spec.type(), FORMATSPEC_IGNORE);
    EXPECT_EQ(spec.getnum(), -1);
}

TEST(FormatSpecIgnore, CopyKeepsTheName) {
    FormatSpecIgnore spec("id");
    std::unique_ptr<FormatSpec> dup(spec.copy());
    EXPECT_EQ(dup->type(), FORMATSPEC_IGNORE);
    EXPECT_STREQ(dup->name, "id");
    // The texts are equal but the addresses must differ, since each spec holds its own name.
    EXPECT_NE(dup->name, spec.name);
    EXPECT_EQ(saved(*dup), "\"id\"\tignored:\n");
}

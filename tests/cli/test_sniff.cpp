#include "sniff.h"

#include <gtest/gtest.h>

#include <string>

#include "readtokens.h"

namespace {

struct SniffCase {
    const char* head;
    char separator;  // given, or 0
    char quote;      // given, or 0
    bool found;
    char want_separator;
    char want_quote;
    int fields;
};

TEST(Sniff, ChoosesSeparatorAndQuote) {
    const SniffCase cases[] = {
        {"a,b,c\n1,2,3\n4,5,6\n", 0, 0, true, ',', 0, 3},
        {"a;b\n1;2\n3;4\n", 0, 0, true, ';', 0, 2},
        {"a|b|c|d\n1|2|3|4\n", 0, 0, true, '|', 0, 4},
        {"a\tb\n1\t2\n", 0, 0, true, '\t', 0, 2},
        // Commas inside quoted fields: the quote makes the count steady.
        {"name,note\n\"x\",\"a, b\"\n\"y\",\"c, d, e\"\n", 0, 0, true, ',', '"', 2},
        {"'a';'b'\n'1;2';'3'\n", 0, 0, true, ';', '\'', 2},
        // Semicolons in the text, commas between the fields.
        {"a,b\nx;y,1\nz,2\n", 0, 0, true, ',', 0, 2},
        // One field per line under every separator.
        {"alpha\nbeta\ngamma\n", 0, 0, false, 0, 0, 0},
        {"", 0, 0, false, 0, 0, 0},
        // An apostrophe inside words is no quote.
        {"it's,a\nthat's,b\n", 0, 0, true, ',', 0, 2},
        // A quote that is never closed is no quote.
        {"\"a,b\n1,2\n", 0, 0, true, ',', 0, 2},
        // The last line may be cut off: only complete lines count.
        {"a,b\n1,2\n3,4,5,6,7", 0, 0, true, ',', 0, 2},
        // A given separator only leaves the quote to choose, and the reverse.
        {"a;b,c\n1;2,3\n", ';', 0, true, ';', 0, 2},
        {"a;b,c\n1;2,3\n", 0, '"', true, ',', '"', 2},
        {"a b\n", ';', 0, false, 0, 0, 0},
        // Most records agree: a ragged record among many does not spoil it.
        {"a,b\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2,3\n", 0, 0, true, ',', 0, 2},
        {"a,b\n1,2,3\n1\n", 0, 0, false, 0, 0, 0},
    };
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    for (const SniffCase& c : cases) {
        Dialect got;
        SCOPED_TRACE(c.head);
        ASSERT_EQ(sniff_dialect(c.head, c.separator, c.quote, got), c.found);
        if (c.found) {
            EXPECT_EQ(got.separator, c.want_separator);
            EXPECT_EQ(got.quote, c.want_quote);
            EXPECT_EQ(got.fields, c.fields);
        }
        EXPECT_EQ(get_readtoken_separator_char(), '\t') << "settings left changed";
        EXPECT_EQ(get_readtoken_quote_delim(), 0) << "settings left changed";
    }
}

TEST(Sniff, HintNamesTheOptionsAsTyped) {
    const struct {
        Dialect dialect;
        const char* hint;
    } cases[] = {
        {{',', '"', 3},
         "every record is one field; the data looks comma-separated: try -s , -q '\"'"},
        {{';', 0, 2}, "every record is one field; the data looks semicolon-separated: try -s ';'"},
        {{'|', '\'', 2},
         "every record is one field; the data looks pipe-separated: try -s '|' -q \"'\""},
        {{'\t', 0, 2}, "every record is one field; the data looks TAB-separated: try -s $'\\t'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(separator_hint(c.dialect), c.hint);
    }
}

TEST(Sniff, FirstRecordFields) {
    set_readtoken_separator_char(',');
    EXPECT_EQ(first_record_fields("\n\na,b,c\n1\n"), 3);
    EXPECT_EQ(first_record_fields("x\n"), 1);
    EXPECT_EQ(first_record_fields(""), 0);
    EXPECT_EQ(first_record_fields("\n\n"), 0);
    set_readtoken_separator_char('\t');
}

}  // namespace

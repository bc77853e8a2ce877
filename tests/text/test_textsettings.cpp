/*
 * Checks the two settings that change how texts are classified: trimming of blanks, and the texts
 * that mean a missing value. Both are shared state behind free functions, not arguments of the
 * classifiers, so each test opens a SettingsScope before it changes or relies on them. Classifiers
 * and conversions are then called on plain and padded texts, by table and at random. The missing
 * texts come from three sources that are tested together: built-in defaults, one tag and a list of
 * added texts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "readtokens.h"
#include "settings_scope.h"

namespace {

// Each text tested with trimming off and on: what the classifiers say.
struct TrimCase {
    const char* text;
    // Index 0 is the answer with trimming off and index 1 with it on, so {0, 1} marks a text
    // accepted only when trimmed.
    int posint[2];
    int negint[2];
    int cont[2];
    int unknown[2];
};

TEST(Trim, ClassifiersLookPastBlanksOnlyWhenAsked) {
    // Only spaces and TABs at the ends are looked past: a newline in front or a blank inside still
    // spoils a number. A text of blanks alone trims to the empty text, and " - " to a lone minus,
    // so both become missing values.
    const TrimCase cases[] = {
        {"43", {1, 1}, {0, 0}, {1, 1}, {0, 0}},
        {" 43", {0, 1}, {0, 0}, {0, 1}, {0, 0}},
        {"43 ", {0, 1}, {0, 0}, {0, 1}, {0, 0}},
        {"\t43\t", {0, 1}, {0, 0}, {0, 1}, {0, 0}},
        {" -7 ", {0, 0}, {0, 1}, {0, 1}, {0, 0}},
        {" 28.980", {0, 0}, {0, 0}, {0, 1}, {0, 0}},
        {"  1e5  ", {0, 0}, {0, 0}, {0, 1}, {0, 0}},
        {"4 3", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"- 7", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {" - ", {0, 0}, {0, 0}, {0, 0}, {0, 1}},
        {" ", {0, 0}, {0, 0}, {0, 0}, {0, 1}},
        {"\t \t", {0, 0}, {0, 0}, {0, 0}, {0, 1}},
        {" ?", {0, 0}, {0, 0}, {0, 0}, {0, 1}},
        {" abc ", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"\n43", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"", {0, 0}, {0, 0}, {0, 0}, {1, 1}},
    };
    for (int trim = 0; trim <= 1; trim++) {
        InferSettings settings;
        settings.trim = trim;
        // Opened inside the loop, so the scope of one pass has ended before the next pass sets its
        // own trimming.
        SettingsScope scope(settings);
        for (const TrimCase& c : cases) {
            std::string what = std::string("\"") + c.text + "\" trim " + std::to_string(trim);
            EXPECT_EQ(is_posint(c.text), c.posint[trim]) << what;
            EXPECT_EQ(is_negint(c.text), c.negint[trim]) << what;
            EXPECT_EQ(is_cont(c.text), c.cont[trim]) << what;
            EXPECT_EQ(is_unknown(c.text), c.unknown[trim]) << what;
        }
    }
}

// The conversions read the number a trimmed text shows, with or without the
// setting, so that every text the classifiers accept converts.
TEST(Trim, ConversionsReadPaddedNumbers) {
    InferSettings settings;
    settings.trim = 1;
    SettingsScope scope(settings);
    EXPECT_EQ(get_posint(" 43"), 43);
    EXPECT_EQ(get_posint("43 "), 43);
    // Despite its name, get_posint also reads negative integers.
    EXPECT_EQ(get_posint(" -7 "), -7);
    EXPECT_FLOAT_EQ(get_cont(" 28.980"), 28.98f);
    EXPECT_FLOAT_EQ(get_cont("3.5\t"), 3.5f);
}

// Random texts with random blanks around them: under trimming, every
// classifier says of the padded text what it says of the text itself, and the
// conversions read the same value.
TEST(Trim, PaddedTextsClassifyAsTheTextItself) {
    const char* const pieces[] = {"0", "7", "42", "-", ".", "e", "E", "+", "x", "NA", "1.5", "?"};
    const char* const blanks[] = {"", " ", "\t", "  ", " \t "};
    std::mt19937 random(1222);
    // Both bounds of this distribution can be drawn, hence the minus one to stay inside the array.
    std::uniform_int_distribution<int> piece(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> blank(0, sizeof blanks / sizeof blanks[0] - 1);
    std::uniform_int_distribution<int> count(0, 4);
    InferSettings settings;
    settings.trim = 1;
    settings.missing = {"NA"};
    SettingsScope scope(settings);
    for (int n = 0; n < 20000; n++) {
        std::string core;
        // Zero pieces give an empty core, so padding alone is tested too; "-", "7", "e" and "42"
        // would give -7e42, a number too large for a float.
        for (int k = count(random); k > 0; k--) {
            core += pieces[piece(random)];
        }
        std::string padded = blanks[blank(random)] + core + blanks[blank(random)];
        const char* p = padded.c_str();
        const char* c = core.c_str();
        ASSERT_EQ(is_posint(p), is_posint(c)) << "\"" << padded << "\"";
        ASSERT_EQ(is_negint(p), is_negint(c)) << "\"" << padded << "\"";
        ASSERT_EQ(is_cont(p), is_cont(c)) << "\"" << padded << "\"";
        ASSERT_EQ(is_unknown(p), is_unknown(c)) << "\"" << padded << "\"";
        if (is_cont(c)) {
            float a = get_cont(p);
            float b = get_cont(c);
            // a != a holds only for a NaN, so two NaNs count as the same value here.
            ASSERT_TRUE(a == b || (a != a && b != b)) << "\"" << padded << "\"";
        }
        if (is_posint(c) || is_negint(c)) {
            ASSERT_EQ(get_posint(p), get_posint(c)) << "\"" << padded << "\"";
        }
    }
}

TEST(Trim, SettingReadsBack) {
    SettingsScope scope;
    EXPECT_EQ(get_readtoken_trim(), 0);
    // Any caller that compares the setting with 1 relies on this: 5 reads back as 1.
    set_readtoken_trim(5);
    EXPECT_EQ(get_readtoken_trim(), 1);
}

// Missing values: the defaults, the tag, and any number of added texts.
TEST(MissingTexts, AddedTextsCountBesideTheDefaultsAndTheTag) {
    // `plain` is the answer with only the defaults and the tag in force, `added` the one after NA,
    // NaN and null are added. A text has to match as a whole and in the same case, so na, N and
    // NaNa stay ordinary, and so does "NA " while trimming is off.
    const struct {
        const char* text;
        int plain;
        int added;
    } cases[] = {
        {"NA", 0, 1},  {"NaN", 0, 1}, {"null", 0, 1}, {"", 1, 1},     {"?", 1, 1},
        {"-", 1, 1},   {"na", 0, 0},  {"NA ", 0, 0},  {"NaNa", 0, 0}, {"N", 0, 0},
        {"tag", 1, 1}, {"n", 0, 0},
    };
    SettingsScope scope;
    set_readtoken_unknown_tag("tag");
    for (const auto& c : cases) {
        EXPECT_EQ(is_unknown(c.text), c.plain) << c.text;
    }
    std::string given = "NA";
    add_readtoken_unknown_tag(given.c_str());
    add_readtoken_unknown_tag("NaN");
    add_readtoken_unknown_tag("null");
    // A null text adds nothing, which is why the count below is 3.
    add_readtoken_unknown_tag(nullptr);
    given = "changed";  // the text was copied
    for (const auto& c : cases) {
        EXPECT_EQ(is_unknown(c.text), c.added) << c.text;
    }
    EXPECT_EQ(get_readtoken_unknown_tag_count(), 3);
    EXPECT_STREQ(get_readtoken_unknown_tag_at(0), "NA");
    EXPECT_STREQ(get_readtoken_unknown_tag_at(2), "null");
    EXPECT_EQ(get_readtoken_unknown_tag_at(3), nullptr);
    EXPECT_EQ(get_readtoken_unknown_tag_at(-1), nullptr);
    // Clearing drops only the added texts; the loop after it finds the defaults and the tag still
    // in force.
    clear_readtoken_unknown_tags();
    EXPECT_EQ(get_readtoken_unknown_tag_count(), 0);
    for (const auto& c : cases) {
        EXPECT_EQ(is_unknown(c.text), c.plain) << c.text;
    }
}

TEST(MissingTexts, PaddedMissingTextsUnderTrim) {
    InferSettings settings;
    settings.trim = 1;
    settings.missing = {"NA"};
    SettingsScope scope(settings);
    EXPECT_EQ(is_unknown(" NA"), 1);
    EXPECT_EQ(is_unknown("NA\t"), 1);
    EXPECT_EQ(is_unknown(" N A"), 0);
    // The tag, padded, whatever character it starts with.
    set_readtoken_unknown_tag("null");
    EXPECT_EQ(is_unknown("null "), 1);
    EXPECT_EQ(is_unknown("\tnull"), 1);
    // Trimmed, this is only the beginning of the tag, and a partial match doesn't count.
    EXPECT_EQ(is_unknown("nul "), 0);
    // Missing texts that start like numbers.
    add_readtoken_unknown_tag("-999");
    // -999 is also a well-formed number, so a first character that suits a number must not rule
    // out a missing text. The longer -9999 remains an ordinary value.
    EXPECT_EQ(is_unknown("-999"), 1);
    EXPECT_EQ(is_unknown(" -999 "), 1);
    EXPECT_EQ(is_unknown("-9999"), 0);
}

}  // namespace

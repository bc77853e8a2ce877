/*
 * Checks readtokens and the text classifiers in two ways: by tables of hand-written results, and
 * by generated inputs compared with a simpler counterpart (the plain reader, sscanf or a short
 * rule). The generators have fixed seeds, so a failing case number comes back on the next run. The
 * reader's settings are shared by the whole process; tests change them through a Settings object,
 * whose destructor puts the defaults back, and the other tests count on those defaults. Lists from
 * readtokens are copied by texts and given back with freetokens. A test that keeps a list across
 * later reads calls freezebuf first and deletes the buffer itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "intfloat.h"
#include "number_reference.h"
#include "readtokens.h"
#include "readtokens_reference.h"

namespace {

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

// A real file stream holding `bytes`, positioned at its start.
struct Stream {
    FILE* f;
    // A real file is used because the tests ask for positions and seek. The size is passed on
    // explicitly, so NUL bytes in the input are written too.
    explicit Stream(const std::string& bytes) : f(tmpfile()) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        // C requires a repositioning call between writing to a stream and reading from it; this
        // one also flushes the bytes.
        rewind(f);
    }
    ~Stream() { fclose(f); }
};

// Sets the three reader settings for one test and restores the defaults.
struct Settings {
    Settings(char sep, char quote, const char* tag = nullptr) {
        set_readtoken_separator_char(sep);
        set_readtoken_quote_delim(quote);
        set_readtoken_unknown_tag(tag);
    }
    // This sets the defaults, not the values found before, so one Settings inside another would
    // not bring back the outer one. It also runs when an ASSERT leaves the test early.
    ~Settings() {
        set_readtoken_separator_char('\t');
        set_readtoken_quote_delim(0);
        set_readtoken_unknown_tag(nullptr);
    }
};

// Copies the texts, so the result outlives freetokens. A null list gives an empty record, which
// expect_same_records relies on at the end of a stream.
Record texts(TokenLink* list) {
    Record r;
    for (; list; list = list->next) {
        r.push_back(list->token);
    }
    return r;
}

Records read_all(FILE* f) {
    Records all;
    // Null means no more records. An empty line does not stop the loop, because it is a list with
    // one empty token.
    while (TokenLink* list = readtokens(f)) {
        all.push_back(texts(list));
        freetokens(list);
    }
    return all;
}

// The brackets keep apart results that would look alike when joined: no record gives an empty
// string, an empty line gives [<>], and "a" with an empty last field gives [<a><>].
std::string show(const Records& records) {
    std::string out;
    for (const Record& r : records) {
        out += "[";
        for (const std::string& t : r) {
            out += "<" + t + ">";
        }
        out += "]";
    }
    return out;
}

struct SplitCase {
    const char* what;
    char sep;
    char quote;
    // A string and not a char pointer, since some inputs contain NUL bytes.
    std::string input;
    Records expected;
};

TEST(ReadTokens, SplitsRecordsAndFields) {
    const std::string nul(1, '\0');
    // Two rows that surprise: with any separator, "a , , b" gives three fields, as the first comma
    // takes the spaces around it along and the second comma then ends an empty field. With a space
    // separator, " a  b " starts with an empty field but does not end with one: a run of spaces
    // before the line end opens no further field.
    const SplitCase cases[] = {
        {"trailing tab gives an empty last field", '\t', 0, "a\tb\t\n", {{"a", "b", ""}}},
        {"two tabs enclose an empty field", '\t', 0, "a\t\tb\n", {{"a", "", "b"}}},
        {"empty line is one empty field", '\t', 0, "\n", {{""}}},
        {"empty stream has no record", '\t', 0, "", {}},
        {"last line without line end", '\t', 0, "a\tb\nc", {{"a", "b"}, {"c"}}},
        {"CR LF is a line end", '\t', 0, "a\tb\r\nc\r\n", {{"a", "b"}, {"c"}}},
        {"separator before end of file", '\t', 0, "a\t", {{"a", ""}}},
        {"fixed separator keeps leading spaces", ',', 0, "  a, b\n", {{"  a", " b"}}},
        {"any-separator: spaces around commas", 0, 0, "a , , b\n", {{"a", "", "b"}}},
        {"any-separator: space alone separates", 0, 0, "a b\n", {{"a", "b"}}},
        {"any-separator: leading spaces skipped", 0, 0, "   a;b\n", {{"a", "b"}}},
        {"any-separator: comma before line end", 0, 0, "a,\n", {{"a", ""}}},
        {"any-separator: space before line end", 0, 0, "a \n", {{"a"}}},
        {"any-separator: tab and semicolon", 0, 0, "a\tb;c\n", {{"a", "b", "c"}}},
        {"space separator: runs are one", ' ', 0, " a  b \n", {{"", "a", "b"}}},
        {"quoted separator and space", ',', '\'', "'x, y',z\n", {{"x, y", "z"}}},
        {"doubled quote stands for one", ',', '\'', "'say ''hi'''\n", {{"say 'hi'"}}},
        {"quoted field spans lines", ',', '\'', "'a\nb',c\nd\n", {{"a\nb", "c"}, {"d"}}},
        {"text after closing quote", ',', '\'', "'ab'cd,e\n", {{"abcd", "e"}}},
        {"quote inside an unquoted field", ',', '\'', "ab'c,d\n", {{"ab'c", "d"}}},
        {"end of file inside quotes", ',', '"', "\"abc", {{"abc"}}},
        {"empty quoted field", ',', '"', "\"\",x\n", {{"", "x"}}},
        {"quote setting off keeps quotes", ',', 0, "\"a\",b\n", {{"\"a\"", "b"}}},
        {"NUL inside a field is dropped", '\t', 0, "a" + nul + "b\tc\n", {{"ab", "c"}}},
        {"NUL alone on a line", '\t', 0, "x\n" + nul + "\ny\n", {{"x"}, {""}, {"y"}}},
        {"NUL at record start", '\t', 0, nul + "a\n", {{"a"}}},
        {"NUL between separator and line end", '\t', 0, "a\t" + nul + "\n", {{"a", ""}}},
        {"byte-order mark at start",
         '\t',
         0,
         "\xEF\xBB\xBF"
         "a\tb\n",
         {{"a", "b"}}},
        {"byte-order mark later is kept",
         '\t',
         0,
         "x\n\xEF\xBB\xBF"
         "a\n",
         {{"x"},
          {"\xEF\xBB\xBF"
           "a"}}},
        {"incomplete mark is kept", '\t', 0, "\xEF\xBBz\n", {{"\xEF\xBBz"}}},
        {"lone first mark byte is kept", '\t', 0, "\xEFz\n", {{"\xEFz"}}},
        {"mark then end of file", '\t', 0, "\xEF\xBB\xBF", {}},
    };
    for (const SplitCase& c : cases) {
        // Made anew for each case and gone before the next one, so no setting leaks from row to
        // row.
        Settings s(c.sep, c.quote);
        Stream in(c.input);
        EXPECT_EQ(show(read_all(in.f)), show(c.expected)) << c.what;
    }
}

TEST(ReadTokens, StreamStandsBehindEachLineEnd) {
    Settings s(',', '"');
    const std::string input = "a,b\r\n\n\"q\nq\",c\nlast";
    Stream in(input);
    const long ends[] = {5, 6, 14, static_cast<long>(input.size())};
    for (long end : ends) {
        TokenLink* list = readtokens(in.f);
        ASSERT_NE(list, nullptr);
        // The position must be exact although the reader may look ahead, because a caller can save
        // it and seek back to a record, as the rereading test below does.
        EXPECT_EQ(ftell(in.f), end);
        freetokens(list);
    }
    EXPECT_EQ(readtokens(in.f), nullptr);
}

// Anything the reader remembered from one stream, such as a character read ahead, would turn up in
// the records of the other.
TEST(ReadTokens, TwoStreamsReadAlternately) {
    Stream one("a\nb\nc\n");
    Stream two("1\n2\n3\n");
    for (const char* expected : {"a1", "b2", "c3"}) {
        TokenLink* x = readtokens(one.f);
        ASSERT_NE(x, nullptr);
        // The text is copied before the next readtokens call, since nothing here has frozen the
        // buffer it lies in.
        std::string both = x->token;
        TokenLink* y = readtokens(two.f);
        ASSERT_NE(y, nullptr);
        both += y->token;
        EXPECT_EQ(both, expected);
        freetokens(x);
        freetokens(y);
    }
}

TEST(ReadTokens, RereadingFromStartSkipsTheMarkAgain) {
    Stream in(
        "\xEF\xBB\xBF"
        "id\n7\n");
    TokenLink* once = readtokens(in.f);
    Record first = texts(once);
    freetokens(once);
    // This is 6: three bytes of mark, "id" and the line end.
    long second_start = ftell(in.f);
    // Back at position 0 the mark must be skipped once more, so the reader cannot merely remember
    // having seen it.
    fseek(in.f, 0, SEEK_SET);
    TokenLink* again = readtokens(in.f);
    EXPECT_EQ(texts(again), first);
    EXPECT_EQ(first, Record{"id"});
    EXPECT_EQ(ftell(in.f), second_start);
    freetokens(again);
    fseek(in.f, second_start, SEEK_SET);
    TokenLink* next = readtokens(in.f);
    EXPECT_EQ(texts(next), Record{"7"});
    freetokens(next);
}

// All four fields belong to one record of over 306000 bytes. Whenever the buffer grows on the way,
// the fields already read have to move along and their tokens must point to the new place.
TEST(ReadTokens, LongFieldsGrowTheBufferAndKeepEarlierTexts) {
    const std::string small = "first";
    const std::string big1(1500, 'x');
    const std::string big2(5000, 'y');
    const std::string big3(300000, 'z');
    Stream in(small + "\t" + big1 + "\t" + big2 + "\t" + big3 + "\nnext\n");
    TokenLink* list = readtokens(in.f);
    EXPECT_EQ(texts(list), (Record{small, big1, big2, big3}));
    freetokens(list);
    list = readtokens(in.f);
    EXPECT_EQ(texts(list), Record{"next"});
    freetokens(list);
}

TEST(ReadTokens, FrozenBufferOutlivesLaterRecords) {
    std::string input = "h1\th2\n";
    // Fifty later lines of 100 bytes give a reused buffer plenty of chances to overwrite the
    // header's texts.
    for (int k = 0; k < 50; k++) {
        input += std::string(100, static_cast<char>('a' + k % 26)) + "\n";
    }
    Stream in(input);
    TokenLink* header = readtokens(in.f);
    // Called after the header is read and before the next record, while the header's texts are
    // still the latest in the buffer. From here on the buffer belongs to the caller.
    char* frozen = freezebuf();
    ASSERT_NE(frozen, nullptr);
    Records rest = read_all(in.f);
    EXPECT_EQ(rest.size(), 50u);
    EXPECT_EQ(texts(header), (Record{"h1", "h2"}));
    // The tokens point into the frozen buffer and are no copies, so it must live as long as the
    // list is read.
    EXPECT_GE(header->token, frozen);
    // freetokens gives back the list but not the frozen texts, which is why the buffer needs its
    // own delete[].
    freetokens(header);
    delete[] frozen;
}

TEST(ReadTokens, SeveralListsMayLiveAtOnce) {
    Stream in("a\tb\tc\nd\te\nf\n");
    TokenLink* first = readtokens(in.f);
    char* frozen1 = freezebuf();
    TokenLink* second = readtokens(in.f);
    char* frozen2 = freezebuf();
    // The first list goes back before the third is read, so list memory put to new use must not
    // disturb the second list, which is still in use.
    freetokens(first);
    TokenLink* third = readtokens(in.f);
    EXPECT_EQ(length(second), 2);
    EXPECT_EQ(texts(second), (Record{"d", "e"}));
    // The third list was not frozen, but no read follows it, so its texts still stand.
    EXPECT_EQ(texts(third), Record{"f"});
    EXPECT_EQ(length(nullptr), 0);
    freetokens(second);
    freetokens(third);
    freetokens(nullptr);
    delete[] frozen1;
    delete[] frozen2;
}

TEST(ReadTokens, ReadErrorEndsTheRecords) {
    // On Linux a directory can be opened for reading as a stream, but reads from it fail, which
    // gives a read error without special hardware.
    FILE* dir = fopen(std::filesystem::temp_directory_path().c_str(), "r");
    if (!dir) {
        GTEST_SKIP() << "directories cannot be opened as streams here";
    }
    // Repeated calls must keep answering null and not hang or invent a record.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(readtokens(dir), nullptr);
    }
    EXPECT_NE(ferror(dir), 0);
    fclose(dir);
}

// Random bytes drawn mostly from the characters the reader treats specially,
// with long plain runs now and then so fields cross the stream's buffer and
// outgrow the token buffer.
std::string random_input(std::mt19937& gen) {
    // A char array and not a string, so sizeof counts exactly the 16 entries, the NUL among them.
    static const char alphabet[] = {'a',  'b', '7',  ' ',  ',',    ';',    '\t',   '\r',
                                    '\n', '"', '\'', '\0', '\xEF', '\xBB', '\xBF', '?'};
    // A whole mark, its first two bytes, its first byte alone and two marks in a row; of the two,
    // only the first may be skipped.
    const char* marks[] = {"", "", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF", "\xEF\xBB\xBF\xEF\xBB\xBF"};
    std::string input = marks[gen() % 6];
    size_t size = gen() % 5 == 0 ? gen() % 20000 : gen() % 300;
    while (input.size() < size) {
        // A run may carry the input up to 2999 bytes past the size drawn.
        if (gen() % 40 == 0) {
            input.append(gen() % 3000, static_cast<char>('c' + gen() % 3));
        } else {
            input += alphabet[gen() % sizeof alphabet];
        }
    }
    return input;
}

// Writes `bytes` to a file of its own and opens it for reading with the given
// stdio buffering (0 = unbuffered).
FILE* open_with_buffer(const std::string& bytes, const std::string& name, size_t buffer) {
    FILE* out = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    // setvbuf is only allowed before the first read, so the buffering is chosen right after
    // opening. BUFSIZ leaves the stream as fopen made it.
    FILE* in = fopen(name.c_str(), "r");
    if (buffer == 0) {
        setvbuf(in, nullptr, _IONBF, 0);
    } else if (buffer != BUFSIZ) {
        setvbuf(in, nullptr, _IOFBF, buffer);
    }
    return in;
}

// Reads `input` with the reader, from a stream with a buffer of `buffer`
// bytes, and with the plain reference: the same records, and the same stream
// position after each.
void expect_same_records(const std::string& input, reference::Reader plain, size_t buffer,
                         const std::string& name, int k) {
    // Each reader has a file and a stream of its own, so neither moves the other's position. The
    // caller must already have set the global settings to those of `plain`.
    FILE* fast_in = open_with_buffer(input, name + ".fast", buffer);
    FILE* plain_in = open_with_buffer(input, name + ".plain", BUFSIZ);
    std::vector<std::string> expected;
    for (int record = 0;; record++) {
        bool more = plain.readtokens(plain_in, expected);
        TokenLink* list = readtokens(fast_in);
        EXPECT_EQ(list != nullptr, more) << "case " << k << " record " << record;
        // This holds in the last round as well: the reference clears its fields before it finds
        // the end, and a null list gives no texts.
        EXPECT_EQ(texts(list), expected) << "case " << k << " record " << record;
        EXPECT_EQ(ftell(fast_in), ftell(plain_in)) << "case " << k << " record " << record;
        freetokens(list);
        // After a first difference the two streams may stand at different places, and further
        // rounds would only repeat the failure.
        if (!more || testing::Test::HasFailure()) {
            break;
        }
    }
    fclose(fast_in);
    fclose(plain_in);
}

TEST(ReadTokens, SameRecordsAndPositionsAsThePlainReader) {
    std::mt19937 gen(20240611);
    const char separators[] = {0, '\t', ',', ' ', ';'};
    const char quotes[] = {0, '"', '\''};
    const char* tags[] = {nullptr, "NA", ""};
    const size_t buffers[] = {BUFSIZ, 0, 1, 7, 64, 4096};
    const std::string dir = std::filesystem::temp_directory_path().string();
    // The process number keeps test runs going on at the same time from writing to each other's
    // files.
    const std::string name = dir + "/colsift-readtokens-" + std::to_string(getpid()) + ".txt";
    for (int k = 0; k < 1500; k++) {
        const std::string input = random_input(gen);
        reference::Reader plain{separators[gen() % 5], quotes[gen() % 3]};
        // The unknown tag varies although the reference knows nothing of it: it must have no
        // influence on how records are split.
        Settings s(plain.sep, plain.quote, tags[gen() % 3]);
        expect_same_records(input, plain, buffers[gen() % 6], name, k);
        if (testing::Test::HasFailure()) {
            // Leaving here keeps the two files of the failing case on disk; they are removed only
            // after a run without failures.
            return;
        }
    }
    std::remove((name + ".fast").c_str());
    std::remove((name + ".plain").c_str());
}

// Fields of every length around the 16-byte blocks the reader scans, ended by
// each kind of stop (separator, line end, CR LF, NUL byte, end of stream), in
// streams whose buffers end inside, at and just past such a block.
std::string block_edge_input(std::mt19937& gen, char sep, char quote) {
    // A lone CR does not end a record. It is passed over and the text after it becomes the next
    // field, so "a", CR, "b" is one record of two fields.
    const char* ends[] = {"\n", "\r\n", "\r"};
    std::string input;
    for (int line = static_cast<int>(gen() % 6); line >= 0; line--) {
        for (int field = static_cast<int>(gen() % 5); field >= 0; field--) {
            bool quoted = quote != 0 && gen() % 4 == 0;
            if (quoted) {
                input += quote;
            }
            // Lengths from 0 to 39 put field ends before, at and after the first and second
            // 16-byte block.
            for (int n = static_cast<int>(gen() % 40); n > 0; n--) {
                // A NUL byte takes up room in the block but is dropped from the text, so position
                // and text length drift apart within a field.
                input += gen() % 23 == 0 ? '\0' : static_cast<char>('a' + gen() % 26);
                if (quoted && gen() % 17 == 0) {
                    input += quote;
                    input += quote;
                }
            }
            if (quoted) {
                input += quote;
            }
            // The count runs down to 0, so separators stand between fields and none follows the
            // last one.
            if (field > 0) {
                input += sep;
            }
        }
        // Half of the inputs have no end on their last line, which makes the end of the stream the
        // stop.
        if (line > 0 || gen() % 2) {
            input += ends[gen() % 3];
        }
    }
    return input;
}

TEST(ReadTokens, FieldsAroundBlockEdgesAsThePlainReader) {
    std::mt19937 gen(16);
    const char separators[] = {',', '\t', ' ', 0};
    const size_t buffers[] = {15, 16, 17, 31, 33, 4096};
    const std::string name = std::filesystem::temp_directory_path().string() + "/colsift-blocks-" +
                             std::to_string(getpid()) + ".txt";
    for (int k = 0; k < 3000; k++) {
        // The remainders by 4 and by 3 meet in all combinations within 12 rounds, so each
        // separator is tried with and without quotes.
        reference::Reader plain{separators[k % 4], k % 3 == 0 ? '"' : '\0'};
        const std::string input =
            block_edge_input(gen, plain.sep == 0 ? ';' : plain.sep, plain.quote);
        Settings s(plain.sep, plain.quote);
        expect_same_records(input, plain, buffers[gen() % 6], name, k);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::remove((name + ".fast").c_str());
    std::remove((name + ".plain").c_str());
}

TEST(ReadTokens, SettingsHaveGettersAndStartAsDocumented) {
    // These defaults hold in whatever order the tests run, because Settings objects put them back.
    EXPECT_EQ(get_readtoken_separator_char(), '\t');
    EXPECT_EQ(get_readtoken_quote_delim(), 0);
    EXPECT_EQ(get_readtoken_unknown_tag(), nullptr);
    const char* tag = "NA";
    Settings s(';', '\'', tag);
    EXPECT_EQ(get_readtoken_separator_char(), ';');
    EXPECT_EQ(get_readtoken_quote_delim(), '\'');
    // Comparing two char pointers compares addresses, so the setting must keep the pointer itself.
    // The tag's text therefore has to live as long as the setting is in use.
    EXPECT_EQ(get_readtoken_unknown_tag(), tag);
}

// ---- classifiers ----

struct ClassCase {
    const char* text;
    // The expected return values are exactly 1 or 0, not just nonzero or zero.
    int posint, negint, cont, unknown;
};

TEST(Classifiers, AcceptanceRules) {
    // The classes overlap and go by form, not by value: "-12" is a negative integer and a number,
    // and "-0" counts as a negative integer too. A leading plus fits no class, and a lone "-" is a
    // missing value, not an unfinished number.
    const ClassCase cases[] = {
        {"0", 1, 0, 1, 0},     {"007", 1, 0, 1, 0},   {"", 0, 0, 0, 1},
        {"-1", 0, 1, 1, 0},    {"+1", 0, 0, 0, 0},    {"1.0", 0, 0, 1, 0},
        {"-12", 0, 1, 1, 0},   {"-", 0, 0, 0, 1},     {"-1.5", 0, 0, 1, 0},
        {"-0", 0, 1, 1, 0},    {"3", 1, 0, 1, 0},     {"-3.5", 0, 0, 1, 0},
        {".5", 0, 0, 1, 0},    {"5.", 0, 0, 1, 0},    {"6.02e23", 0, 0, 1, 0},
        {"1E-3", 0, 0, 1, 0},  {"1e+07", 0, 0, 1, 0}, {"2.5E-3", 0, 0, 1, 0},
        {".", 0, 0, 0, 0},     {"e", 0, 0, 0, 0},     {"E", 0, 0, 0, 0},
        {"-.", 0, 0, 0, 0},    {"1e", 0, 0, 0, 0},    {"+3", 0, 0, 0, 0},
        {"3.5.1", 0, 0, 0, 0}, {"1,5", 0, 0, 0, 0},   {"0x10", 0, 0, 0, 0},
        {"inf", 0, 0, 0, 0},   {" 1", 0, 0, 0, 0},    {"1 ", 0, 0, 0, 0},
        {"1e5e", 0, 0, 0, 0},  {"--1", 0, 0, 0, 0},   {"*", 0, 0, 0, 1},
        {"?", 0, 0, 0, 1},     {"??", 0, 0, 0, 0},    {"--", 0, 0, 0, 0},
        {" ", 0, 0, 0, 0},     {"NA", 0, 0, 0, 0},    {"12a", 0, 0, 0, 0},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(is_posint(c.text), c.posint) << '"' << c.text << '"';
        EXPECT_EQ(is_negint(c.text), c.negint) << '"' << c.text << '"';
        EXPECT_EQ(is_cont(c.text), c.cont) << '"' << c.text << '"';
        EXPECT_EQ(is_unknown(c.text), c.unknown) << '"' << c.text << '"';
    }
}

TEST(Classifiers, UnknownTagIsOneMoreMissingText) {
    EXPECT_EQ(is_unknown("NA"), 0);
    Settings s('\t', 0, "NA");
    EXPECT_EQ(is_unknown("NA"), 1);
    // The tag must match in full and in case; "NAN" merely begins with it. The built-in missing
    // texts stay valid beside it.
    EXPECT_EQ(is_unknown("na"), 0);
    EXPECT_EQ(is_unknown("NAN"), 0);
    EXPECT_EQ(is_unknown(""), 1);
    EXPECT_EQ(is_unknown("?"), 1);
}

// An empty tag is a prefix of any text, so a comparison that stops at the tag's end would call
// everything unknown.
TEST(Classifiers, EmptyUnknownTagChangesNothing) {
    Settings s('\t', 0, "");
    EXPECT_EQ(is_unknown(""), 1);
    EXPECT_EQ(is_unknown("x"), 0);
}

// A NaN is unequal even to itself, so missing values can only be compared by their bits. This also
// tells -0 from 0.
int bits_of(float f) {
    intfloat v(f);
    return v.i;
}

TEST(Classifiers, GetPosintAndGetCont) {
    // Only the low 32 bits are kept: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 is 2^31
    // and gives INT_MIN. Text without a leading number gives -1, the same as the text "-1", so the
    // result alone cannot tell them apart.
    const struct {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42}, {"4294967297", 1}, {"abc", -1}, {"-1", -1}, {"-7", -7}, {" 12", 12},
        {"5kg", 5}, {"+8", 8},         {"", -1},    {"-", -1},  {"007", 7}, {"2147483648", INT_MIN},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(get_posint(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(get_cont("0.1"), 0.1f);
    EXPECT_EQ(get_cont("5kg"), 5.0f);
    EXPECT_EQ(get_cont("-2.5e3"), -2500.0f);
    EXPECT_EQ(get_cont(" 3"), 3.0f);
    for (const char* missing : {".", "abc", "", "-", "e", "0x", "infinit"}) {
        // The missing value is the float with all bits set, which is a NaN. Both comparisons below
        // are false for it, so it falls on neither side of a threshold.
        EXPECT_EQ(bits_of(get_cont(missing)), -1) << '"' << missing << '"';
        EXPECT_FALSE(get_cont(missing) < 0.0f);
        EXPECT_FALSE(get_cont(missing) > 0.0f);
    }
}

// ---- the fast conversions agree with sscanf on every text ----

float sscanf_cont(const char* s) {
    // Read as a double and then narrowed. Reading straight into a float rounds once instead of
    // twice and could differ in the last bit.
    double v;
    if (sscanf(s, "%lf", &v) == 1) {
        return static_cast<float>(v);
    }
    intfloat missing(-1);
    return missing.f;
}

int sscanf_posint(const char* s) {
    long long v;
    if (sscanf(s, "%lld", &v) == 1) {
        // Going through unsigned types cuts off the upper half by a defined rule: -4294967297
        // keeps 32 set bits and becomes -1.
        return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    }
    return -1;
}

void expect_same_as_sscanf(const std::string& text) {
    const char* s = text.c_str();
    EXPECT_EQ(bits_of(get_cont(s)), bits_of(sscanf_cont(s))) << '"' << text << '"';
    EXPECT_EQ(get_posint(s), sscanf_posint(s)) << '"' << text << '"';
}

TEST(Classifiers, ConversionsMatchSscanf) {
    // Many of these break off inside a number. By the C rule scanf takes "100e" from "100ergs" as
    // the start of an exponent and then fails, where strtod would give 100, so a conversion that
    // simply stops at the last good digit would differ.
    const char* fixed[] = {
        "0",
        "-0",
        "1e",
        "1e+",
        "1ex",
        "100ergs",
        "0x",
        "0xg",
        "0x1p",
        "0x1p3",
        "0X1.8P-2",
        "0x.p1",
        "inf",
        "INF",
        "infx",
        "infinit",
        "infinity",
        "-Infinity",
        "nan",
        "nan(",
        "nan(12)",
        "-nan",
        "i",
        "n",
        ".",
        "-.",
        "+.5",
        ".e1",
        "1.e5",
        "1..2",
        " \t\n5",
        "\v-3",
        "1e400",
        "-1e400",
        "1e-400",
        "1e-45",
        "3.4028235e38",
        "3.4028236e38",
        "0.1000000000000000055511151231257827",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
        "999999999999999999",
        "4294967295",
        "-4294967297",
        "0x10",
        "+",
        "- 5",
        "000000000000000000000000000012",
        "1,5",
        "1_000",
    };
    for (const char* s : fixed) {
        expect_same_as_sscanf(s);
    }
    std::mt19937 gen(20240611);
    // The digits stand four times over to make number-like texts frequent; the letters are those
    // of exponents, hexadecimal, infinity and NaN.
    const std::string alphabet =
        "0123456789012345678901234567890123456789..--++eEeExXpPinfatyNAI( ) \t";
    // Both bounds of this distribution are included, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> len(0, 24);
    for (int k = 0; k < 100000; k++) {
        std::string text;
        for (int n = len(gen); n > 0; n--) {
            text += alphabet[pick(gen)];
        }
        expect_same_as_sscanf(text);
    }
}

// Texts of the shape is_cont accepts, the common case of number columns: a
// sign, digits with leading zeros, a point, more digits and an exponent, each
// part present or not, with digit counts around the 15 significant digits and
// the exponents a double holds exactly.
TEST(Classifiers, DecimalTextsMatchSscanf) {
    std::mt19937 gen(7);
    // Gives 0 to `most` digits and, for a quarter of the non-empty results, up to three zeros in
    // front. An empty result is intended: it yields forms such as "-", "." and ".5".
    auto digits = [&](int most) {
        std::string text;
        for (int n = static_cast<int>(gen() % (most + 1)); n > 0; n--) {
            text += static_cast<char>('0' + gen() % 10);
        }
        if (!text.empty() && gen() % 4 == 0) {
            text.insert(0, std::string(gen() % 4, '0'));
        }
        return text;
    };
    for (int k = 0; k < 200000; k++) {
        std::string text = gen() % 2 ? "-" : "";
        // Up to 9 digits stay well below 15 and up to 18 go past it. The fraction below switches
        // on a different remainder, so short and long parts meet in all pairings.
        text += digits(k % 2 ? 9 : 18);
        if (gen() % 3) {
            text += '.';
            text += digits(k % 3 ? 6 : 20);
        }
        if (gen() % 4 == 0) {
            const char* signs[] = {"", "+", "-"};
            text += "eE"[gen() % 2];
            text += signs[gen() % 3];
            // One exponent in eight is left without digits, as in "1.5e", and must fail just as
            // sscanf does.
            if (gen() % 8) {
                text += std::to_string(gen() % 30);
            }
        }
        expect_same_as_sscanf(text);
    }
}

// Texts at the edges of the quick conversion: digit runs of 15 to 25 digits
// past leading zeros, integers around 2^53, fractions whose digit count puts
// the power of ten at or past 10^22, and exponents that carry a short mantissa
// over that power or back under it.
TEST(Classifiers, LongAndEdgeDecimalTextsMatchSscanf) {
    std::mt19937_64 gen(53);
    auto digits = [&](int n) {
        std::string text;
        for (; n > 0; n--) {
            text += static_cast<char>('0' + gen() % 10);
        }
        return text;
    };
    // Up to 2^53 a double holds all integers exactly. The next one, 9007199254740993, lies halfway
    // between two doubles, so rounding starts to matter here.
    const uint64_t two53 = uint64_t(1) << 53;
    for (uint64_t v = two53 - 40; v <= two53 + 40; v++) {
        // The tail ".0" adds a digit without changing the value. 10^22 is the largest power of ten
        // a double holds exactly, so e22 and e23 stand on either side of that limit, as do e-22
        // and e-23.
        for (const char* tail : {"", ".0", "e1", "e-3", ".5", "e22", "e-22", "e23", "e-23"}) {
            expect_same_as_sscanf(std::to_string(v) + tail);
            expect_same_as_sscanf("-" + std::to_string(v) + tail);
        }
    }
    const char* signs[] = {"", "-", "+"};
    for (int k = 0; k < 200000; k++) {
        std::string text = signs[gen() % 3];
        // A third of the texts get up to 29 leading zeros, which must not be counted as
        // significant digits.
        text += std::string(gen() % 3 ? 0 : gen() % 30, '0');
        int whole = static_cast<int>(gen() % 26);
        text += digits(whole);
        if (gen() % 2) {
            text += '.';
            // Zeros after the point lower the power of ten without adding significant digits: 24
            // of them put the next digit at 10^-25.
            text += std::string(gen() % 3 ? 0 : gen() % 25, '0');
            // At most 26 digits in all: whole is at most 25, so the divisor is at least 2 and
            // never zero.
            text += digits(static_cast<int>(gen() % (27 - whole)));
        }
        if (gen() % 2) {
            text += "eE"[gen() % 2];
            text += signs[gen() % 3];
            // Some exponents get leading zeros, as in "e007", so their length says nothing about
            // their size.
            text += std::string(gen() % 4 ? 0 : gen() % 4, '0');
            text += std::to_string(gen() % 60);
        }
        expect_same_as_sscanf(text);
    }
}

// Simple forms of the acceptance rules, for the comparison below.
bool reference_digits(const std::string& s, size_t from) {
    // With no digit left the answer is false, so "" is no positive integer and "-", looked at from
    // position 1, no negative one.
    if (from >= s.size()) {
        return false;
    }
    for (size_t k = from; k < s.size(); k++) {
        if (s[k] < '0' || s[k] > '9') {
            return false;
        }
    }
    return true;
}

bool reference_unknown(const std::string& s, const char* tag) {
    // The null test must come before the comparison, since a string may not be compared with a
    // null pointer.
    return s.empty() || s == "*" || s == "-" || s == "?" || (tag && s == tag);
}

// Random texts over the characters that matter to the classifiers, with and
// without an unknown tag: every classifier says what its rule says.
TEST(Classifiers, AgreeWithPlainRulesOnGeneratedTexts) {
    std::mt19937 gen(11);
    const std::string alphabet = "0123456789-+.eE*?xNA ";
    // The cast gives the list one element type, which nullptr beside string literals would not.
    // The tag "-9" is also a valid number: that text must then be unknown and still count as a
    // negative integer and a number.
    for (const char* tag : {static_cast<const char*>(nullptr), "NA", "-9", "", "N"}) {
        Settings settings('\t', 0, tag);
        for (int k = 0; k < 50000; k++) {
            std::string text;
            // Texts of at most 6 characters, so that the short special ones, such as "", "-" or
            // "NA", come up often.
            for (int n = static_cast<int>(gen() % 7); n > 0; n--) {
                text += alphabet[gen() % alphabet.size()];
            }
            const char* s = text.c_str();
            EXPECT_EQ(is_posint(s), reference_digits(text, 0) ? 1 : 0) << '"' << text << '"';
            EXPECT_EQ(is_negint(s),
                      !text.empty() && text[0] == '-' && reference_digits(text, 1) ? 1 : 0)
                << '"' << text << '"';
            EXPECT_EQ(is_cont(s), reference_number(text) ? 1 : 0) << '"' << text << '"';
            EXPECT_EQ(is_unknown(s), reference_unknown(text, tag) ? 1 : 0) << '"' << text << '"';
        }
    }
}

}  // namespace

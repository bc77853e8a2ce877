// The block reader against the plain reference reader: the same records, the
// same fields and the same record offsets, from a stream and from a file
// descriptor, under every separator mode and with tiny blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blockreader.h"
#include "readtokens_reference.h"

namespace {

// Pieces that make the reader's cases: quotes at and inside fields, doubled
// quotes, CR alone and before LF, NUL bytes, runs of spaces and separators,
// and fields longer than a block.
std::string random_bytes(std::mt19937& gen) {
    static const char* pieces[] = {
        "a",    "bc", "12",   " ", "  ",      ",",  ";", "\t",           "\r",       "\n",    "\n",
        "\r\n", "\"", "\"\"", "'", "\"x,y\"", "\0", "?", "\xEF\xBB\xBF", "\"a\nb\"", "'q''r'"};
    const size_t count = sizeof pieces / sizeof pieces[0];
    std::string bytes;
    if (gen() % 4 == 0) {
        bytes = "\xEF\xBB\xBF";
    }
    size_t n = gen() % 6 == 0 ? gen() % 3000 : gen() % 80;
    for (size_t i = 0; i < n; i++) {
        size_t k = gen() % (count + 1);
        if (k == count) {
            bytes.append(gen() % 200, 'z');
        } else if (pieces[k][0] == '\0') {
            bytes.push_back('\0');
        } else {
            bytes += pieces[k];
        }
    }
    return bytes;
}

// Records as the fast parse sees them: one-byte separators, fields of every
// length from 0 to 100 (so runs end at every offset of a 16-, 32- and 64-byte
// block) and a few far longer, quoted fields with separators, line ends and doubled quotes inside,
// CRLF, lone CRs and a rare NUL byte. With tiny blocks, refills fall inside
// runs, quotes and CRLF pairs.
std::string random_records(std::mt19937& gen, char sep, char quote) {
    std::string bytes;
    const int records = static_cast<int>(gen() % 40);
    for (int r = 0; r < records; r++) {
        const int fields = 1 + static_cast<int>(gen() % 12);
        for (int k = 0; k < fields; k++) {
            if (k > 0) {
                bytes += sep;
                if (gen() % 10 == 0) {
                    bytes += sep;  // a run: one separator for the space
                }
                if (gen() % 40 == 0) {
                    bytes += '\r';
                }
            }
            // Now and then a field longer than the reader looks ahead at once.
            const size_t length = gen() % 200 == 0 ? gen() % 20000
                                  : gen() % 3 == 0 ? gen() % 101
                                                   : gen() % 12;
            const bool quoted = quote != 0 && gen() % 5 == 0;
            if (quoted) {
                bytes += quote;
            }
            for (size_t i = 0; i < length; i++) {
                unsigned pick = gen() % 60;
                if (quoted && pick == 0) {
                    bytes += quote;
                    bytes += quote;
                } else if (quoted && pick == 1) {
                    bytes += '\n';
                } else if (quoted && pick == 2) {
                    bytes += sep;
                } else if (pick == 3 && quote != 0) {
                    bytes += quote;  // inside an unquoted run, or closing early
                } else if (pick == 4 && gen() % 8 == 0) {
                    bytes += '\r';
                } else if (pick == 5 && gen() % 16 == 0) {
                    bytes.push_back('\0');
                } else {
                    bytes += static_cast<char>('a' + pick % 26);
                }
            }
            if (quoted && gen() % 10 != 0) {
                bytes += quote;
                if (gen() % 6 == 0) {
                    bytes += "tail";
                }
            }
        }
        if (gen() % 8 == 0) {
            bytes += sep;  // before the line end
        }
        unsigned end = gen() % 10;
        bytes += end == 0 ? "\r\n" : end == 1 ? "\n\n" : "\n";
    }
    if (!bytes.empty() && gen() % 3 == 0) {
        bytes.pop_back();  // no line end at the end
    }
    return bytes;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& bytes)
        : path(testing::TempDir() + "colsift-blockreader-" + std::to_string(getpid())) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

std::vector<std::string> fields_of(const BlockReader& reader) {
    std::vector<std::string> out;
    for (int i = 0; i < reader.size(); i++) {
        out.push_back(reader.field(i));
    }
    return out;
}

// Reads the file from `begin` with the reference and with the block reader
// (through a stream or through pread), record by record.
void expect_same(const std::string& path, ReaderSettings s, size_t block, bool by_stream,
                 long begin, int k) {
    FILE* plain_in = fopen(path.c_str(), "r");
    fseek(plain_in, begin, SEEK_SET);
    reference::Reader plain{s.separator, s.quote};
    FILE* stream = by_stream ? fopen(path.c_str(), "r") : nullptr;
    int fd = by_stream ? -1 : open(path.c_str(), O_RDONLY);
    BlockReader reader(s, block);
    if (stream) {
        fseek(stream, begin, SEEK_SET);
        reader.open_stream(stream);
    } else {
        reader.open_file(fd, begin);
    }
    std::vector<std::string> expected;
    for (int record = 0;; record++) {
        long start = ftell(plain_in);
        bool more = plain.readtokens(plain_in, expected);
        bool got = reader.next();
        ASSERT_EQ(got, more) << "case " << k << " record " << record;
        ASSERT_EQ(reader.position(), ftell(plain_in)) << "case " << k << " record " << record;
        if (!more) {
            break;
        }
        ASSERT_EQ(reader.offset(), start) << "case " << k << " record " << record;
        ASSERT_EQ(fields_of(reader), expected) << "case " << k << " record " << record;
        int n = 0;
        for (TokenLink* t = reader.tokens(); t; t = t->next) {
            ASSERT_STREQ(t->token, expected[static_cast<size_t>(n++)].c_str());
        }
        ASSERT_EQ(n, reader.size());
    }
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.failed());
    fclose(plain_in);
    if (stream) {
        fclose(stream);
    } else {
        close(fd);
    }
}

TEST(BlockReader, SameRecordsFieldsAndOffsetsAsThePlainReader) {
    std::mt19937 gen(77);
    const char separators[] = {0, '\t', ',', ' ', ';'};
    const char quotes[] = {0, '"', '\''};
    const size_t blocks[] = {16, 17, 33, 100, 4096, BlockReader::default_block};
    for (int k = 0; k < 3000; k++) {
        std::string bytes = random_bytes(gen);
        TempFile file(bytes);
        ReaderSettings s;
        s.separator = separators[gen() % 5];
        s.quote = quotes[gen() % 3];
        long begin = gen() % 3 == 0 && !bytes.empty() ? static_cast<long>(gen() % bytes.size()) : 0;
        expect_same(file.path, s, blocks[gen() % 6], gen() % 2 == 0, begin, k);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(BlockReader, SameRecordsAsThePlainReaderOnRecordsOfEveryShape) {
    std::mt19937 gen(2024);
    const char separators[] = {',', '\t', ';', '|', ' '};
    const char quotes[] = {0, '"', '\''};
    const size_t blocks[] = {16, 31, 64, 97, 4096, BlockReader::default_block};
    for (int k = 0; k < 2500; k++) {
        ReaderSettings s;
        s.separator = separators[gen() % 5];
        s.quote = quotes[gen() % 3];
        std::string bytes = random_records(gen, s.separator, s.quote);
        TempFile file(bytes);
        long begin = gen() % 4 == 0 && !bytes.empty() ? static_cast<long>(gen() % bytes.size()) : 0;
        expect_same(file.path, s, blocks[gen() % 6], gen() % 2 == 0, begin, k);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// The length of each field is that of its text, whichever parse read it.
TEST(BlockReader, FieldLengthsAreThoseOfTheTexts) {
    std::mt19937 gen(5);
    for (int k = 0; k < 300; k++) {
        ReaderSettings s;
        s.separator = k % 3 == 0 ? ' ' : ',';
        s.quote = '"';
        TempFile file(random_records(gen, s.separator, s.quote));
        FILE* f = fopen(file.path.c_str(), "r");
        BlockReader reader(s, 64);
        reader.open_stream(f);
        while (reader.next()) {
            for (int i = 0; i < reader.size(); i++) {
                ASSERT_EQ(reader.field_length(i), strlen(reader.field(i))) << "case " << k;
            }
        }
        fclose(f);
    }
}

// Table cases of the reader's rules, each read with every block size.
TEST(BlockReader, TableOfRecords) {
    struct Case {
        const char* bytes;
        size_t size;
        char sep;
        char quote;
        std::vector<std::vector<std::string>> records;
    };
    const Case cases[] = {
        {"a,b\r\nc,\n", 8, ',', '"', {{"a", "b"}, {"c", ""}}},
        {"\xEF\xBB\xBFx\n", 5, ',', 0, {{"x"}}},
        {"\"a\nb\",c\n", 8, ',', '"', {{"a\nb", "c"}}},
        {"a\rb\n", 4, ',', 0, {{"a", "b"}}},
        {"a\0b\n", 4, ',', 0, {{"ab"}}},
        {"\n\n", 2, ',', 0, {{""}, {""}}},
        {" a  b \n", 7, ' ', 0, {{"", "a", "b"}}},
        {"a , ,b\n", 7, 0, 0, {{"a", "", "b"}}},
        {"'say ''hi''',x", 14, ',', '\'', {{"say 'hi'", "x"}}},
        {"\"open", 5, ',', '"', {{"open"}}},
        {"a,\r\n", 4, ',', '"', {{"a", ""}}},
        {"a,\rb\n", 5, ',', '"', {{"a", "b"}}},
        {"a\r,b\n", 5, ',', 0, {{"a", "", "b"}}},
        {"\r\n\rx\n", 5, ',', 0, {{""}, {"x"}}},
        {"\"a\"b\"c,d\n", 9, ',', '"', {{"ab\"c", "d"}}},
        {"x\"y,\"\"\n", 7, ',', '"', {{"x\"y", ""}}},
        {"\"a\"\"\"", 6, ',', '"', {{"a\""}}},
        {"a,b,", 4, ',', 0, {{"a", "b", ""}}},
        {"a\r", 2, ',', 0, {{"a"}}},
        {"\r", 1, ',', 0, {}},
        {"a,\0b\n", 5, ',', 0, {{"a", "b"}}},
        {"a  b \r\n c\n", 10, ' ', 0, {{"a", "b"}, {"", "c"}}},
        {"a \rb \"x y\"  \n", 13, ' ', '"', {{"a", "b", "x y"}}},
        {"a ", 2, ' ', 0, {{"a"}}},
    };
    for (const Case& c : cases) {
        for (size_t block : {size_t(16), size_t(1) << 16}) {
            TempFile file(std::string(c.bytes, c.size));
            int fd = open(file.path.c_str(), O_RDONLY);
            ReaderSettings s;
            s.separator = c.sep;
            s.quote = c.quote;
            BlockReader reader(s, block);
            reader.open_file(fd, 0);
            std::vector<std::vector<std::string>> got;
            while (reader.next()) {
                got.push_back(fields_of(reader));
            }
            close(fd);
            EXPECT_EQ(got, c.records) << std::string(c.bytes, c.size);
        }
    }
}

// Records far longer than the reader looks ahead at once, with and without a
// line end at the end of the data (after a short first record, which may
// begin with a byte-order mark and takes the general parse).
TEST(BlockReader, LongRecordsAtTheEndAndBeforeOthers) {
    const std::string wide(30000, 'w');
    for (const std::string& bytes :
         {"x\na," + wide + ",b\nc\n", "x\na," + wide, "x\n" + wide + ",\"" + wide + "\""}) {
        TempFile file(bytes);
        ReaderSettings s;
        s.separator = ',';
        s.quote = '"';
        expect_same(file.path, s, BlockReader::default_block, true, 0, 0);
        expect_same(file.path, s, 4096, false, 0, 0);
    }
}

// A reader takes the settings it was made with, whatever the global ones are
// later, and ReaderSettings::current() copies the global ones.
TEST(BlockReader, SettingsAreCopiedIn) {
    set_readtoken_separator_char(';');
    set_readtoken_quote_delim('\'');
    ReaderSettings s = ReaderSettings::current();
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    EXPECT_EQ(s.separator, ';');
    EXPECT_EQ(s.quote, '\'');
    TempFile file("'a;b';c\n");
    FILE* f = fopen(file.path.c_str(), "r");
    BlockReader reader(s);
    reader.open_stream(f);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(fields_of(reader), (std::vector<std::string>{"a;b", "c"}));
    fclose(f);
}

}  // namespace

// The block reader against the plain reference reader: the same records, the
// same fields and the same record offsets, from a stream and from a file
// descriptor, under every separator mode and with tiny blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

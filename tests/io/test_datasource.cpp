/*
 * Feeds the same text through a plain file, a gzip file and a pipe, and checks that
 * open_data_source hands back identical bytes from each. The fixture owns one scratch directory
 * per test. Pipe gives a name for a pipe that a thread fills, and read_source opens a name and
 * drains it to a pair of text and clean end. Reading a pipe uses it up, so the tests of
 * data_source_head and DataSourceKeeper depend on the order of their calls on one Pipe. The last
 * test goes one level up and compares what read_data and format() make of the three kinds of
 * source.
 */
#include "datasource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "datadispatch.h"
#include "format.h"
#include "readtokens.h"

namespace fs = std::filesystem;

namespace {

class DataSourceTest : public testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
        // writable buffer. If it fails, the assertion leaves before dir is set, and dir stays
        // empty.
        std::string pattern = (fs::temp_directory_path() / "colsift-source-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The error_code form of remove_all reports a failure without throwing, so a leftover file
        // cannot turn a passed test into an exception.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        // The unnamed stream dies at the end of this statement, which flushes and closes the file.
        // The path can therefore be read, or given to gzip, as soon as it is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The text compressed by the gzip program, under a name that does not say so.
    std::string write_gzip(const std::string& name, const std::string& text) {
        // The uncompressed copy stays beside the result until TearDown removes the directory.
        std::string plain = write(name + ".plain", text);
        std::string path = (dir / name).string();
        // Scratch paths hold no quote characters.
        EXPECT_EQ(system(("gzip -nc '" + plain + "' > '" + path + "'").c_str()), 0);
        return path;
    }
};

// A pipe that a thread fills with `text`, reached by its /dev/fd name.
class Pipe {
  public:
    explicit Pipe(std::string text) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reader = ends[0];
        // The writing needs its own thread: a pipe holds a limited amount, so writing a long text
        // before anyone reads would block. The thread owns its copy of the text and touches no
        // member of the object.
        writer = std::thread([fd = ends[1], text = std::move(text)] {
            size_t done = 0;
            while (done < text.size()) {
                // write may take fewer bytes than offered, so the next round goes on from done.
                ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<size_t>(n);
            }
            // Closing the write end is what gives readers an end of file; without it the loop in
            // drain would wait for more.
            close(fd);
        });
    }
    ~Pipe() {
        // The thread ends only when its text is taken or a write fails. Joining first could wait
        // forever on a full pipe with no reader left.
        close(reader);
        writer.join();
    }
    std::string path() const { return "/dev/fd/" + std::to_string(reader); }

  private:
    int reader;
    std::thread writer;
};

// Everything a stream gives, and whether it ended without an error.
std::pair<std::string, bool> drain(FILE* f) {
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
    }
    // fread gives 0 at the end and on an error alike, so ferror decides which it was, and it must
    // be asked before fclose ends the stream.
    bool clean = !ferror(f);
    fclose(f);
    return {text, clean};
}

// A source that cannot be opened gives the same false as a stream that breaks midway, so callers
// expecting a failure need not care when it shows.
std::pair<std::string, bool> read_source(const std::string& path) {
    FILE* f = open_data_source(path.c_str());
    if (!f) {
        return {"", false};
    }
    return drain(f);
}

// Text larger than the head kept and the stream buffers, with lines that tell
// where they stand.
std::string long_text() {
    std::string text;
    for (int k = 0; text.size() < 300000; k++) {
        text += std::to_string(k) + "\t" + std::to_string(k * 7 % 13) + "\n";
    }
    return text;
}

TEST_F(DataSourceTest, GivesTheDataOfEverySource) {
    const std::string text = long_text();
    std::string plain = write("plain.csv", text);
    std::string packed = write_gzip("packed.csv", text);
    EXPECT_FALSE(is_gzip_file(plain.c_str()));
    // The name ends in .csv like the plain one, so only the content can tell the two apart.
    EXPECT_TRUE(is_gzip_file(packed.c_str()));
    EXPECT_EQ(read_source(plain), std::make_pair(text, true));
    EXPECT_EQ(read_source(packed), std::make_pair(text, true));
    // The raw bytes of both files go through a pipe, so the second round needs compressed data
    // recognised and unpacked where no seeking back is possible.
    for (const std::string* from : {&plain, &packed}) {
        std::ifstream in(*from, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        Pipe pipe(bytes.str());
        EXPECT_EQ(read_source(pipe.path()), std::make_pair(text, true)) << *from;
    }
    Pipe empty("");
    // No data at all is a clean end, not an error.
    EXPECT_EQ(read_source(empty.path()), std::make_pair(std::string(), true));
}

TEST_F(DataSourceTest, MissingFileAndBrokenCompressedData) {
    // errno is cleared so that the ENOENT below can only come from this open.
    errno = 0;
    EXPECT_EQ(open_data_source((dir / "absent").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open_data_source(nullptr), nullptr);

    std::string packed = write_gzip("packed", long_text());
    std::string whole = write("whole", "");
    fs::copy_file(packed, whole, fs::copy_options::overwrite_existing);
    // Half the file keeps the gzip header but loses the trailer, so the damage shows only after
    // good data has been given out.
    fs::resize_file(whole, fs::file_size(packed) / 2);
    std::pair<std::string, bool> truncated = read_source(whole);
    EXPECT_FALSE(truncated.second) << "a truncated stream must not end as if complete";

    // The two bytes that begin gzip data, followed by text that is no compressed stream, must fail
    // rather than be passed through as plain text.
    std::string text = std::string("\x1f\x8b", 2) + "not really compressed";
    EXPECT_FALSE(read_source(write("fake", text)).second);
}

TEST_F(DataSourceTest, StreamsTellTheirPositionAndCompressedFilesSeek) {
    const std::string text = long_text();
    std::string packed = write_gzip("packed", text);
    FILE* f = open_data_source(packed.c_str());
    ASSERT_NE(f, nullptr);
    char buf[10];
    ASSERT_EQ(fread(buf, 1, sizeof buf, f), sizeof buf);
    // The position counts unpacked bytes, not bytes of the compressed file.
    EXPECT_EQ(ftell(f), 10);
    ASSERT_EQ(fseek(f, 200000, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), static_cast<unsigned char>(text[200000]));
    // This seek goes backwards, from 200001 to 3, which a reader that can only unpack onwards
    // would not manage.
    ASSERT_EQ(fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), static_cast<unsigned char>(text[3]));
    fclose(f);

    Pipe pipe(text);
    f = open_data_source(pipe.path().c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fread(buf, 1, sizeof buf, f), sizeof buf);
    // A pipe has no file position of its own, so the stream must count what it has given out.
    EXPECT_EQ(ftell(f), 10);
    std::pair<std::string, bool> rest = drain(f);
    EXPECT_EQ(rest.first, text.substr(10));
}

// The head of a pipe is read ahead, and the next reader still gets everything;
// a reader after that finds the pipe read, and says so by an error.
TEST_F(DataSourceTest, HeadOfAPipeIsGivenAgain) {
    const std::string text = long_text();
    Pipe pipe(text);
    std::string head;
    ASSERT_TRUE(data_source_head(pipe.path().c_str(), 65536, head));
    EXPECT_EQ(head, text.substr(0, 65536));
    EXPECT_EQ(read_source(pipe.path()), std::make_pair(text, true));
    // The kept head serves one reader only; an empty text with a clean end here would pass for an
    // empty source.
    EXPECT_FALSE(read_source(pipe.path()).second);

    std::string plain = write("plain", text);
    ASSERT_TRUE(data_source_head(plain.c_str(), 100, head));
    EXPECT_EQ(head, text.substr(0, 100));
    Pipe short_pipe("a,b\n");
    ASSERT_TRUE(data_source_head(short_pipe.path().c_str(), 65536, head));
    // A source shorter than the length asked for gives what it has, 4 bytes here, and still counts
    // as success.
    EXPECT_EQ(head, "a,b\n");
    EXPECT_EQ(read_source(short_pipe.path()), std::make_pair(std::string("a,b\n"), true));
}

TEST_F(DataSourceTest, KeeperLetsAPipeBeReadTwice) {
    const std::string text = long_text();
    Pipe pipe(text);
    {
        DataSourceKeeper keep(pipe.path().c_str());
        EXPECT_EQ(read_source(pipe.path()), std::make_pair(text, true));
        EXPECT_EQ(read_source(pipe.path()), std::make_pair(text, true));
    }
    // Once the keeper is gone, the name is a new pipe to open.
    EXPECT_EQ(read_source(pipe.path()), std::make_pair(std::string(), true));
}

// Inference and the data sets read a pipe or compressed data as they read the
// plain file.
TEST_F(DataSourceTest, FormatAndDataSetReadEverySource) {
    const std::string text = "name\tsize\tday\nab\t1.5\t2024-01-02\ncd\t2.5\t2024-02-03\n";
    std::string plain = write("plain.tsv", text);
    std::string packed = write_gzip("packed.tsv", text);
    auto describe = [](const std::string& path) {
        DataObject* data = read_data(const_cast<char*>(path.c_str()));
        Format* format = data->format();
        std::string saved = std::to_string(data->size()) + ":";
        for (int i = 0; i < format->length(); i++) {
            saved += std::string(format->nth(i)->name ? format->nth(i)->name : "?") + "/" +
                     std::to_string(format->nth(i)->type()) + " ";
        }
        // The format is deleted separately and after the data set, so the caller owns both. The
        // description is already built as a string by then.
        delete data;
        delete format;
        return saved;
    };
    const std::string expected = describe(plain);
    // The fixed text guards against all three sources agreeing on a wrong answer. The 2 counts the
    // data lines without the header.
    EXPECT_EQ(expected, "2:name/4 size/3 day/5 ");
    EXPECT_EQ(describe(packed), expected);
    Pipe pipe(text);
    EXPECT_EQ(describe(pipe.path()), expected);
}

}  // namespace

/*
 * Checks DataFileObject, which leaves its rows in the file and converts a row when it is asked
 * for. Going forward, the set scans the file and notes where each record starts; converted rows
 * sit in eight slots used in turn, and a row that has left them is read again from its noted
 * position. The tests count conversions to tell a cached row from a re-read one, compare the noted
 * positions with those of a plain reader, compare the rows with the in-memory DataObject, and
 * stop, clear, change or replace the file midway.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data.h"
#include "datafile.h"
#include "dataset_support.h"
#include "format.h"
#include "growable.h"
#include "readtokens.h"

using namespace dataset_test;

namespace {

using Rows = std::vector<std::vector<int>>;

// F_GETFD fails on a number that is not open, so this counts the open descriptors below 1024.
// Tests compare it with an earlier count, as the process has others of its own.
int open_descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; fd++) {
        count += fcntl(fd, F_GETFD) != -1;
    }
    return count;
}

// A file of `rows` records of two columns: k and 100 + k.
std::string numbered_file(const ScratchDir& dir, int rows) {
    std::string text;
    for (int k = 0; k < rows; k++) {
        text += std::to_string(k) + "\t" + std::to_string(100 + k) + "\n";
    }
    return dir.write("numbered.tsv", text);
}

// Every row through operator[], asking 0, 1, 2, ... until null.
Rows scan_all(DataObject& ds) {
    Rows rows;
    // Each row is copied at once, because the pointer is good only until a later row takes its
    // slot. Running into the null also leaves size() exact.
    for (int k = 0; intfloat* row = ds[k]; k++) {
        rows.push_back(cells(row, ds.length()));
    }
    return rows;
}

TEST(DataFileObjectScan, SizeStaysOneAheadUntilTheEnd) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    conversions() = 0;
    DataFileObject ds(form.get(), fixture("plain3.tsv").c_str());
    EXPECT_EQ(ds.size(), 2);
    EXPECT_EQ(conversions(), 2);
    // Row 0 was converted when the file was started.
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{10, 11}));
    EXPECT_EQ(conversions(), 2);
    intfloat* one = ds[1];
    EXPECT_EQ(cells(one, 2), (std::vector<int>{20, 21}));
    EXPECT_EQ(ds.size(), 3);
    EXPECT_EQ(cells(ds[2], 2), (std::vector<int>{30, 31}));
    // The last row is in, yet a fourth is still assumed: the end is known only once a read past it
    // fails, and then size() drops to 3.
    EXPECT_EQ(ds.size(), 4);
    EXPECT_EQ(ds[3], nullptr);
    EXPECT_EQ(ds.size(), 3);
    EXPECT_EQ(conversions(), 6);
    // Located and cached: the same slot, nothing converted again.
    EXPECT_EQ(ds[1], one);
    EXPECT_EQ(conversions(), 6);
    EXPECT_EQ(ds[3], nullptr);
    EXPECT_EQ(ds[-1], nullptr);
}

TEST(DataFileObjectScan, JumpForwardConvertsOnlyTheTarget) {
    ScratchDir dir;
    std::string path = dir.write("jump.tsv", "a\tb\n1\t2\n3\t4\n5\t6\n");
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    conversions() = 0;
    DataFileObject ds(form.get(), path.c_str());
    EXPECT_EQ(ds.size(), 1);
    EXPECT_STREQ(ds.getname(1), "b");
    EXPECT_EQ(cells(ds[2], 2), (std::vector<int>{5, 6}));
    // Rows 0 and 1 were passed over without converting, which leaves the two cells of row 2.
    EXPECT_EQ(conversions(), 2);
    EXPECT_EQ(ds.size(), 4);
    // Row 0 was only located: it is read again at its position.
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(conversions(), 4);
    EXPECT_EQ(cells(ds[1], 2), (std::vector<int>{3, 4}));
    EXPECT_EQ(ds[3], nullptr);
    EXPECT_EQ(ds.size(), 3);
}

TEST(DataFileObjectScan, CacheSlotsRotate) {
    ScratchDir dir;
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    // The path is a temporary that is gone after this statement, so the re-reads below must work
    // without the caller's string.
    DataFileObject ds(form.get(), numbered_file(dir, 10).c_str());
    intfloat* first = ds[0];
    for (int k = 1; k < 8; k++) {
        ASSERT_NE(ds[k], nullptr);
    }
    EXPECT_EQ(cells(first, 2), (std::vector<int>{0, 100}));
    // The ninth row takes the first row's slot.
    EXPECT_EQ(ds[8], first);
    EXPECT_EQ(cells(first, 2), (std::vector<int>{8, 108}));

    // Row 0 left the cache: read again, into the slot of row 1.
    conversions() = 0;
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{0, 100}));
    EXPECT_EQ(conversions(), 2);
    // Rows 2 to 8 and row 0 fill the eight slots, so these reads add no conversions; row 1 is the
    // one that was pushed out.
    for (int k = 2; k <= 8; k++) {
        EXPECT_EQ(cells(ds[k], 2), (std::vector<int>{k, 100 + k}));
    }
    EXPECT_EQ(conversions(), 2);
    EXPECT_EQ(cells(ds[1], 2), (std::vector<int>{1, 101}));
    EXPECT_EQ(conversions(), 4);
}

TEST(DataFileObjectScan, FileStartsAndEnds) {
    struct Case {
        const char* file;
        // Rows found when the file was started plus the one ahead: 2 if the first record already
        // became row 0, 1 if no row is located yet, which holds even for an empty file.
        int size_after_init;
        Rows rows;
    };
    const Case cases[] = {
        {"empty.tsv", 1, {}},
        {"blanks.tsv", 1, {{1, 2}, {3, 4}, {5, 6}}},
        {"plain3.tsv", 2, {{10, 11}, {20, 21}, {30, 31}}},
        {"crlf.tsv", 1, {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
        DataFileObject ds(form.get(), fixture(c.file).c_str());
        EXPECT_EQ(ds.size(), c.size_after_init);
        EXPECT_EQ(scan_all(ds), c.rows);
        EXPECT_EQ(ds.size(), static_cast<int>(c.rows.size()));
    }
}

TEST(DataFileObjectScan, BlockedRowIsSkipped) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataFileObject ds(form.get(), fixture("plain3.tsv").c_str());
    ds.block(1);
    // Index 1 now stands for the third record and index 2 for one past the end, although the block
    // was set before the scan got there.
    EXPECT_EQ(cells(ds[1], 2), (std::vector<int>{30, 31}));
    EXPECT_EQ(ds[2], nullptr);
    EXPECT_EQ(ds.size(), 2);
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{10, 11}));
    // The position behind the blocked row does not wrap round.
    EXPECT_EQ(ds[INT_MAX], nullptr);
}

TEST(DataFileObjectScan, FormatGrownAfterAttachingStaysInsideRows) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    // With a null path the set is only attached to the format, and its row length of two is taken
    // here. The column added next must not widen the rows, or a third cell would land outside
    // them.
    DataFileObject ds(form.get(), nullptr);
    form->add(new IntColumn(nullptr));
    ASSERT_EQ(ds.read(fixture("header_abc.tsv").c_str(), 0), 1);
    EXPECT_EQ(ds.length(), 2);
    EXPECT_EQ(scan_all(ds), (Rows{{1, 2}, {4, 5}}));
}

TEST(DataFileObjectFiles, MissingFileIsReportedWhateverTheQuietSwitch) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.tsv");
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    QuietFormat quiet;
    testing::internal::CaptureStderr();
    DataFileObject ds(form.get(), missing.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open data file \"" + missing + "\"\n");
    EXPECT_EQ(ds.size(), 0);
    EXPECT_EQ(ds[0], nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ds.read(missing.c_str(), 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open data file \"" + missing + "\"\n");
    // A good file afterwards starts normally.
    EXPECT_EQ(ds.read(fixture("plain3.tsv").c_str(), 0), 2);
    EXPECT_EQ(scan_all(ds).size(), 3u);
}

TEST(DataFileObjectFiles, ReadOfASecondFileForgetsTheFirst) {
    std::unique_ptr<Format> form(int_format({"a", "b"}));
    // Taken before the set exists, so the one extra descriptor found later is the set's file,
    // which stays open for re-reads even after a full scan.
    int baseline = open_descriptors();
    DataFileObject ds(form.get(), fixture("header_ba.tsv").c_str());
    EXPECT_EQ(scan_all(ds), (Rows{{1, 2}, {3, 4}}));
    EXPECT_EQ(open_descriptors(), baseline + 1);

    // Append is ignored; the second file has no header, so no translation.
    EXPECT_EQ(ds.read(fixture("plain3.tsv").c_str(), 1), 2);
    EXPECT_EQ(open_descriptors(), baseline + 1);
    EXPECT_EQ(scan_all(ds), (Rows{{10, 11}, {20, 21}, {30, 31}}));
    EXPECT_EQ(ds.size(), 3);
}

TEST(DataFileObjectFiles, RecordThatChangedUnderneathGivesNull) {
    ScratchDir dir;
    std::string path = numbered_file(dir, 10);
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataFileObject ds(form.get(), path.c_str());
    // The scan leaves rows 2 to 9 in the cache, so asking for row 0 below must go to the file and
    // row 9 must not.
    ASSERT_EQ(scan_all(ds).size(), 10u);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(ds[0], nullptr);
    // Rows still in the cache are given.
    EXPECT_EQ(cells(ds[9], 2), (std::vector<int>{9, 109}));
    // After a failed re-read the stream still works.
    write_text(path, "7\t8\n");
    // Only the position is remembered, and row 0's is 0, so whatever record now stands there is
    // given as row 0.
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{7, 8}));
}

TEST(DataFileObjectFiles, StopAndBareClear) {
    ScratchDir dir;
    std::string path = numbered_file(dir, 10);
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataFileObject ds(form.get(), path.c_str());
    // A jump from row 0 to row 9: these two are converted, rows 1 to 8 only located. That split
    // decides which rows can still be given once the file is closed.
    ASSERT_NE(ds[9], nullptr);
    ds.read_stop();
    EXPECT_EQ(ds.size(), 10);
    EXPECT_EQ(cells(ds[9], 2), (std::vector<int>{9, 109}));
    EXPECT_EQ(cells(ds[0], 2), (std::vector<int>{0, 100}));
    // Located but never converted, and the file is closed.
    EXPECT_EQ(ds[5], nullptr);
    EXPECT_EQ(ds[10], nullptr);

    ASSERT_EQ(ds.read(path.c_str(), 0), 2);
    ASSERT_EQ(scan_all(ds).size(), 10u);
    ds.clear();
    // clear drops the cached rows but not the count, so size() alone does not tell that a row can
    // be given.
    EXPECT_EQ(ds.size(), 10);
    EXPECT_EQ(ds[9], nullptr);
    EXPECT_EQ(ds[0], nullptr);
    EXPECT_EQ(ds.read(path.c_str(), 0), 2);
    EXPECT_EQ(cells(ds[5], 2), (std::vector<int>{5, 105}));
}

TEST(DataFileObjectFiles, RowsCannotBeChanged) {
    ScratchDir dir;
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataFileObject ds(form.get(), fixture("plain3.tsv").c_str());
    ASSERT_EQ(scan_all(ds).size(), 3u);
    std::string out = dir.file("out.tsv");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ds.save(out.c_str(), 0), -1);
    EXPECT_EQ(ds.save(out.c_str(), 1), -1);
    EXPECT_EQ(ds.newentry(), nullptr);
    ds.remove(0, 2);
    // This order would put 30, 20, 10 in the first column; the scan at the end finds the file's
    // order instead, so the call had no effect.
    ds.sort([](intfloat* a, intfloat* b) { return b[0].i - a[0].i; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
    EXPECT_EQ(scan_all(ds), (Rows{{10, 11}, {20, 21}, {30, 31}}));
}

TEST(DataFileObjectFiles, DestructionClosesTheFileInEveryState) {
    ScratchDir dir;
    std::string path = numbered_file(dir, 10);
    const std::string missing = dir.file("missing.tsv");
    struct Case {
        const char* state;
        // A reference, so path and missing have to outlive the table; both are declared before it.
        const std::string& path;
        std::function<void(DataFileObject&)> drive;
    };
    const Case cases[] = {
        {"no file", missing, [](DataFileObject&) {}},
        {"scanning", path, [](DataFileObject& ds) { ds[3]; }},
        {"complete", path, [](DataFileObject& ds) { scan_all(ds); }},
        {"stopped", path, [](DataFileObject& ds) { ds.read_stop(); }},
        {"cleared", path, [](DataFileObject& ds) { ds.clear(); }},
    };
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    int baseline = open_descriptors();
    QuietFormat quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        testing::internal::CaptureStderr();
        {
            DataFileObject ds(form.get(), c.path.c_str());
            c.drive(ds);
        }
        // The capture holds a descriptor of its own until it ends, so it is ended before the
        // count.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(open_descriptors(), baseline);
    }
}

// Exposes the record positions the scan located.
class LocatingSet : public DataFileObject {
  public:
    using DataFileObject::DataFileObject;
    std::vector<long long> located() const {
        return std::vector<long long>(offsets->vect(), offsets->vect() + offsets->size());
    }
};

bool blank_record(const TokenLink* record) {
    // A blank line is a single empty token. A record of several empty fields has a next link and
    // counts as a row.
    return !record->next && record->token[0] == '\0';
}

// Record positions the plain way: a seek to the position before each record
// and the stream's position after it. The first record is a row here, as no
// file of these tests has a header line.
std::vector<long long> reference_offsets(const std::string& path) {
    std::vector<long long> offsets;
    FILE* f = fopen(path.c_str(), "r");
    TokenLink* record = readtokens(f);
    if (record && !blank_record(record)) {
        offsets.push_back(0);
    }
    freetokens(record);
    long long pos = ftell(f);
    // Traced on the lines "1 tab 2", blank, "3 tab 4": the first record is at 0 and the stream
    // then stands at 4; the blank record there moves pos to 5; the next record is noted at 5,
    // which gives 0 and 5.
    for (;;) {
        fseek(f, pos, SEEK_SET);
        record = readtokens(f);
        // At the end of the file a read may give a blank record with the end flag set. The feof
        // test stops the skipping there, and the check below takes that record as the end, not as
        // a row.
        while (record && blank_record(record) && !feof(f) && !ferror(f)) {
            freetokens(record);
            pos = ftell(f);
            record = readtokens(f);
        }
        if (!record || blank_record(record) || ferror(f)) {
            freetokens(record);
            break;
        }
        freetokens(record);
        offsets.push_back(pos);
        pos = ftell(f);
    }
    fclose(f);
    return offsets;
}

// Scans with re-reads of earlier rows between the steps, so the stream is
// moved away from the scan position and must be brought back. Stops after
// `limit` rows: a scan that loses its place could go round for ever.
Rows scan_with_rereads(DataObject& ds, int limit) {
    Rows rows;
    for (int k = 0; k < limit; k++) {
        intfloat* row = ds[k];
        if (!row) {
            break;
        }
        rows.push_back(cells(row, ds.length()));
        // k = 2, 5, 8 ask for rows 1, 2, 4, which are still cached. At k = 17 the cache holds rows
        // 10 to 17, so asking for row 8 really moves the stream. Among the texts tried, only the
        // long file gets that far.
        if (k % 3 == 2) {
            ds[k / 2];
        }
    }
    return rows;
}

TEST(DataFileObjectScan, LocatesTheRecordsWhereASeekBeforeEachFindsThem) {
    ScratchDir dir;
    std::string long_file;
    // Row 11, for example, is 11, a tab and 1111, followed by a blank line. Rows divisible by 5
    // end in CR LF instead, and the whole text comes to some 26 KB.
    for (int k = 0; k < 3000; k++) {
        long_file += std::to_string(k) + "\t" + std::string(k % 7, '1');
        long_file += k % 5 == 0 ? "\r\n" : k % 11 == 0 ? "\n\n" : "\n";
    }
    struct Case {
        const char* what;
        std::string text;
        char quote;
    };
    const Case cases[] = {
        {"CR LF and lone CR", "1\t2\r3\t4\r\n5\t6\r\n\r\n7\t8\n", 0},
        {"NUL bytes", std::string("1\t2\n\0\0003\t4\n5\0\t6\n\0", 13), 0},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1\t2\n3\t4\n",
         0},
        {"blank lines", "\n\n1\t2\n\n\n3\t4\n\n", 0},
        {"no line end at the end", "1\t2\n3\t4", 0},
        {"quoted line breaks", "\"1\"\t2\n\"3\n\"\t4\n5\t\"6\r\n7\"\n8\t9\n", '"'},
        {"longer than the stream buffer", long_file, 0},
    };
    QuietFormat quiet;
    // The quote delimiter is a global setting, so it is kept here and put back at the end. The
    // loop uses no ASSERT, whose early return would skip that.
    char saved_quote = get_readtoken_quote_delim();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_readtoken_quote_delim(c.quote);
        std::string path = dir.write("located.tsv", c.text);
        std::vector<long long> expected = reference_offsets(path);
        std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
        LocatingSet in_order(form.get(), path.c_str());
        Rows rows = scan_all(in_order);
        EXPECT_EQ(in_order.located(), expected);
        LocatingSet reread(form.get(), path.c_str());
        EXPECT_EQ(scan_with_rereads(reread, static_cast<int>(expected.size()) + 1), rows);
        EXPECT_EQ(reread.located(), expected);
        DataObject memory(form.get(), path.c_str());
        EXPECT_EQ(static_cast<int>(rows.size()), memory.size());
    }
    set_readtoken_quote_delim(saved_quote);
}

// Builds the format a data set reads its file under.
using FormatMaker = std::function<Format*(const std::string& path)>;

Format* unnamed_ints(const std::string&) {
    return int_format({nullptr, nullptr, nullptr});
}
Format* named_ints(const std::string&) {
    return int_format({"c", "a", "b"});
}
Format* inferred(const std::string& path) {
    Format* form = new Format();
    form->construct(path.c_str());
    return form;
}

// Cell by cell, in order and then backwards (re-reading rows that left the cache).
void expect_same_rows(DataObject& memory, DataFileObject& file) {
    // The scan comes first because file.size() is exact only after it has met the end.
    Rows scanned = scan_all(file);
    ASSERT_EQ(file.size(), memory.size());
    // ASSERT leaves only this function; here it keeps scanned[k] below within range.
    ASSERT_EQ(static_cast<int>(scanned.size()), memory.size());
    // With 25 rows the cache holds 17 to 24 after the scan; from row 16 down each one is read
    // again from the file.
    for (int k = memory.size() - 1; k >= 0; k--) {
        SCOPED_TRACE(k);
        std::vector<int> expected = cells(memory[k], memory.length());
        EXPECT_EQ(scanned[k], expected);
        EXPECT_EQ(cells(file[k], file.length()), expected);
    }
    EXPECT_EQ(file[memory.size()], nullptr);
}

TEST(DataFileObjectCompare, SameRowsAsTheInMemorySet) {
    ScratchDir dir;
    std::string many;
    for (int k = 0; k < 25; k++) {
        // Row 3 is 3, 1, 9, as 21 % 5 is 1. A blank line follows rows 0, 4, 8 and so on, so row
        // numbers and line numbers drift apart.
        many += std::to_string(k) + "\t" + std::to_string(k * 7 % 5) + "\t9\n";
        if (k % 4 == 0) {
            many += "\n";
        }
    }
    struct Case {
        const char* what;
        std::string path;
        FormatMaker make;
        int rows;
    };
    const Case cases[] = {
        {"plain records", fixture("plain3.tsv"), unnamed_ints, 3},
        {"blank lines", fixture("blanks.tsv"), unnamed_ints, 3},
        {"header names the columns", fixture("header_abc.tsv"), unnamed_ints, 2},
        {"header translated", fixture("header_abc.tsv"), named_ints, 2},
        {"no header under named columns", fixture("plain3.tsv"), named_ints, 3},
        {"CR LF", fixture("crlf.tsv"), unnamed_ints, 2},
        {"ragged records", fixture("ragged.tsv"), unnamed_ints, 3},
        {"empty file", fixture("empty.tsv"), unnamed_ints, 0},
        {"byte-order mark and header",
         dir.write("bom.tsv",
                   "\xEF\xBB\xBF"
                   "c\ta\n1\t2\n3\t4\n"),
         named_ints, 2},
        {"more rows than the cache", dir.write("many.tsv", many), unnamed_ints, 25},
        {"inferred kinds", fixture("mixed.tsv"), inferred, 4},
    };
    QuietFormat quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each set gets a format of its own, so nothing a read leaves in one can reach the other.
        // Both are declared before the sets and so outlive them.
        std::unique_ptr<Format> memory_form(c.make(c.path));
        std::unique_ptr<Format> file_form(c.make(c.path));
        DataObject memory(memory_form.get(), c.path.c_str());
        DataFileObject file(file_form.get(), c.path.c_str());
        ASSERT_EQ(memory.size(), c.rows);
        ASSERT_EQ(file.length(), memory.length());
        expect_same_rows(memory, file);
        EXPECT_EQ(file.hasnames(), memory.hasnames());
        for (int k = 0; k < memory.length(); k++) {
            // EXPECT_STREQ takes two null pointers as equal, which covers columns without names.
            EXPECT_STREQ(file.getname(k), memory.getname(k));
        }
    }
}

}  // namespace

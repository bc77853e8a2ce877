/*
 * Tests DataObject, a table of rows laid out by a Format, by loading small files or hand-made rows
 * and comparing cells, return codes, saved text and stderr. Input passes through a Format of
 * IntColumn objects, is inspected through operator[], and in several tests is written back with
 * save() and compared byte for byte. Tests that hide, remove or sort rows build them in memory
 * with single_column() instead. Some tests change process-wide state, namely the format side's
 * quiet flag, the field separator, stderr capture or the file size limit, and put it back before
 * they end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "data.h"
#include "dataset_support.h"
#include "format.h"

using namespace dataset_test;

namespace {

using Rows = std::vector<std::vector<int>>;

// Every visible row of the data set, through operator[].
Rows visible_rows(DataObject& ds) {
    // Goes by size(), which leaves out a blocked row, so the result can have one row fewer than
    // the data set stores. A null row would show up as an empty inner vector, because cells()
    // stops on null.
    Rows rows;
    for (int k = 0; k < ds.size(); k++) {
        rows.push_back(cells(ds[k], ds.length()));
    }
    return rows;
}

// A data set of one integer column whose rows hold the given values.
std::unique_ptr<DataObject> single_column(const std::vector<int>& values) {
    auto ds = std::make_unique<DataObject>();
    // The 1 hands the format over to the data set, as nothing here keeps the pointer. Tests that
    // pass 0 hold the format in a unique_ptr of their own, and passing 1 there would free it
    // twice.
    ds->setformat(int_format({nullptr}), 1);
    for (int v : values) {
        ds->newentry()[0] = intfloat(v);
    }
    return ds;
}

std::vector<int> first_cells(DataObject& ds) {
    // Reads cell 0 without a null check, so it relies on operator[] giving a row for each index
    // below size() and on the format having at least one column.
    std::vector<int> out;
    for (int k = 0; k < ds.size(); k++) {
        out.push_back(ds[k][0].i);
    }
    return out;
}

TEST(DataObjectRead, HeaderNamesUnnamedColumns) {
    // Declared before the data set so that it is destroyed after it; the data set uses this format
    // but does not own it.
    std::unique_ptr<Format> form(int_format({nullptr, nullptr, nullptr}));
    DataObject ds(form.get(), fixture("header_abc.tsv").c_str());
    EXPECT_EQ(ds.size(), 2);
    EXPECT_EQ(ds.length(), 3);
    EXPECT_EQ(visible_rows(ds), (Rows{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(ds.hasnames(), 1);
    EXPECT_STREQ(ds.getname(0), "a");
    EXPECT_STREQ(ds.getname(2), "c");
    // An index outside the columns, on either side, gives null rather than a neighbouring name.
    EXPECT_EQ(ds.getname(3), nullptr);
    EXPECT_EQ(ds.getname(-1), nullptr);
    EXPECT_EQ(ds.findname("b"), 1);
    EXPECT_EQ(ds.findname("B"), -1);
    EXPECT_EQ(ds.format(), form.get());

    ScratchDir dir;
    // The names taken from the header come back as the first line, so the saved text is itself a
    // file with a header.
    ASSERT_EQ(ds.save(dir.file("out.tsv").c_str(), 0), 0);
    EXPECT_EQ(read_text(dir.file("out.tsv")), "a\tb\tc\n1\t2\t3\n4\t5\t6\n");
}

TEST(DataObjectRead, HeaderTranslatesToNamedColumns) {
    struct Case {
        const char* file;
        std::vector<const char*> names;
        Rows rows;
    };
    // Cells follow the order of the format, not of the file. Under the header a b c, the record 1
    // 2 3 read with columns c, a, z becomes {3, 1, -1}: c takes the third field, a the first, and
    // z, having no field, the missing value.
    const Case cases[] = {
        // c and a swap places; z is not in the header; b names no column.
        {"header_abc.tsv", {"c", "a", "z"}, {{3, 1, -1}, {6, 4, -1}}},
        {"header_ba.tsv", {"a", "b"}, {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Format> form(int_format(c.names));
        DataObject ds(form.get(), fixture(c.file).c_str());
        EXPECT_EQ(visible_rows(ds), c.rows);
        // The header does not rename the format's columns.
        EXPECT_STREQ(ds.getname(0), c.names[0]);
    }
}

TEST(DataObjectRead, BlankLinesAndHeaderPlacement) {
    // Must come before the table below, whose initialiser already writes late.tsv into this
    // directory.
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string path;
        int result;
        Rows rows;
        int hasnames;
    };
    // In late.tsv the blank line yields no row, yet it uses up the place where a header is
    // accepted. The line with q and r is then read as data, and IntColumn turns both words into
    // -1, which gives two rows and no names.
    const Case cases[] = {
        {"blank lines anywhere, last line without LF",
         fixture("blanks.tsv"),
         3,
         {{1, 2}, {3, 4}, {5, 6}},
         0},
        {"empty file", fixture("empty.tsv"), 0, {}, 0},
        {"header behind a blank first line is data",
         dir.write("late.tsv", "\nq\tr\n7\t8\n"),
         2,
         {{-1, -1}, {7, 8}},
         0},
        {"CR LF line ends", fixture("crlf.tsv"), 2, {{1, 2}, {3, 4}}, 1},
    };
    QuietFormat quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
        DataObject ds;
        ds.setformat(form.get(), 0);
        EXPECT_EQ(ds.read(c.path.c_str(), 0), c.result);
        EXPECT_EQ(visible_rows(ds), c.rows);
        EXPECT_EQ(ds.hasnames(), c.hasnames);
    }
}

TEST(DataObjectRead, RaggedRecordsAreKeptWithWarnings) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr, nullptr}));
    // Sets the flag to 0 explicitly, so the warnings expected below do not depend on its earlier
    // value.
    QuietFormat loud(0);
    // Capturing has to start before the data set is built, since the constructor does the reading
    // and so prints the warnings.
    testing::internal::CaptureStderr();
    DataObject ds(form.get(), fixture("ragged.tsv").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // Cells a short record does not reach are missing, never left unset.
    EXPECT_EQ(visible_rows(ds), (Rows{{1, 2, 3}, {4, -1, -1}, {5, 6, 7}}));
    EXPECT_EQ(err, "Too few values in input\nToo many values in input\n");
}

TEST(DataObjectRead, FormatGrownAfterAttachingStaysInsideRows) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataObject ds;
    ds.setformat(form.get(), 0);
    // The row length was fixed at 2 by setformat(), so the format now has one column more than a
    // row has cells. Reading must drop the third field of each record; storing it would write past
    // the end of the row.
    form->add(new IntColumn(nullptr));
    ASSERT_EQ(ds.read(fixture("header_abc.tsv").c_str(), 0), 2);
    EXPECT_EQ(ds.length(), 2);
    EXPECT_EQ(visible_rows(ds), (Rows{{1, 2}, {4, 5}}));
    // The data set holds two cells a row: the added column is written as missing.
    ScratchDir dir;
    ASSERT_EQ(ds.save(dir.file("out.tsv").c_str(), 0), 0);
    // The added column still takes its name c from the header, although its cells are not stored.
    EXPECT_EQ(read_text(dir.file("out.tsv")), "a\tb\tc\n1\t2\t?\n4\t5\t?\n");
}

TEST(DataObjectSave, FormatGrownAfterReadingIsNotReadBeyondRows) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataObject ds(form.get(), fixture("plain3.tsv").c_str());
    ASSERT_EQ(ds.size(), 3);
    for (int k = 0; k < 3; k++) {
        // Three added columns make five in the format against two cells in a row, so save() has to
        // fill three places with the missing mark instead of reading on behind the row.
        form->add(new IntColumn(nullptr));
    }
    ScratchDir dir;
    ASSERT_EQ(ds.save(dir.file("out.tsv").c_str(), 0), 0);
    EXPECT_EQ(read_text(dir.file("out.tsv")),
              "10\t11\t?\t?\t?\n20\t21\t?\t?\t?\n30\t31\t?\t?\t?\n");
}

TEST(DataObjectRead, AppendKeepsRowsAndZeroDiscardsThem) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataObject ds(form.get(), fixture("plain3.tsv").c_str());
    ASSERT_EQ(ds.size(), 3);
    // The result is the number of rows now held, 3 old and 3 new, not the number just read.
    EXPECT_EQ(ds.read(fixture("blanks.tsv").c_str(), 1), 6);
    EXPECT_EQ(visible_rows(ds), (Rows{{10, 11}, {20, 21}, {30, 31}, {1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(ds.read(fixture("blanks.tsv").c_str(), 0), 3);
    EXPECT_EQ(visible_rows(ds), (Rows{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(DataObjectRead, FailuresKeepRowsAndAlwaysReport) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataObject ds(form.get(), fixture("plain3.tsv").c_str());
    ScratchDir dir;
    const std::string missing = dir.file("missing.tsv");
    QuietFormat quiet;
    // With append 0 the old rows would be discarded by a successful read. They must survive here
    // too, so a read may not drop them before it knows that the file can be opened.
    for (int append : {0, 1}) {
        SCOPED_TRACE(append);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ds.read(missing.c_str(), append), -1);
        // The message is expected although the quiet flag is set: that flag covers warnings about
        // content, not failures.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to read data file \"" + missing + "\"\n");
        EXPECT_EQ(ds.size(), 3);
    }
    // A directory opens but cannot be read: a failure, and nothing of it is kept.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ds.read(dir.path().c_str(), 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read data file \"" + dir.path() + "\"\n");
    EXPECT_EQ(visible_rows(ds), (Rows{{10, 11}, {20, 21}, {30, 31}}));
}

TEST(DataObjectRead, WithoutUsableFormatNothingIsRead) {
    DataObject none;
    testing::internal::CaptureStderr();
    EXPECT_EQ(none.read(fixture("plain3.tsv").c_str(), 0), -1);
    // Ends the capture and drops the text; just the return value and the row count matter here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(none.size(), 0);

    // A format without columns can't be attached, which shows as length -1, the same value as for
    // a data set that has no format.
    Format unset;
    testing::internal::CaptureStderr();
    DataObject ds(&unset, fixture("plain3.tsv").c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ds.length(), -1);
    EXPECT_EQ(ds.size(), 0);
}

TEST(DataObjectRead, FromOpenStreamLeavesItOpen) {
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    FILE* f = fopen(fixture("plain3.tsv").c_str(), "r");
    ASSERT_NE(f, nullptr);
    DataObject ds(form.get(), f);
    EXPECT_EQ(ds.size(), 3);
    // Seeking and reading would fail on a closed stream. The first character is the 1 of the value
    // 10.
    EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), '1');
    fclose(f);
}

TEST(DataObjectRead, FormatFileConstructor) {
    ScratchDir dir;
    // The format lists w before h while the data file has h first, so the header has to swap the
    // fields: 60 lands in cell 0 and 1.5 in cell 1. These are real continuous columns, whose
    // values are in the f member and not in i.
    std::string formfile = dir.write("w.form", "\"w\"\tcont:\t0\t100\n\"h\"\tcont:\t0\t3\n");
    std::string datafile = dir.write("w.tsv", "h\tw\n1.5\t60\n");
    DataObject ds(formfile.c_str(), datafile.c_str());
    ASSERT_EQ(ds.length(), 2);
    ASSERT_EQ(ds.size(), 1);
    EXPECT_FLOAT_EQ(ds[0][0].f, 60.0f);
    EXPECT_FLOAT_EQ(ds[0][1].f, 1.5f);
    EXPECT_EQ(ds.findname("h"), 1);

    const std::string missing = dir.file("missing.form");
    QuietFormat quiet;
    testing::internal::CaptureStderr();
    // The data file exists, so the single expected message shows that a failed format stops the
    // work before any data is read.
    DataObject none(missing.c_str(), datafile.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read format file \"" + missing + "\"\n");
    EXPECT_EQ(none.length(), -1);
    EXPECT_EQ(none.size(), 0);

    // A directory opens but gives a read error: no format, no data.
    const std::string directory = dir.file("sub.form");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    DataObject unreadable(directory.c_str(), datafile.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read format file \"" + directory + "\"\n");
    EXPECT_EQ(unreadable.length(), -1);
    EXPECT_EQ(unreadable.size(), 0);
}

TEST(DataObjectRows, BlockHidesOneRow) {
    auto ds = single_column({0, 1, 2, 3, 4});
    // Index 2 now yields the row with value 3, as the rows behind the hidden one move up by one.
    ds->block(2);
    EXPECT_EQ(ds->size(), 4);
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ((*ds)[4], nullptr);
    EXPECT_EQ((*ds)[-1], nullptr);
    // The argument is a stored position, not a visible index: 4 is accepted although the visible
    // indexes end at 3. It also replaces the earlier block, so the row with value 2 is back.
    ds->block(4);
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{0, 1, 2, 3}));
    // A position of -1 hides nothing.
    ds->block(-1);
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ((*ds)[5], nullptr);
}

TEST(DataObjectRows, RemoveRanges) {
    struct Case {
        int start;
        int count;
        std::vector<int> left;
    };
    // A count that runs past the end is cut there, so {3, 10} removes two rows. A start outside
    // the rows removes nothing; {-1, 2} is not shortened to take row 0.
    const Case cases[] = {
        {1, 2, {0, 3, 4}},       {3, 10, {0, 1, 2}},      {4, 1, {0, 1, 2, 3}},     {0, 5, {}},
        {0, 0, {0, 1, 2, 3, 4}}, {5, 1, {0, 1, 2, 3, 4}}, {-1, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        auto ds = single_column({0, 1, 2, 3, 4});
        ds->remove(c.start, c.count);
        EXPECT_EQ(first_cells(*ds), c.left);
        // Clearing afterwards frees exactly the rows left (checked by the sanitizers).
        ds->clear();
        EXPECT_EQ(ds->size(), 0);
        EXPECT_EQ((*ds)[0], nullptr);
    }
}

TEST(DataObjectRows, RemoveIgnoresTheBlockedRow) {
    auto ds = single_column({0, 1, 2, 3, 4});
    ds->block(0);
    // Positions count the hidden row, so this removes value 0, the blocked one itself. The block
    // stays at position 0 and now hides value 1, which leaves 2, 3 and 4 visible.
    ds->remove(0, 1);
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{2, 3, 4}));
}

int by_first_cell(intfloat* a, intfloat* b) {
    // The difference serves as the sort order, which holds while it fits in an int, as it does for
    // these small values.
    return a[0].i - b[0].i;
}

TEST(DataObjectRows, SortTakesTheBlockedRowAlong) {
    auto ds = single_column({3, 1, 4, 0, 2});
    // Taken before block(0), since afterwards index 0 would yield the row with value 1.
    intfloat* three = (*ds)[0];
    ds->block(0);
    ds->sort(by_first_cell);
    // The blocked position now hides whatever row stands there.
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{1, 2, 3, 4}));
    ds->block(-1);
    EXPECT_EQ(first_cells(*ds), (std::vector<int>{0, 1, 2, 3, 4}));
    // Sorting moves row pointers; a row keeps its address.
    EXPECT_EQ((*ds)[3], three);
}

TEST(DataObjectNames, LookupsAndSetformat) {
    Format* named = int_format({"x", nullptr, "x", "y"});
    DataObject ds;
    // The data set takes ownership here, so the test must not delete the raw pointer.
    ds.setformat(named, 1);
    // Two columns are called x; the search gives the first.
    EXPECT_EQ(ds.findname("x"), 0);
    EXPECT_EQ(ds.findname("y"), 3);
    EXPECT_EQ(ds.findname("z"), -1);
    EXPECT_EQ(ds.getname(1), nullptr);
    EXPECT_EQ(ds.hasnames(), 1);

    std::unique_ptr<Format> other(int_format({"q"}));
    // A second format is refused and the first stays attached. The refused one is still owned by
    // its unique_ptr.
    ds.setformat(other.get(), 0);
    EXPECT_EQ(ds.format(), named);
    EXPECT_EQ(ds.length(), 4);

    std::unique_ptr<Format> nameless(int_format({nullptr, nullptr}));
    DataObject plain;
    plain.setformat(nameless.get(), 0);
    EXPECT_EQ(plain.hasnames(), 0);
    EXPECT_EQ(plain.findname(""), -1);
}

TEST(DataObjectSave, RoundTrip) {
    ScratchDir dir;
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    DataObject ds(form.get(), fixture("blanks.tsv").c_str());
    ds.block(1);
    ds.newentry();
    // With position 1 blocked, size() is 3 for four stored rows, so the last visible index, 2,
    // reaches the new row at position 3.
    ds[ds.size() - 1][0] = intfloat(-1);
    ds[ds.size() - 1][1] = intfloat(9);
    std::string out = dir.file("out.tsv");
    ASSERT_EQ(ds.save(out.c_str(), 0), 0);
    // No names: no header line; the blocked row is written too.
    EXPECT_EQ(read_text(out), "1\t2\n3\t4\n5\t6\n?\t9\n");

    DataObject back(form.get(), out.c_str());
    // The missing cell survives the trip: -1 is written as a question mark, which IntColumn reads
    // as no number and turns into -1 again.
    EXPECT_EQ(visible_rows(back), (Rows{{1, 2}, {3, 4}, {5, 6}, {-1, 9}}));
}

TEST(DataObjectSave, NamesWithSeparatorsStayOneField) {
    ScratchDir dir;
    std::string in = dir.write("in.csv", "a\tx,b\n1,2\n");
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    char separator = get_readtoken_separator_char();
    // The separator is shared by the whole process. It is put back straight after the read, before
    // the first ASSERT, which could leave the test early and pass the comma on to later tests.
    set_readtoken_separator_char(',');
    DataObject ds(form.get(), in.c_str());
    set_readtoken_separator_char(separator);
    ASSERT_STREQ(ds.getname(0), "a\tx");
    std::string out = dir.file("out.tsv");
    ASSERT_EQ(ds.save(out.c_str(), 0), 0);
    // The tab inside the first name is written as a space; left as it was, it would split the
    // header into three fields over two columns.
    EXPECT_EQ(read_text(out), "a x\tb\n1\t2\n");
}

// A data set whose own writer and reader are replaced, to see which one runs.
class ReplacedPieces : public DataObject {
  public:
    int reads = 0;
    using DataObject::DataObject;

  protected:
    int internal_save(FILE* f) override {
        // Leaves some output behind before reporting failure, so that a save() writing directly
        // into the target file would be noticed. A result of 0 means failure here, unlike for
        // save(), where 0 is success.
        fputs("partial\n", f);
        return 0;
    }
    int internal_read(FILE* f) override {
        reads++;
        return DataObject::internal_read(f);
    }
};

TEST(DataObjectSave, FailedWriterKeepsTheOldFile) {
    ScratchDir dir;
    std::string out = dir.write("out.tsv", "old\n");
    std::unique_ptr<Format> form(int_format({nullptr, nullptr}));
    ReplacedPieces ds;
    // The format is attached and the file read after construction on purpose: during the base
    // constructor a virtual call would still run DataObject::internal_read, and reads would not
    // count it.
    ds.setformat(form.get(), 0);
    EXPECT_EQ(ds.read(fixture("plain3.tsv").c_str(), 0), 3);
    EXPECT_EQ(ds.reads, 1);

    QuietFormat quiet;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ds.save(out.c_str(), 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to save data to file \"" + out + "\"\n");
    EXPECT_EQ(read_text(out), "old\n");
    // The flag bypasses the replaced writer.
    EXPECT_EQ(ds.save(out.c_str(), 1), 0);
    EXPECT_EQ(read_text(out), "10\t11\n20\t21\n30\t31\n");
}

TEST(DataObjectSave, WriteErrorKeepsTheOldFile) {
    ScratchDir dir;
    std::string out = dir.write("out.tsv", "old\n");
    auto ds = single_column({});
    // The values 0 to 4999, one to a line, take 23890 bytes, well above the limit of 4096 set
    // below.
    for (int k = 0; k < 5000; k++) {
        ds->newentry()[0] = intfloat(k);
    }
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Room for the captured message, not for the rows.
    struct rlimit small = saved;
    // Lowers the soft limit alone; with the hard limit untouched, the old value can be set again.
    small.rlim_cur = 4096;
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that save() can report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = ds->save(out.c_str(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // The limit and the handler hold for the whole process, so both are restored before the
    // checks, whose own output could otherwise hit the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, "Failed to save data to file \"" + out + "\"\n");
    EXPECT_EQ(read_text(out), "old\n");
}

TEST(DataObjectSave, UncreatablePathsAndMissingFormat) {
    ScratchDir dir;
    auto ds = single_column({1});
    const std::string nowhere = dir.file("no/such/dir.tsv");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ds->save(nowhere.c_str(), 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to save data to file \"" + nowhere + "\"\n");

    DataObject none;
    std::string out = dir.file("none.tsv");
    testing::internal::CaptureStderr();
    EXPECT_EQ(none.save(out.c_str(), 0), -1);
    testing::internal::GetCapturedStderr();
    struct stat st;
    // Without a format, save() must fail before it creates the target, so stat() finds nothing
    // there.
    EXPECT_NE(stat(out.c_str(), &st), 0);
}

}  // namespace

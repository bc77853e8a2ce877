/*
 * Checks write_field, then Format as a list of columns split into sections and as a format file,
 * then as the converter between text records and rows of intfloat cells. Text goes in through a
 * Record's tokens and comes back through save_output; a cell whose bits are -1 is missing and
 * prints as a question mark. Every test but the first runs on QuietOff, because the quiet flag and
 * the token reader's settings are global and would otherwise pass from test to test.
 */
#include "format_support.h"

#include <thread>

using namespace formattest;

// ---- write_field ----

// Against writing byte by byte: TAB, CR and LF become spaces, every other
// byte (high bytes included) is written as it is, runs of any length.
TEST(WriteField, WritesTheTextWithBlanksForLineBreaksAndTabs) {
    // The fixed seed makes each run draw the same texts, so the k printed on failure can be
    // reached again.
    std::mt19937 rng(3);
    const char bytes[] = "ab \t\r\n\x7f\x80\xff\"%";
    for (int k = 0; k < 2000; k++) {
        std::string text;
        for (int n = static_cast<int>(rng() % (k % 10 == 0 ? 5000 : 30)); n > 0; n--) {
            // The terminating NUL is not drawn: write_field takes a C string, which would end
            // there.
            text += bytes[rng() % (sizeof bytes - 1)];
        }
        std::string want = text;
        std::replace_if(
            want.begin(), want.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
            ' ');
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        write_field(f, text.c_str());
        // Nothing is written after the text, so the position is its length. C also requires the
        // rewind between writing and reading one stream.
        std::string got(static_cast<size_t>(ftell(f)), '\0');
        rewind(f);
        got.resize(fread(&got[0], 1, got.size(), f));
        fclose(f);
        ASSERT_EQ(got, want) << k;
    }
}

// ---- the list, its sections and format files ----

TEST_F(QuietOff, NewFormatIsUnsetAndEmpty) {
    Format form;
    // Length -1 means never filled, as opposed to 0 for a list filled from empty input.
    EXPECT_EQ(form.length(), -1);
    EXPECT_EQ(form.numsections(), 0);
    EXPECT_EQ(form.getsection(0), -1);
    EXPECT_EQ(form.nth(0), nullptr);
    EXPECT_EQ(form.nth(-1), nullptr);
    EXPECT_EQ(form.findcolumn("a"), nullptr);
    EXPECT_EQ(form.findcolumnnr("a"), -1);
}

TEST_F(QuietOff, NewSectionRecordsOnlyNewEnds) {
    // A section is stored as the position after its last column. A call with no columns yet, or
    // with none added since the last end, records nothing: 2 columns and two calls, then 1 column
    // and a call, give 2 and 3.
    Format form;
    form.newsection();
    EXPECT_EQ(form.numsections(), 0);
    form.add(format_create('c'));
    form.add(format_create('s'));
    EXPECT_EQ(form.length(), 2);
    form.newsection();
    form.newsection();
    EXPECT_EQ(sections_of(form), (std::vector<int>{2}));
    form.add(format_create('b'));
    form.newsection();
    EXPECT_EQ(sections_of(form), (std::vector<int>{2, 3}));
    EXPECT_EQ(form.getsection(2), -1);
    EXPECT_EQ(form.getsection(-1), -1);
}

TEST_F(QuietOff, SimpleConstructMakesOneColumnPerLetter) {
    Format form;
    // D, t and T all answer type 5. The letter x names no kind, yet does not fail the call: it
    // makes a column of type 0, which save writes as unknown.
    EXPECT_EQ(form.simple_construct("bdcsDtT-x"), 1);
    EXPECT_EQ(form.length(), 9);
    EXPECT_EQ(types_of(form), (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 99, 0}));
    EXPECT_EQ(form.nth(8)->next, nullptr);
    EXPECT_EQ(form.nth(9), nullptr);

    Format empty;
    EXPECT_EQ(empty.simple_construct(""), 1);
    EXPECT_EQ(empty.length(), 0);

    Format none;
    // A null string leaves the list unset and not empty, hence the length -1 below.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(none.simple_construct(nullptr), 0); }),
              "No format string provided.\n");
    EXPECT_EQ(none.length(), -1);
    global_format_quiet = 1;
    EXPECT_EQ(stderr_of([&] { none.simple_construct(nullptr); }), "");
}

TEST_F(QuietOff, FindColumnGivesTheFirstOfThatName) {
    Format form;
    form.simple_construct("ccc");
    form.nth(1)->setname("b");
    form.nth(2)->setname("b");
    EXPECT_EQ(form.findcolumnnr("b"), 1);
    EXPECT_EQ(form.findcolumn("b"), form.nth(1));
    EXPECT_EQ(form.findcolumnnr("c"), -1);
    // Column 0 was given no name, and a null name must not match it.
    EXPECT_EQ(form.findcolumnnr(nullptr), -1);
}

TEST_F(QuietOff, ReadRecordsSectionsAndSaveRestoresThem) {
    struct Case {
        const char* what;
        std::string file;
        int length;
        std::vector<int> sections;
        std::string saved;
    };
    // However many empty lines stand between two columns, they end one section, and saving writes
    // a single one; those before the first column or after the last are dropped. A line starting
    // with a TAB counts as empty, whatever follows.
    const std::vector<Case> cases = {
        {"one run", "ignored:\nignored:\nignored:\n", 3, {3}, "ignored:\nignored:\nignored:\n"},
        {"two runs, two empty lines",
         "\"P\"\tignored:\n\"Q\"\tignored:\n\n\n\"R\"\tignored:\n",
         3,
         {2, 3},
         "\"P\"\tignored:\n\"Q\"\tignored:\n\n\"R\"\tignored:\n"},
        {"empty lines around", "\n\nignored:\n\n\n", 1, {1}, "ignored:\n"},
        {"line starting with a TAB",
         "ignored:\n\tignored:\textra\nignored:\n",
         2,
         {1, 2},
         "ignored:\n\nignored:\n"},
        {"CR LF and no last LF",
         "ignored:\r\n\r\n\"x\"\tignored:",
         2,
         {1, 2},
         "ignored:\n\n\"x\"\tignored:\n"},
        {"empty file", "", 0, {}, ""},
        {"only empty lines", "\n\n", 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_text(dir.file("in.form"), c.file);
        Format form;
        EXPECT_EQ(form.read(dir.file("in.form").c_str()), 1);
        EXPECT_EQ(form.length(), c.length);
        EXPECT_EQ(sections_of(form), c.sections);
        EXPECT_EQ(saved_text(form, dir), c.saved);
    }
}

TEST_F(QuietOff, ReadMakesKindsByKeywordAndNamesThem) {
    ScratchDir dir;
    write_text(
        dir.file("in.form"),
        "\"Age\"\tcont:\nbinary:\n\"n\"\tdiscr:\nsymbol:\tlow\thigh\ndate:\n\"x\"\tignored:\n");
    Format form;
    ASSERT_EQ(form.read(dir.file("in.form").c_str()), 1);
    EXPECT_EQ(types_of(form), (std::vector<int>{3, 1, 2, 4, 5, 99}));
    EXPECT_EQ(names_of(form),
              (std::vector<std::string>{"Age", "<none>", "n", "<none>", "<none>", "x"}));
    EXPECT_EQ(form.nth(3)->getnum(), 2);
}

TEST_F(QuietOff, ReadUsesTabsWithoutQuotingAndRestoresSettings) {
    ScratchDir dir;
    write_text(dir.file("in.form"), "\"a,b 'c'\"\tignored:\n");
    // Both characters occur in the name, so a read that used the caller's settings would cut it
    // up. The read has to switch to TAB without quoting and put these two back.
    set_readtoken_separator_char(',');
    set_readtoken_quote_delim('\'');
    Format form;
    ASSERT_EQ(form.read(dir.file("in.form").c_str()), 1);
    ASSERT_EQ(form.length(), 1);
    EXPECT_STREQ(form.nth(0)->name, "a,b 'c'");
    EXPECT_EQ(get_readtoken_separator_char(), ',');
    EXPECT_EQ(get_readtoken_quote_delim(), '\'');
}

TEST_F(QuietOff, ReadReplacesTheListAndFailsWithoutChange) {
    ScratchDir dir;
    write_text(dir.file("two.form"), "ignored:\n\nignored:\n");
    write_text(dir.file("one.form"), "cont:\n");
    Format form;
    form.simple_construct("ccc");
    ASSERT_EQ(form.read(dir.file("two.form").c_str()), 1);
    EXPECT_EQ(form.length(), 2);
    EXPECT_EQ(sections_of(form), (std::vector<int>{1, 2}));
    // The section ends are replaced too: the old end 2 must not outlive the second column.
    ASSERT_EQ(form.read(dir.file("one.form").c_str()), 1);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
    EXPECT_EQ(sections_of(form), (std::vector<int>{1}));

    set_readtoken_separator_char(',');
    EXPECT_EQ(form.read(dir.file("missing.form").c_str()), 0);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
    EXPECT_EQ(get_readtoken_separator_char(), ',');

    Format fresh;
    EXPECT_EQ(fresh.read(dir.file("missing.form").c_str()), 0);
    EXPECT_EQ(fresh.length(), -1);

    // A character device never ends; it is not read at all.
    EXPECT_EQ(form.read("/dev/zero"), 0);
    EXPECT_EQ(types_of(form), (std::vector<int>{3}));
}

// A directory opens on Linux, but its first read fails: that is not a format
// file read, so a caller must not save over it.
TEST_F(QuietOff, ReadErrorIsNotASuccess) {
    ScratchDir dir;
    fs::create_directory(dir.file("sub.form"));
    set_readtoken_separator_char(',');
    set_readtoken_quote_delim('"');
    Format form;
    // A file that cannot be opened gives 0, a failed read -1 and success 1. As -1 is true in a
    // condition, a caller has to compare with 1.
    EXPECT_EQ(form.read(dir.file("sub.form").c_str()), -1);
    EXPECT_EQ(get_readtoken_separator_char(), ',');
    EXPECT_EQ(get_readtoken_quote_delim(), '"');
}

TEST_F(QuietOff, SaveFailureIsReportedAndKeepsTheOldFile) {
    ScratchDir dir;
    Format form;
    form.simple_construct("-");
    // Device 1, 7 is the full device of Linux, on which each write fails for lack of space. An
    // empty path means no such device can be had here, and the check is left out.
    std::string full_device = device_path(dir, "full", 1, 7);
    if (!full_device.empty()) {
        EXPECT_EQ(form.save(full_device.c_str()), 0);
    }
    EXPECT_EQ(form.save(dir.file("missing/x.form").c_str()), 0);
    std::string path = dir.file("keep.form");
    write_text(path, "old\n");
    EXPECT_EQ(form.save(path.c_str()), 1);
    EXPECT_EQ(read_text(path), "ignored:\n");
}

TEST_F(QuietOff, SaveWritesUnknownColumnsWithAWarning) {
    ScratchDir dir;
    Format form;
    form.simple_construct("x-x");
    // There is one warning per unknown column and none for the ignored one; the columns are still
    // written, which keeps the positions of the others.
    std::string warnings = stderr_of([&] { saved_text(form, dir); });
    EXPECT_EQ(warnings, "Unknown format type saved\nUnknown format type saved\n");
    EXPECT_EQ(read_text(dir.file("saved.form")), "unknown:\nignored:\nunknown:\n");
}

// ---- conversion of rows ----

namespace {

// Gives the bytes that `write` puts into a temporary file. The length is the stream position, so
// `write` must leave it at the end.
std::string output_of(const std::function<void(FILE*)>& write) {
    FILE* f = tmpfile();
    write(f);
    std::string text(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    size_t n = fread(&text[0], 1, text.size(), f);
    fclose(f);
    text.resize(n);
    return text;
}

// The format needs at least as many columns as there are names: nth gives null past the last one.
void name_columns(Format& form, const std::vector<const char*>& names) {
    for (size_t k = 0; k < names.size(); k++) {
        form.nth(static_cast<int>(k))->setname(names[k]);
    }
}

}  // namespace

TEST_F(QuietOff, TranslationMapsHeaderFieldsToColumns) {
    Format form;
    form.simple_construct("cccc");
    name_columns(form, {"a", "b", "c", "a"});
    struct Case {
        const char* header;
        std::vector<int> translation;
    };
    // Each header field gets the first column of that name, or -1. For c, x, a that is 2, -1, 0;
    // column 3, the second a, is never reached. Quotes are not stripped here, so a quoted a
    // matches nothing, and an empty header still has one field.
    const std::vector<Case> cases = {
        {"c\tx\ta", {2, -1, 0}},
        {"\"a\"\ta\ta", {-1, 0, 0}},
        {"", {-1}},
        {"b", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Record header(c.header);
        int count = -5;
        int* translation = form.get_translation(header.get(), count);
        EXPECT_EQ(std::vector<int>(translation, translation + count), c.translation);
        // The array comes from new[] and belongs to the caller.
        delete[] translation;
    }
}

// Against looking every column up with nth: translations in and out of
// column order, repeated, unknown (-1) and past the last column.
TEST_F(QuietOff, InsertInputTranslatedAgreesWithLookupByPosition) {
    Format form;
    form.simple_construct("cdcdcdc");
    std::mt19937 rng(5);
    for (int trial = 0; trial < 500; trial++) {
        int count = 1 + static_cast<int>(rng() % 10);
        std::vector<int> translation(static_cast<size_t>(count));
        std::string text;
        for (int k = 0; k < count; k++) {
            // Targets run from -1 to 8 over columns 0 to 6, so 7 and 8 are past the end. When two
            // fields share a target, the lookup below lets the later one win.
            translation[static_cast<size_t>(k)] = static_cast<int>(rng() % 10) - 1;
            text += (k ? "\t" : "") + std::to_string(k + 2);
        }
        Record record(text);
        intfloat got[7];
        form.insert_input_translated(record.get(), got, translation.data(), count);
        intfloat want[7];
        for (intfloat& cell : want) {
            cell = intfloat(-1);
        }
        TokenLink* tok = record.get();
        for (int k = 0; tok && k < count; tok = tok->next, k++) {
            int target = translation[static_cast<size_t>(k)];
            FormatSpec* column = target < 7 ? form.nth(target) : nullptr;
            if (column) {
                want[target] = column->interpret(tok->token);
            }
        }
        for (int c = 0; c < 7; c++) {
            // Bits are compared and not floats: -1 read as a float is a NaN, which equals nothing,
            // not even itself.
            ASSERT_EQ(got[c].i, want[c].i) << "trial " << trial << " column " << c;
        }
    }
}

TEST_F(QuietOff, InsertInputTranslatedFillsNamedCellsOnly) {
    Format form;
    form.simple_construct("ccc");
    name_columns(form, {"a", "b", "c"});
    // The fields go to column 2, to none and to column 0, so the record 7, 8, 9 puts 7 in c and 9
    // in a and drops 8; b has no field and is missing in each case.
    Record header("c\tx\ta");
    int count = 0;
    int* translation = form.get_translation(header.get(), count);
    struct Case {
        const char* record;
        std::vector<float> cells;  // NAN marks the missing cell
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"7\t8\t9", {9, NAN, 7}, ""},
        {"7\t8", {NAN, NAN, 7}, "Too few values in input\n"},
        {"7\t8\t9\t10", {9, NAN, 7}, "Too many values in input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Record record(c.record);
        // The 5s show up if a cell without a value is left as it was.
        intfloat row[3] = {intfloat(5.0f), intfloat(5.0f), intfloat(5.0f)};
        EXPECT_EQ(
            stderr_of([&] { form.insert_input_translated(record.get(), row, translation, count); }),
            c.warning);
        for (int k = 0; k < 3; k++) {
            if (std::isnan(c.cells[k])) {
                EXPECT_EQ(row[k].i, -1) << k;
            } else {
                EXPECT_EQ(row[k].f, c.cells[k]) << k;
            }
        }
    }
    delete[] translation;
}

TEST_F(QuietOff, InsertInputFillsByPosition) {
    Format form;
    form.simple_construct("cc");
    struct Case {
        const char* record;
        int second;  // the bits of the second cell
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"1.5\t2.5", intfloat(2.5f).i, ""},
        {"1.5", -1, "Too few values in input\n"},  // not left as the row held it
        {"1.5\t2.5\t3.5", intfloat(2.5f).i, "Too many values in input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Record record(c.record);
        intfloat row[3] = {intfloat(42.0f), intfloat(42.0f), intfloat(42.0f)};
        EXPECT_EQ(stderr_of([&] { form.insert_input(record.get(), row); }), c.warning);
        EXPECT_EQ(row[0].f, 1.5f);
        EXPECT_EQ(row[1].i, c.second);
        EXPECT_EQ(row[2].f, 42.0f);  // nothing written past the columns
    }
}

TEST_F(QuietOff, SaveOutputAndHeaderWriteOneLine) {
    Format form;
    form.simple_construct("scs");
    name_columns(form, {"a", "b\tc", "d\re\nf"});
    // Column 1 loses the name it was just given; the header then has an empty field there, so the
    // later names stay above their columns.
    form.nth(1)->setname(nullptr);
    // A TAB or line break inside a symbol or a name would read back as another field or line, so
    // it is written as a blank.
    intfloat row[3];
    row[0] = form.nth(0)->interpret("x\ty");
    row[1] = intfloat(2.5f);
    row[2] = form.nth(2)->interpret("line\nbreak\r");
    EXPECT_EQ(output_of([&](FILE* f) { form.save_output(f, row); }),
              "x y\t2.500000\tline break \n");
    EXPECT_EQ(output_of([&](FILE* f) { form.save_header(f); }), "a\t\td e f\n");

    intfloat missing[3] = {intfloat(-1), intfloat(-1), intfloat(-1)};
    EXPECT_EQ(output_of([&](FILE* f) { form.save_output(f, missing); }), "?\t?\t?\n");

    Format empty;
    empty.simple_construct("");
    EXPECT_EQ(output_of([&](FILE* f) { empty.save_output(f, missing); }), "\n");
    EXPECT_EQ(output_of([&](FILE* f) { empty.save_header(f); }), "\n");
}

// ---- two formats side by side ----

namespace {

// The limits span what random_records draws: -100 to 99.99, -50 to 50 and the years 2000 to 2029.
// Change them together.
const char* const kEveryKind =
    "\"b\"\tbinary:\n"
    "\"c\"\tcont:\t-100\t100\n"
    "\"d\"\tdiscr:\t-50\t50\n"
    "\"t\"\tdatetime:\t%Y-%m-%d %H:%M:%S\t2000-01-01 00:00:00\t2030-01-01 00:00:00\n"
    "\"s\"\tsymbol:\tred\tgreen\tblue\n"
    "\"n\"\tseconds:\n"
    "\"m\"\tmillisec:\n";

// Random records with one valid value for each column of kEveryKind.
std::vector<std::string> random_records(int count) {
    std::mt19937 random(12);
    const char* const symbols[] = {"red", "green", "blue"};
    std::vector<std::string> records;
    for (int k = 0; k < count; k++) {
        char line[200];
        // Days stop at 28 so that each month has them. The last field is a number of seconds with
        // 000 behind it, as milliseconds. C++ leaves the order of the random calls open, so texts
        // may differ between compilers; the test compares only outputs of the same records.
        snprintf(line, sizeof line, "%s\t%.3f\t%d\t20%02d-%02d-%02d %02d:%02d:%02d\t%s\t%u\t%u000",
                 random() % 2 ? "1" : "0.25", static_cast<int>(random() % 20000) / 100.0 - 100,
                 static_cast<int>(random() % 101) - 50, static_cast<int>(random() % 30),
                 static_cast<int>(random() % 12) + 1, static_cast<int>(random() % 28) + 1,
                 static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                 static_cast<int>(random() % 60), symbols[random() % 3],
                 1000000000u + static_cast<unsigned>(random() % 900000000),
                 1000000000u + static_cast<unsigned>(random() % 900000000));
        records.push_back(line);
    }
    return records;
}

// Converts every record and writes the rows back. The format is read before:
// the token reader that reads format files is process-wide.
std::string round_trip(Format& form, const std::vector<std::string>& records) {
    // The format must have been filled: a length of -1 would turn into a huge size. The row is
    // reused, as insert_input sets each cell anew.
    std::vector<intfloat> row(form.length());
    return output_of([&](FILE* f) {
        for (const std::string& text : records) {
            Record record(text);
            form.insert_input(record.get(), row.data());
            form.save_output(f, row.data());
        }
    });
}

}  // namespace

// Each column writes its texts into a buffer of its own, so two formats used
// by two threads at once write what one alone writes, byte for byte.
TEST_F(QuietOff, TwoFormatsInTwoThreadsWriteWhatOneWrites) {
    ScratchDir dir;
    std::string path = dir.file("every.form");
    write_text(path, kEveryKind);
    const std::vector<std::string> records = random_records(4000);
    Format alone, left, right;
    for (Format* form : {&alone, &left, &right}) {
        ASSERT_EQ(form->read(path.c_str()), 1);
    }
    const std::string expected = round_trip(alone, records);
    // Without these two checks, outputs that are equal but empty or full of missing values would
    // pass.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4000);
    ASSERT_EQ(expected.find('?'), std::string::npos) << "every value converts";

    std::string first;
    std::string second;
    // Each thread has its own format, row and result string and shares only the constant records;
    // the results are read after both joins.
    std::thread one([&] { first = round_trip(left, records); });
    std::thread two([&] { second = round_trip(right, records); });
    one.join();
    two.join();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

/*
 * Tests read_data in its two forms: given only a path, it infers a format and returns a data set
 * built on it; given a format as well, it reads the rows under that one. Owned holds what the
 * first form hands back, the set and its format, and frees them in the order they need. The cases
 * cover a good file, a missing one, a caller's format and header settings tried on short texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datadispatch.h"
#include "dataset_support.h"
#include "format.h"
#include "settings_scope.h"

using namespace dataset_test;

namespace {

// The data set does not own the inferred format: it is freed after the set.
struct Owned {
    std::unique_ptr<DataObject> ds;
    std::unique_ptr<Format> form;
    explicit Owned(DataObject* set) : ds(set), form(set->format()) {}
    // Members are destroyed in reverse order, which would free form first; resetting ds here lets
    // the set go while its format still exists.
    ~Owned() { ds.reset(); }
};

TEST(ReadData, InfersTheFormatAndReadsTheRows) {
    std::string path = fixture("mixed.tsv");
    Owned data(read_data(&path[0]));
    ASSERT_NE(data.form, nullptr);
    EXPECT_EQ(data.form->length(), 3);
    EXPECT_EQ(data.ds->length(), 3);
    EXPECT_EQ(data.ds->size(), 4);
    EXPECT_STREQ(data.ds->getname(0), "height");
    EXPECT_EQ(data.ds->findname("day"), 2);
    EXPECT_FLOAT_EQ((*data.ds)[0][0].f, 1.75f);
    EXPECT_FLOAT_EQ((*data.ds)[3][0].f, 1.55f);
    // The same city gives the same symbol cell.
    EXPECT_EQ((*data.ds)[0][1].i, (*data.ds)[3][1].i);
    EXPECT_NE((*data.ds)[0][1].i, (*data.ds)[1][1].i);
}

TEST(ReadData, MissingFileGivesAnEmptySetAndAnUnsetFormat) {
    ScratchDir dir;
    std::string path = dir.file("missing.tsv");
    QuietFormat quiet;
    testing::internal::CaptureStderr();
    Owned data(read_data(&path[0]));
    // The whole captured text is compared, so this one message must be all that is written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read data file \"" + path + "\"\n");
    ASSERT_NE(data.form, nullptr);
    EXPECT_EQ(data.form->length(), -1);
    EXPECT_EQ(data.ds->size(), 0);
}

TEST(ReadData, GivenFormatIsUsedAndStaysTheCallers) {
    std::unique_ptr<Format> form(int_format({"b", "a"}));
    std::string path = fixture("header_ba.tsv");
    std::unique_ptr<DataObject> ds(read_data(form.get(), &path[0]));
    EXPECT_EQ(ds->format(), form.get());
    ASSERT_EQ(ds->size(), 2);
    // Cells follow the format's columns: b is cell 0 and a is cell 1, so this second row has b = 4
    // and a = 3.
    EXPECT_EQ(cells((*ds)[1], 2), (std::vector<int>{4, 3}));
}

// The header setting reaches the data sets: a file of symbol columns gets its
// names when told so, and a first line of numbers can be data or names.
TEST(ReadData, HeaderSettingDecidesTheFirstLine) {
    // rows includes a first line taken as data: x, y over one line of numbers is 1 row when
    // guessed as names, but 2 rows without names under FORMAT_HEADER_DATA.
    const struct {
        const char* text;
        int mode;
        int rows;
        const char* first_name;
    } cases[] = {
        {"name\tcity\nann\tparis\nbob\trome\n", FORMAT_HEADER_GUESS, 3, nullptr},
        {"name\tcity\nann\tparis\nbob\trome\n", FORMAT_HEADER_NAMES, 2, "name"},
        {"1960\t1961\n1.5\t2.5\n3.5\t4.5\n", FORMAT_HEADER_GUESS, 3, nullptr},
        {"1960\t1961\n1.5\t2.5\n3.5\t4.5\n", FORMAT_HEADER_NAMES, 2, "1960"},
        {"x\ty\n1.5\t2.5\n", FORMAT_HEADER_GUESS, 1, "x"},
        {"x\ty\n1.5\t2.5\n", FORMAT_HEADER_DATA, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InferSettings settings;
        settings.header = c.mode;
        SettingsScope scope(settings);
        ScratchDir dir;
        std::string path = dir.file("data.tsv");
        write_text(path, c.text);
        testing::internal::CaptureStderr();
        Owned data(read_data(&path[0]));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(data.ds->size(), c.rows);
        if (c.first_name) {
            EXPECT_STREQ(data.ds->getname(0), c.first_name);
        } else {
            EXPECT_EQ(data.ds->getname(0), nullptr);
        }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datadispatch.h"
#include "dataset_support.h"
#include "format.h"

using namespace dataset_test;

namespace {

// The data set does not own the inferred format: it is freed after the set.
struct Owned {
    std::unique_ptr<DataObject> ds;
    std::unique_ptr<Format> form;
    explicit Owned(DataObject* set) : ds(set), form(set->format()) {}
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
    EXPECT_EQ(cells((*ds)[1], 2), (std::vector<int>{4, 3}));
}

}  // namespace

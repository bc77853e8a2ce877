/*
 * Checks how a Format is exported as a schema. FormatOf turns format-file text into a Format, from
 * which schema_columns makes one SchemaColumn per line, with a unique name, types and limits as
 * text. The tests start from the text of a single float limit, go on to the columns, then compare
 * whole SQL and JSON documents byte for byte, and end with the table name taken from a path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format.h"
#include "schemaexport.h"

namespace {

// A format read from format-file text.
struct FormatOf {
    Format form;
    // The text goes through a temporary file because the format is read by path. mkstemp writes
    // the final name over the X's, so path must point into pattern itself.
    explicit FormatOf(const std::string& text) {
        std::string pattern = (std::filesystem::temp_directory_path() / "colsift-schema-XXXXXX").string();
        char* path = &pattern[0];
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        close(fd);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before form.read opens it.
        std::ofstream(path) << text;
        int saved = global_format_quiet;
        global_format_quiet = 1;
        EXPECT_EQ(form.read(path), 1);
        global_format_quiet = saved;
        unlink(path);
    }
};

// Every text that reads as f lies within the bounds, and the bounds do not
// reach the next float outward.
TEST(SchemaBound, CoversEveryTextOfTheFloatAndNoMore) {
    const float values[] = {0.0f, 1.62f, -0.5f, 23.0f, 1999.99f, 1e-30f, -7.25e12f, 0.1234568f,
                            16777216.0f, 3.4e38f, -1.0f};
    for (float f : values) {
        for (bool up : {false, true}) {
            std::string text = schema_bound(f, up);
            ASSERT_FALSE(text.empty()) << f;
            double bound = strtod(text.c_str(), nullptr);
            // INFINITY is a float, so this steps by one float. With a double argument the step
            // would be a double's and would round back to f.
            float outward = std::nextafter(f, up ? INFINITY : -INFINITY);
            // The half-way point to the next float, the last text that may read as f.
            double half = (static_cast<double>(f) + outward) / 2;
            // Zero is left out: its bound is the text 0, which does not reach half-way to the next
            // float.
            if (f != 0.0f && std::isfinite(outward)) {
                EXPECT_TRUE(up ? bound >= half : bound <= half) << f << " " << text;
                EXPECT_TRUE(up ? bound <= outward : bound >= outward) << f << " " << text;
            }
            EXPECT_TRUE(up ? bound >= f : bound <= f) << f << " " << text;
            EXPECT_LE(text.size(), 16u) << text;
        }
    }
}

TEST(SchemaBound, ShortTextsAndNoneForInfinities) {
    // Floats near 0.75 lie about 0.00000006 apart, so half a step up is 0.7500000298. The text
    // 0.75000003 is just past that and below the next float, 0.7500000596.
    EXPECT_EQ(schema_bound(0.75f, true), "0.75000003");
    EXPECT_EQ(schema_bound(23.0f, false), "22.999999");
    EXPECT_EQ(schema_bound(-0.5f, false), "-0.50000003");
    EXPECT_EQ(schema_bound(0.0f, false), "0");
    EXPECT_EQ(schema_bound(-0.0f, true), "0");
    // Without a finite bound the text is empty, which is also how a SchemaColumn shows a missing
    // limit.
    EXPECT_EQ(schema_bound(INFINITY, true), "");
    EXPECT_EQ(schema_bound(NAN, false), "");
}

struct ColumnCase {
    const char* line;
    const char* name;
    const char* keyword;
    const char* json;
    const char* sql;
    const char* minimum;
    const char* maximum;
    const char* form;
    bool iso;
};

TEST(SchemaColumns, OneRowPerKindOfFormatLine) {
    // Row order counts: a column without a name is called after its position from 1, so moving a
    // row renames it. A discr of 5 gives the limits 0 to 4, cont limits move outward as in
    // schema_bound, and millisec limits widen by 499 below and 500 above.
    const ColumnCase cases[] = {
        {"\"b\"\tbinary:", "b", "binary", "boolean", "BOOLEAN", "", "", "", false},
        {"discr:\t5", "column2", "discr", "integer", "INTEGER", "0", "4", "", false},
        {"discr:\t-2\t3", "column3", "discr", "integer", "INTEGER", "-2", "3", "", false},
        {"discr:", "column4", "discr", "integer", "INTEGER", "", "", "", false},
        {"cont:\t-1\t7", "column5", "cont", "number", "DOUBLE PRECISION", "-1.0000001",
         "7.0000003", "", false},
        {"cont:", "column6", "cont", "number", "DOUBLE PRECISION", "", "", "", false},
        {"symbol:\tlow\thigh", "column7", "symbol", "string", "VARCHAR", "", "", "", false},
        {"date:\t2021-03-04\t2021-03-05", "column8", "date", "date", "DATE", "2021-03-04",
         "2021-03-05", "%Y-%m-%d", true},
        {"date:\t%d.%m.%Y\t04.03.2021\t05.03.2021", "column9", "date", "date", "DATE",
         "04.03.2021", "05.03.2021", "%d.%m.%Y", false},
        {"date:", "column10", "date", "date", "DATE", "", "", "", false},
        {"time:\t10:30\t11:45", "column11", "time", "time", "TIME", "10:30", "11:45", "%H:%M",
         true},
        {"datetime:\t2021-03-04 10:30\t2021-03-05 11:00", "column12", "datetime", "datetime",
         "TIMESTAMP", "2021-03-04 10:30", "2021-03-05 11:00", "%Y-%m-%d %H:%M", true},
        {"seconds:\t1600000000\t1600003600", "column13", "seconds", "integer", "BIGINT",
         "1600000000", "1600003600", "", false},
        {"millisec:\t1600000000000\t1600000001000", "column14", "millisec", "integer", "BIGINT",
         "1599999999501", "1600000001500", "", false},
        {"\"b\"\tignored:", "b_2", "ignored", "any", "VARCHAR", "", "", "", false},
        {"discr:\t-2147483648\t2147483647", "column16", "discr", "integer", "INTEGER",
         "-2147483648", "2147483647", "", false},
        {"unknown:\t0\t3\t4", "column17", "unknown", "any", "VARCHAR", "", "", "", false},
        {"\"\"\tcont:\t0\t1", "column18", "cont", "number", "DOUBLE PRECISION", "0", "1.0000001",
         "", false},
    };
    std::string text;
    for (const ColumnCase& c : cases) {
        text += std::string(c.line) + "\n";
    }
    FormatOf f(text);
    std::vector<SchemaColumn> columns = schema_columns(f.form);
    // The loop pairs rows by index, so a wrong count must stop the test here.
    ASSERT_EQ(columns.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < columns.size(); i++) {
        const ColumnCase& c = cases[i];
        const SchemaColumn& got = columns[i];
        EXPECT_EQ(got.name, c.name) << c.line;
        EXPECT_EQ(got.keyword, c.keyword) << c.line;
        EXPECT_STREQ(got.json_type, c.json) << c.line;
        EXPECT_STREQ(got.sql_type, c.sql) << c.line;
        EXPECT_EQ(got.minimum, c.minimum) << c.line;
        EXPECT_EQ(got.maximum, c.maximum) << c.line;
        EXPECT_EQ(got.form, c.form) << c.line;
        EXPECT_EQ(got.iso_form, c.iso) << c.line;
    }
    EXPECT_EQ(columns[6].symbols, (std::vector<std::string>{"low", "high"}));
    EXPECT_EQ(columns[6].nsymbols, 2);
}

TEST(SchemaColumns, NamesAreUniqueAfterSuffixes) {
    // The second a becomes a_2, so the column really named a_2 moves on to a_2_2. The nameless
    // fourth takes column4 first, which leaves column4_2 for the fifth.
    FormatOf f("\"a\"\tbinary:\n\"a\"\tbinary:\n\"a_2\"\tbinary:\nbinary:\n\"column4\"\tbinary:\n");
    std::vector<std::string> names;
    for (const SchemaColumn& c : schema_columns(f.form)) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a_2", "a_2_2", "column4", "column4_2"}));
}

TEST(SchemaSql, StatementOfEveryCheck) {
    // The day-first date has limits but gets no CHECK, while the time, in ISO form, gets its
    // limits as quoted texts. The reader takes only the outer quotes off the last name, leaving q
    // and two quotes; doubled, they make four before the closing one.
    FormatOf f("\"n\"\tdiscr:\t1\t6\n\"s\"\tsymbol:\tit's\tx\n\"d\"\tdate:\t%d.%m.%Y\t04.03.2021\t05.03.2021\n"
               "\"t\"\ttime:\t10:30\t11:45\n\"f\"\tbinary:\n\"q\"\"\"\tcont:\n");
    EXPECT_EQ(schema_sql(f.form, "my\"table"),
              "CREATE TABLE \"my\"\"table\" (\n"
              "  \"n\" INTEGER CHECK (\"n\" BETWEEN 1 AND 6),\n"
              "  \"s\" VARCHAR CHECK (\"s\" IN ('it''s', 'x')),\n"
              "  \"d\" DATE,\n"
              "  \"t\" TIME CHECK (\"t\" BETWEEN '10:30' AND '11:45'),\n"
              "  \"f\" BOOLEAN,\n"
              "  \"q\"\"\"\"\" DOUBLE PRECISION\n"
              ");\n");
}

TEST(SchemaJson, ResourceWithDialectAndEscapedTexts) {
    // A backslash in a format file is a plain character, so JSON has to escape both it and the
    // quote. The valid UTF-8 pair passes unchanged; the lone byte E9 is not UTF-8 and comes out as
    // an escape.
    FormatOf f("\"a\\\"b\"\tsymbol:\tx\x01y\tcaf\xc3\xa9\tlat\xe9\n\"d\"\tdate:\t%d.%m.%Y\n");
    SchemaDialect dialect;
    dialect.separator = ',';
    dialect.quote = '"';
    dialect.header = true;
    dialect.unknown_tag = "NA";
    EXPECT_EQ(schema_json(f.form, dialect, "t", "dir/t.csv"),
              "{\n"
              "  \"profile\": \"tabular-data-resource\",\n"
              "  \"name\": \"t\",\n"
              "  \"path\": \"dir/t.csv\",\n"
              "  \"dialect\": {\"delimiter\": \",\", \"quoteChar\": \"\\\"\", \"doubleQuote\": true, "
              "\"header\": true},\n"
              "  \"schema\": {\n"
              "    \"fields\": [\n"
              "      {\"name\": \"a\\\\\\\"b\", \"type\": \"string\", \"constraints\": {\"enum\": "
              "[\"x\\u0001y\", \"caf\xc3\xa9\", \"lat\\u00e9\"]}},\n"
              "      {\"name\": \"d\", \"type\": \"date\", \"format\": \"%d.%m.%Y\"}\n"
              "    ],\n"
              "    \"missingValues\": [\"\", \"?\", \"*\", \"-\", \"NA\"]\n"
              "  }\n"
              "}\n");
}

TEST(SchemaTableName, LastComponentWithoutItsExtension) {
    // Only the last extension goes, a leading dot does not start one, a dot in a directory name
    // does not count, and an empty path falls back to data.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"examples/people.csv", "people"}, {"archive.data.txt", "archive.data"},
                 {"table", "table"},                {".hidden", ".hidden"},
                 {"dir.d/x", "x"},                  {"", "data"}};
    for (const auto& c : cases) {
        EXPECT_EQ(schema_table_name(c.path), c.name) << c.path;
    }
}

}  // namespace

#ifndef COLSIFT_SCHEMAEXPORT_H
#define COLSIFT_SCHEMAEXPORT_H

#include <string>
#include <vector>

#include "format.h"

// One column as the exports describe it, read from its specification, so an
// export says what the format file says: the same kind, range, symbols and
// form.
struct SchemaColumn {
    std::string name;     // the column's name, or "columnN" (from 1); unique
    std::string keyword;  // the format-file keyword without its colon
    int type = FORMATSPEC_UNKNOWN;
    const char* json_type = "any";  // the Table Schema type
    const char* sql_type = "VARCHAR";
    // Ends of a range, as decimal texts ready for JSON and SQL; empty when the
    // column has no range. Real ends are widened outward to the nearest short
    // decimal that still covers every text reading as the single-precision end.
    std::string minimum;
    std::string maximum;
    std::vector<std::string> symbols;  // the first SCHEMA_ENUM_LIMIT symbols
    int nsymbols = 0;                  // all symbols of a symbol column
    std::string form;                  // strftime form of a settled date/time column
    bool iso_form = false;             // form whose texts sort in time order (ISO 8601)
};

// Symbol sets up to this size are listed as an enumeration; larger ones are not.
const int SCHEMA_ENUM_LIMIT = 100;

// How the data file is read, for the dialect and missing values of the JSON export.
struct SchemaDialect {
    char separator = '\t';
    char quote = 0;  // 0: fields are never quoted
    bool header = false;
    const char* unknown_tag = nullptr;  // the one more missing-value text, if any
};

// The format-file keyword of a specification without its colon ("discr",
// "date", "millisec", "unknown", ...).
std::string schema_keyword(FormatSpec* spec);

class FormatSpecDiscr;

// The largest value of a discrete column's range, also of one wider than an
// int can count (a set column only).
long long schema_discr_last(FormatSpecDiscr* spec);

// Every column of the format in order, with unique names.
std::vector<SchemaColumn> schema_columns(Format& form);

// The name a table or resource takes from a file: its last path component
// without the final extension.
std::string schema_table_name(const std::string& path);

// A lower (or, with up, an upper) bound for the reals that read as f: the
// shortest decimal at or beyond every text whose single-precision value is f.
// Empty for infinities and not-a-number.
std::string schema_bound(float f, bool up);

// A Frictionless tabular data resource: its name, the data file's path
// (left out when empty), the CSV dialect and the Table Schema with one field
// per column. Ends with a newline.
std::string schema_json(Format& form, const SchemaDialect& dialect, const std::string& name,
                        const std::string& path);

// A CREATE TABLE statement with CHECK constraints for the ranges and symbol
// sets, in the SQL that SQLite, PostgreSQL and DuckDB all accept. Ends with a
// newline.
std::string schema_sql(Format& form, const std::string& table);

#endif

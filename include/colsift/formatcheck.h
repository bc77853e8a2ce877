#ifndef COLSIFT_FORMATCHECK_H
#define COLSIFT_FORMATCHECK_H

#include <string>
#include <vector>

#include "format.h"

// A column of a data file with values that do not fit its format file.
struct FormatCheckColumn {
    int column = 0;  // from 1
    bool named = false;
    std::string name;
    std::string kind;         // the keyword of its format-file line, without the colon
    long misfits = 0;         // values that do not fit
    int first_line = 0;       // the record of the first of them, counted as inference counts
    std::string first_value;  // its text
};

// What a check of a data file against a format found.
struct FormatCheckResult {
    int columns = 0;   // columns of the format
    long records = 0;  // data records checked (a header and empty lines not counted)
    long values = 0;   // values checked
    std::vector<FormatCheckColumn> misfit_columns;  // in column order
    long short_records = 0;                         // records with fewer values than columns
    int first_short_line = 0;
    long long_records = 0;  // records with more values than columns
    int first_long_line = 0;

    bool fits() const { return misfit_columns.empty() && short_records == 0 && long_records == 0; }
    long misfits() const;
};

// Reads the data file ("-" for standard input; gzip data is decompressed)
// under the token reader's settings, as a refine reads it
// (a first line judged a header by check_header is skipped), and tests every
// value against its column of `form`, which is not changed. A value fits when
// a refine would absorb it without a warning and without changing the
// column's format-file line: in the range, among the symbols, in the date
// form and span; a column that states its kind only takes every value of its
// kind, and an undecided or ignored column takes every value. Missing values
// always fit. Returns 1 when the data file was read, 0 when it cannot be
// opened, -1 when a read error stopped it part-way.
int format_check(Format& form, const char* datafile, FormatCheckResult& result);

// The report of a check: one line per column with values that do not fit,
// one for records with too few values and one for records with too many, and
// a line with the totals; empty when everything fits.
std::string format_check_report(const FormatCheckResult& result);

#endif

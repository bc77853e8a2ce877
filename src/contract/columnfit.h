#ifndef COLSIFT_COLUMNFIT_H
#define COLSIFT_COLUMNFIT_H

#include <memory>
#include <string>

#include "format.h"

// The integer range a discrete column's line states, as the file writes it.
struct WrittenRange {
    bool stated = false;
    long long low = 0;
    long long high = 0;
};
WrittenRange written_range(FormatSpec* column);

// Tests values against one column as its format file states it, without
// changing the column: a value fits when a refine would absorb it without a
// warning and without changing the column's format-file line. A column that
// states its kind but no range, symbols or form takes every value its kind
// accepts; an undecided or ignored column takes every value.
class ColumnFit {
  public:
    explicit ColumnFit(FormatSpec* column);
    ColumnFit(ColumnFit&&) = default;
    ColumnFit& operator=(ColumnFit&&) = default;
    bool fits(const char* text);
    // Another test of the same column with its own copy of the scratch state,
    // for another thread.
    ColumnFit copy() const;
    // Whether the test gives the same answers from now on whatever values it
    // was asked before: false while a date/time form is still to be settled.
    bool settled() const;
    FormatSpec* spec() const { return column; }

  private:
    ColumnFit(const ColumnFit& from, FormatSpec* own_scratch);

    FormatSpec* column;
    int kind;
    WrittenRange range;  // of a discrete column
    // The kind is asked on this copy: a date/time column whose form is still
    // open settles it on the first value, as a refine would.
    std::unique_ptr<FormatSpec> scratch;
};

// Whether the column's kind takes the value without a warning, whatever its
// range: what a refine adds to the column without complaint.
bool kind_accepts(FormatSpec* column, const char* text);

// Silences the format side's warnings while it lives.
class QuietFormat {
  public:
    // Writes the setting only when it changes, so that threads reading under
    // a silence set before they started never write it.
    QuietFormat() : saved(global_format_quiet) {
        if (!saved) {
            global_format_quiet = 1;
        }
    }
    ~QuietFormat() {
        if (!saved) {
            global_format_quiet = 0;
        }
    }
    QuietFormat(const QuietFormat&) = delete;
    QuietFormat& operator=(const QuietFormat&) = delete;

  private:
    int saved;
};

#endif

#ifndef COLSIFT_INFERENCENOTES_H
#define COLSIFT_INFERENCENOTES_H

#include <string>
#include <vector>

#include "format.h"
#include "readtokens.h"

class FormatSpecUnknown;

// How a column's kind was settled during inference.
enum {
    NOTE_UNSETTLED = 0,     // not by the data: from the format file, or still undecided
    NOTE_FIRST_RECORD = 1,  // by its value in the record that created the columns
    NOTE_VALUE = 2,         // by one value that replaced the undecided column
    NOTE_STATISTICS = 3,    // by the undecided column's statistics after 500 values
    NOTE_END = 4,           // by its statistics at the end of the data
    NOTE_SYMBOL_LIMIT = 5   // ignored: a symbol column past the symbol limit
};

// What inference noticed about one column, by its position.
struct ColumnNote {
    long values = 0;   // non-missing values given to the column
    long missing = 0;  // missing values given to it
    int how = NOTE_UNSETTLED;
    int line = 0;      // line of the deciding value (0 at the end of the data)
    std::string text;  // the deciding value
    // The undecided column's statistics when they settled the kind.
    float min = 0;
    float max = 0;
    int distinct = 0;
    int seen = 0;
};

// The vote over the first line (or over the line judged for a header).
struct HeaderNote {
    bool judged = false;
    bool header = false;
    int fits = 0;
    int misfits = 0;
    int silent = 0;  // fields facing a column that do not vote
    bool told = false;  // taken as the header setting says, without a vote
};

// Kept while set as global_inference_notes: the inference of a format records
// here what decided each column and the first line, for a run's --explain.
// Nothing is recorded while it is null.
class InferenceNotes {
  public:
    std::vector<ColumnNote> columns;
    HeaderNote first_line;

    ColumnNote& column(int position);
    // Counts the values and missing values of a record, field by field, for
    // the first `ncolumns` columns.
    void count(TokenLink* record, int ncolumns);
    // The column at `position` got its kind `how`, from `text` at `line`, or
    // from the statistics of `unknown` (null when not by statistics).
    void settled(int position, int how, int line, const char* text, FormatSpecUnknown* unknown);
    // check_header's vote over `record` with the columns' count, and its result.
    void voted(TokenLink* record, int ncolumns, int fits, int misfits, int header);
    // The header setting said what the first line is: names, or data.
    void told(bool header);
};

extern InferenceNotes* global_inference_notes;

#endif

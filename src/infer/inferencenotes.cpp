/*
 * Records, while a format is inferred, what settled each column and how the first line was judged.
 * Column notes are made on demand by column(), while told and voted fill the single first_line
 * record. Texts and statistics are copied, because an undecided column is destroyed once its
 * replacement is in place.
 */
#include "inferencenotes.h"

#include "formatunknown.h"

InferenceNotes* global_inference_notes = nullptr;

ColumnNote& InferenceNotes::column(int position) {
    if (position >= static_cast<int>(columns.size())) {
        // Growing may move every note, so a reference obtained earlier must not be used after a
        // call with a higher position.
        columns.resize(position + 1);
    }
    return columns[position];
}

void InferenceNotes::count(TokenLink* record, int ncolumns) {
    // An empty line holds no values.
    if (!record || (!record->next && record->token[0] == '\0')) {
        return;
    }
    int position = 0;
    for (TokenLink* field = record; field && position < ncolumns; field = field->next, position++) {
        ColumnNote& note = column(position);
        if (is_unknown(field->token)) {
            note.missing++;
        } else {
            note.values++;
        }
    }
}

void InferenceNotes::settled(int position, int how, int line, const char* text,
                             FormatSpecUnknown* unknown) {
    ColumnNote& note = column(position);
    note.how = how;
    note.line = line;
    note.text = text ? text : "";
    if (unknown && !unknown->unset) {
        note.min = unknown->min;
        note.max = unknown->max;
        note.distinct = unknown->num;
        note.seen = unknown->nseen;
    }
}

void InferenceNotes::told(bool header) {
    first_line.judged = true;
    first_line.told = true;
    first_line.header = header;
}

void InferenceNotes::voted(TokenLink* record, int ncolumns, int fits, int misfits, int header) {
    int facing = 0;
    for (TokenLink* field = record; field && facing < ncolumns; field = field->next) {
        facing++;
    }
    first_line.judged = true;
    first_line.header = header != 0;
    first_line.fits = fits;
    first_line.misfits = misfits;
    // With 5 fields against 4 columns, 1 fit and 2 misfits, facing stops at 4 and 1 field is
    // silent.
    first_line.silent = facing - fits - misfits;
}

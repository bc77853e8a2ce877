#ifndef COLSIFT_DATAHEADER_H
#define COLSIFT_DATAHEADER_H

// The header line of a data file as both data sets take it; private.

#include "format.h"

// With names already on the columns, gives the translation from the line's
// order to the columns' (new[], the caller frees it) and sets `count`;
// otherwise the line names the columns and the result is null.
inline int* take_header(Format* form, TokenLink* record, bool named, int& count) {
    if (named) {
        return form->get_translation(record, count);
    }
    form->extract_header(record);
    return nullptr;
}

#endif

#ifndef COLSIFT_FORMATDISPATCH_H
#define COLSIFT_FORMATDISPATCH_H

#include "formatspec.h"
#include "formatunknown.h"

// New, nameless specifications from a format-file line or a format letter.
FormatSpec* format_create(TokenLink* tok);
FormatSpec* format_create(char ch);

// The kind one value proves, or the kind an undecided column's statistics settle.
FormatSpec* format_guess(char* str, int force);
FormatSpec* format_guess_unknown(FormatSpecUnknown* ele);

#endif

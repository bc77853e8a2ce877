#ifndef COLSIFT_KINDUTIL_H
#define COLSIFT_KINDUTIL_H

// Pieces that several column kinds share; private to the kinds.

#include "formatspec.h"

// Widens [min, max] to hold `val`. Ordered comparisons: a not-a-number value
// never widens the range, and a not-a-number end is never replaced.
inline void widen_range(float& min, float& max, float val) {
    if (val < min) {
        min = val;
    } else if (val > max) {
        max = val;
    }
}

// Reads the arguments of a range line ("cont:", "discr:"), `arg` being the
// first: none leaves the column as it is, one goes to `single`, two go to
// `pair`, which gives false when they do not read; more than two are refused
// with the warning that `too_many` opens.
template <class Single, class Pair>
void parse_range_arguments(TokenLink* arg, const char* kind, const char* too_many, Single single,
                           Pair pair) {
    if (!arg) {
        return;
    }
    TokenLink* second = arg->next;
    if (!second) {
        single(arg->token);
    } else if (second->next) {
        format_warning("%s format arguments: %s %s %s ...\n", too_many, arg->token, second->token,
                       second->next->token);
    } else if (!pair(arg->token, second->token)) {
        format_warning("Strange %s format arguments: %s %s\n", kind, arg->token, second->token);
    }
}

// The float cell of a number column's text: missing for a missing value, and
// missing with the warning "Bad <kind> value" for a text that is no number.
intfloat number_cell(const char* str, const char* kind);

#endif

#ifndef COLSIFT_KINDUTIL_H
#define COLSIFT_KINDUTIL_H

// Pieces that several column kinds share; private to the kinds.

#include "classify.h"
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

// Whether a value met during inference is one to absorb: missing values are
// passed over, and one that is not `valid` is refused with the warning
// "Bad <kind> value".
template <class Test>
bool value_to_absorb(const char* str, Test valid, const char* kind) {
    if (classify::unknown_text(str)) {
        return false;
    }
    if (!valid(str)) {
        format_warning("Bad %s value: %s\n", kind, str);
        return false;
    }
    return true;
}

// Takes a value into a cont range, which it starts when `unset`.
inline void take_into_range(int& unset, float& min, float& max, float val) {
    if (!unset) {
        widen_range(min, max, val);
        return;
    }
    unset = 0;
    min = max = val;
}

// Warns about a value of a binary column that is neither missing nor a number
// from 0 to 1.
inline void check_binary_value(const char* str) {
    // A lone 0 or 1 never warns, whether missing or a number.
    if ((str[0] == '0' || str[0] == '1') && str[1] == '\0') {
        return;
    }
    if (classify::unknown_text(str)) {
        return;
    }
    float val = 0;
    if (read_cont(str, val)) {
        // Written as two negated tests so that an unreadable number passes.
        if (!(val < 0.0f) && !(val > 1.0f)) {
            return;
        }
    }
    format_warning("Bad binary value: %s\n", str);
}

// A column still unset at its first conversion becomes dynamic: it learns the
// values it meets instead of refusing those outside its parameters.
inline void start_conversion(int& unset, int& dynamic) {
    if (unset) {
        unset = 0;
        dynamic = 1;
    }
}

// The text of a float cell with `decimals` places in `buffer`, or "?" for the
// missing value.
template <size_t N>
const char* represent_float(char (&buffer)[N], int decimals, intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    snprintf(buffer, N, "%.*f", decimals, static_cast<double>(v.f));
    return buffer;
}

// The float cell of a number column's text: missing for a missing value, and
// missing with the warning "Bad <kind> value" for a text that is no number.
intfloat number_cell(const char* str, const char* kind);

#endif

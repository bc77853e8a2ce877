/*
 * Turns a number column's text into its cell, testing for missing values first so they raise no
 * warning.
 */
#include "kindutil.h"

#include "classify.h"

intfloat number_cell(const char* str, const char* kind) {
    if (classify::unknown_text(str)) {
        return intfloat(-1);
    }
    float value = 0;
    if (read_cont(str, value)) {
        return intfloat(value);
    }
    format_warning("Bad %s value: %s\n", kind, str);
    return intfloat(-1);
}

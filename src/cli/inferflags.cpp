/*
 * Each function carries out one option by changing a library-wide setting; the RunOptions argument
 * stays unused and serves the common signature.
 */
#include "inferflags.h"

#include <cstdlib>
#include <cstring>

#include "format.h"
#include "formattime.h"
#include "readtokens.h"

bool apply_exact(RunOptions&, const char*) {
    set_format_exact(1);
    return true;
}

bool apply_header(RunOptions&, const char*) {
    set_format_header(FORMAT_HEADER_NAMES);
    return true;
}

bool apply_no_header(RunOptions&, const char*) {
    set_format_header(FORMAT_HEADER_DATA);
    return true;
}

bool apply_missing(RunOptions&, const char* value) {
    add_readtoken_unknown_tag(value);
    return true;
}

bool apply_trim(RunOptions&, const char*) {
    set_readtoken_trim(1);
    return true;
}

bool apply_more_forms(RunOptions&, const char*) {
    set_datetime_more_forms(1);
    return true;
}

bool apply_max_symbols(RunOptions&, const char* value) {
    // Nine digits give at most 999999999, which fits a 32-bit int. Length is what counts, so
    // 0000000012 is refused too.
    if (!is_posint(value) || strlen(value) > 9) {
        return false;
    }
    set_format_max_symbols(atoi(value));
    return true;
}

#include "kindutil.h"

intfloat number_cell(const char* str, const char* kind) {
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    if (is_cont(str)) {
        return intfloat(get_cont(str));
    }
    format_warning("Bad %s value: %s\n", kind, str);
    return intfloat(-1);
}

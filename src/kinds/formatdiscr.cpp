#include "formatdiscr.h"

#include "kindutil.h"

namespace {

// Range arithmetic is 32-bit and wraps around instead of overflowing.
int wrapped_add(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

int wrapped_sub(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

bool is_int(const char* s) {
    return is_posint(s) || is_negint(s);
}

}  // namespace

FormatSpecDiscr::FormatSpecDiscr(const char* nm) : FormatSpec(nm), offset(0), num(0), dynamic(0) {}

FormatSpec* FormatSpecDiscr::copy() {
    return new FormatSpecDiscr(*this);
}

// A range wholly below 0 is saved with a negative upper bound, so the upper
// bound may carry a minus sign too; otherwise such a line would not read back.
void FormatSpecDiscr::init(TokenLink* tok) {
    parse_range_arguments(
        init_name(tok), "discr", "To many discr",
        [this](const char* arg) {
            if (!is_posint(arg)) {
                format_warning("Strange discr format argument: %s\n", arg);
                return;
            }
            unset = 0;
            offset = 0;
            num = get_posint(arg);
        },
        [this](const char* low, const char* high) {
            if (!is_int(low) || !is_int(high)) {
                return false;
            }
            unset = 0;
            offset = get_posint(low);
            num = wrapped_add(wrapped_sub(get_posint(high), offset), 1);
            return true;
        });
}

void FormatSpecDiscr::add(const char* str) {
    if (!value_to_absorb(str, is_int, "discr")) {
        return;
    }
    int val = get_posint(str);
    if (unset) {
        unset = 0;
        offset = val;
        num = 1;
    } else if (val < offset && !dynamic) {
        num = wrapped_add(num, wrapped_sub(offset, val));
        offset = val;
    } else if (val >= wrapped_add(offset, num)) {
        num = wrapped_add(wrapped_sub(val, offset), 1);
    }
}

void FormatSpecDiscr::save(FILE* f) {
    printname(f);
    if (unset) {
        fputs("discr:\n", f);
    } else if (offset == 0) {
        fprintf(f, "discr:\t%d\n", num);
    } else {
        fprintf(f, "discr:\t%d\t%d\n", offset, wrapped_sub(wrapped_add(offset, num), 1));
    }
}

// The cell is not tested against the range; a dynamic column grows to hold it.
intfloat FormatSpecDiscr::interpret(const char* str) {
    start_conversion(unset, dynamic);
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    if (is_posint(str) || (is_negint(str) && offset < 0)) {
        int cell = wrapped_sub(get_posint(str), offset);
        if (dynamic && cell >= num) {
            num = wrapped_add(cell, 1);
        }
        return intfloat(cell);
    }
    format_warning("Bad discr value: %s\n", str);
    return intfloat(-1);
}

const char* FormatSpecDiscr::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    snprintf(represent_buffer, sizeof represent_buffer, "%lld",
             static_cast<long long>(wrapped_add(v.i, offset)));
    return represent_buffer;
}

int FormatSpecDiscr::get_discr(int val) {
    return wrapped_add(val, offset);
}

void FormatSpecDiscr::adopt(const ColumnStats& stats) {
    int low = truncated_to_int(stats.min);
    int high = truncated_to_int(stats.max);
    if (unset) {
        unset = 0;
        offset = low;
        num = wrapped_add(wrapped_sub(high, offset), 1);
        return;
    }
    if (offset > low) {
        num = wrapped_add(num, wrapped_sub(offset, low));
        offset = low;
    }
    if (wrapped_add(offset, num) <= high) {
        num = wrapped_add(wrapped_sub(high, offset), 1);
    }
}

int FormatSpecDiscr::type() {
    return FORMATSPEC_DISCR;
}

int FormatSpecDiscr::getnum() {
    return num;
}

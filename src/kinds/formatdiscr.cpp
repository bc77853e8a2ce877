#include "formatdiscr.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "classify.h"
#include "kindutil.h"

namespace {

// Represented cells wrap around at 32 bits: only cells the column never made
// can leave the int range.
int wrapped_add(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// An integer text whose value fits an int; longer ones are no values of this kind.
bool is_int(const char* s) {
    int value = 0;
    return get_int32(s, value) != 0;
}

int int_of(const char* s) {
    int value = 0;
    get_int32(s, value);
    return value;
}

// The count of a range 0 to count - 1 of int values: at most 2^31.
bool read_count(const char* s, long long& count) {
    if (!is_posint(s)) {
        return false;
    }
    while (s[0] == '0' && s[1] != '\0') {
        s++;
    }
    count = strlen(s) <= 10 ? strtoll(s, nullptr, 10) : -1;
    return count >= 0 && count <= (1LL << 31);
}

}  // namespace

FormatSpecDiscr::FormatSpecDiscr(const char* nm)
    : FormatSpec(nm), offset(0), num(0), dynamic(0), widenum(0) {}

FormatSpec* FormatSpecDiscr::copy() {
    return new FormatSpecDiscr(*this);
}

// Counts and bounds are computed in 64 bits, so no range wraps around.
long long FormatSpecDiscr::count() const {
    return num == INT_MAX || num == INT_MIN ? widenum : num;
}

void FormatSpecDiscr::set_count(long long count) {
    widenum = count;
    num = count > INT_MAX ? INT_MAX : count < INT_MIN ? INT_MIN : static_cast<int>(count);
}

// A range wholly below 0 is saved with a negative upper bound, so the upper
// bound may carry a minus sign too; otherwise such a line would not read back.
void FormatSpecDiscr::init(TokenLink* tok) {
    parse_range_arguments(
        init_name(tok), "discr", "To many discr",
        [this](const char* arg) {
            long long count = 0;
            if (!read_count(arg, count)) {
                format_warning("Strange discr format argument: %s\n", arg);
                return;
            }
            unset = 0;
            offset = 0;
            set_count(count);
        },
        [this](const char* low, const char* high) {
            if (!is_int(low) || !is_int(high)) {
                return false;
            }
            unset = 0;
            offset = int_of(low);
            set_count(static_cast<long long>(int_of(high)) - offset + 1);
            return true;
        });
}

void FormatSpecDiscr::add(const char* str) {
    int value = 0;
    if (!value_to_absorb(str, [&value](const char* s) { return classify::int32_text(s, value) != 0; },
                         "discr")) {
        return;
    }
    add_value(value);
}

void FormatSpecDiscr::add_value(int value) {
    long long val = value;
    if (unset) {
        unset = 0;
        offset = static_cast<int>(val);
        set_count(1);
    } else if (val < offset && !dynamic) {
        set_count(count() + (offset - val));
        offset = static_cast<int>(val);
    } else if (val >= offset + count()) {
        set_count(val - offset + 1);
    }
}

void FormatSpecDiscr::save(FILE* f) {
    printname(f);
    if (unset) {
        fputs("discr:\n", f);
    } else if (offset == 0) {
        fprintf(f, "discr:\t%lld\n", count());
    } else {
        fprintf(f, "discr:\t%d\t%lld\n", offset, offset + count() - 1);
    }
}

// The cell is not tested against the range; a dynamic column grows to hold it.
// A value whose cell would not fit an int is refused rather than wrapped.
intfloat FormatSpecDiscr::interpret(const char* str) {
    start_conversion(unset, dynamic);
    if (classify::unknown_text(str)) {
        return intfloat(-1);
    }
    int value = 0;
    bool whole = classify::int32_text(str, value) != 0;
    long long cell = static_cast<long long>(value) - offset;
    if (whole && (is_posint(str) || offset < 0) && cell <= INT_MAX) {
        if (dynamic && cell >= count()) {
            set_count(cell + 1);
        }
        return intfloat(static_cast<int>(cell));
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

// Gathered statistics give their exact integer bounds; others (set by hand)
// only floats, which are truncated.
void FormatSpecDiscr::adopt(const ColumnStats& stats) {
    int low = 0;
    int high = 0;
    if (!exact_int_range(stats, low, high)) {
        low = truncated_to_int(stats.min);
        high = truncated_to_int(stats.max);
    }
    if (unset) {
        unset = 0;
        offset = low;
        set_count(static_cast<long long>(high) - low + 1);
        return;
    }
    if (offset > low) {
        set_count(count() + (offset - static_cast<long long>(low)));
        offset = low;
    }
    if (offset + count() <= high) {
        set_count(static_cast<long long>(high) - offset + 1);
    }
}

int FormatSpecDiscr::type() {
    return FORMATSPEC_DISCR;
}

int FormatSpecDiscr::getnum() {
    return num;
}

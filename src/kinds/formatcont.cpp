/*
 * Column format for real numbers, kept as a range from `min` to `max`. The range comes from a
 * format line through init, or grows through add and adopt, and save writes it only once `unset`
 * is cleared.
 */
#include "formatcont.h"

#include "classify.h"
#include "kindutil.h"
#include "realtext.h"

FormatSpecCont::FormatSpecCont(const char* nm) : FormatSpec(nm), min(0), max(0) {}

FormatSpec* FormatSpecCont::copy() {
    return new FormatSpecCont(*this);
}

void FormatSpecCont::init(TokenLink* tok) {
    parse_range_arguments(
        init_name(tok), "cont", "Bad number of cont",
        [](const char* arg) {
            format_warning("Bad number of cont format arguments: %s\n", arg);
        },
        [this](const char* low, const char* high) {
            // Both bounds are tested before any field changes, so a bad pair leaves the range as
            // it was.
            if (!is_cont(low) || !is_cont(high)) {
                return false;
            }
            unset = 0;
            min = get_cont(low);
            max = get_cont(high);
            return true;
        });
}

void FormatSpecCont::add(const char* str) {
    float val = 0;
    if (value_to_absorb(str, [&val](const char* s) { return read_cont(s, val); }, "cont")) {
        take_into_range(unset, min, max, val);
    }
}

void FormatSpecCont::save(FILE* f) {
    printname(f);
    if (unset) {
        fputs("cont:\n", f);
    } else {
        fprintf(f, "cont:\t%s\t%s\n", real_text(min).text, real_text(max).text);
    }
}

// Conversion neither needs nor widens the range.
intfloat FormatSpecCont::interpret(const char* str) {
    unset = 0;
    return number_cell(str, "cont");
}

const char* FormatSpecCont::represent(intfloat v) {
    return represent_float(represent_buffer, 6, v);
}

void FormatSpecCont::adopt(const ColumnStats& stats) {
    // The bounds of an unset column are no real data, so they are replaced, not widened. A set
    // range only grows: 2 to 5 with statistics 3 to 9 becomes 2 to 9.
    if (unset) {
        unset = 0;
        min = stats.min;
        max = stats.max;
        return;
    }
    if (min > stats.min) {
        min = stats.min;
    }
    if (max < stats.max) {
        max = stats.max;
    }
}

int FormatSpecCont::type() {
    return FORMATSPEC_CONT;
}

#include "formatunknown.h"
#include "table.h"

#include <climits>

#include "classify.h"
#include "kindutil.h"

FormatSpecUnknown::FormatSpecUnknown(const char* nm) : FormatSpec(nm) {}

FormatSpecUnknown::FormatSpecUnknown(const FormatSpecUnknown& other)
    : FormatSpec(other), ColumnStats(other) {
    table = other.table ? other.table->copy() : nullptr;
}

FormatSpecUnknown::~FormatSpecUnknown() {
    delete table;
}

FormatSpec* FormatSpecUnknown::copy() {
    return new FormatSpecUnknown(*this);
}

// Only the name is read: the statistics of an "unknown:" line are rebuilt
// from the data.
void FormatSpecUnknown::init(TokenLink* tok) {
    init_name(tok);
    const char* keyword = tok ? tok->token : name;
    format_warning("Unknown format type: %s\n", keyword ? keyword : "");
}

void FormatSpecUnknown::add(const char* str) {
    if (classify::unknown_text(str)) {
        return;
    }
    float val = get_cont(str);
    int whole = 0;
    bool fits = classify::int32_text(str, whole) != 0;
    if (unset) {
        unset = 0;
        min = max = val;
        allint = fits;
        intmin = intmax = whole;
        nseen = num = 1;
        table = new IndexTable();
        table->insert(str);
        return;
    }
    widen_range(min, max, val);
    if (!fits) {
        allint = 0;
    } else if (whole < intmin) {
        intmin = whole;
    } else if (whole > intmax) {
        intmax = whole;
    }
    // Saturates: only "more than 500" is ever asked of the count.
    if (nseen < INT_MAX) {
        nseen++;
    }
    // The table's count tells whether the text was new: one lookup per value.
    int held = table->length();
    table->insert(str);
    num += table->length() - held;
}

void FormatSpecUnknown::save(FILE* f) {
    printname(f);
    if (unset) {
        fputs("unknown:\n", f);
    } else {
        fprintf(f, "unknown:\t%g\t%g\t%d\n", static_cast<double>(min), static_cast<double>(max),
                num);
    }
    format_warning("Unknown format type saved\n");
}

intfloat FormatSpecUnknown::interpret(const char*) {
    return intfloat(-1);
}

int FormatSpecUnknown::type() {
    return FORMATSPEC_UNKNOWN;
}

bool exact_int_range(const ColumnStats& stats, int& low, int& high) {
    if (!stats.allint || static_cast<float>(stats.intmin) != stats.min ||
        static_cast<float>(stats.intmax) != stats.max) {
        return false;
    }
    low = stats.intmin;
    high = stats.intmax;
    return true;
}

// The base's usurp lives here, where the undecided column is known: a column
// that has seen no value yet has nothing to hand over.
void FormatSpec::usurp(FormatSpecUnknown* ele) {
    if (ele && !ele->unset) {
        adopt(*ele);
    }
}

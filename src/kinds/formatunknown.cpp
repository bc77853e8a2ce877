#include "formatunknown.h"
#include "table.h"

#include <climits>
#include <cmath>

FormatSpecUnknown::FormatSpecUnknown(const char* nm)
    : FormatSpec(nm), min(0), max(0), num(0), nseen(0), table(nullptr) {}

FormatSpecUnknown::~FormatSpecUnknown() {
    delete table;
}

FormatSpec* FormatSpecUnknown::copy() {
    FormatSpecUnknown* dup = new FormatSpecUnknown(name);
    dup->unset = unset;
    dup->min = min;
    dup->max = max;
    dup->num = num;
    dup->nseen = nseen;
    dup->table = table ? table->copy() : nullptr;
    return dup;
}

// Only the name is read: the statistics of an "unknown:" line are rebuilt
// from the data.
void FormatSpecUnknown::init(TokenLink* tok) {
    delete[] name;
    name = stripname(tok);
    const char* keyword = tok ? tok->token : name;
    format_warning("Unknown format type: %s\n", keyword ? keyword : "");
}

void FormatSpecUnknown::add(const char* str) {
    if (is_unknown(str)) {
        return;
    }
    float val = get_cont(str);
    if (unset) {
        unset = 0;
        min = max = val;
        nseen = num = 1;
        table = new IndexTable();
        table->insert(str);
        return;
    }
    // Ordered comparisons: a not-a-number value never widens the range, and a
    // not-a-number end is never replaced.
    if (val < min) {
        min = val;
    } else if (val > max) {
        max = val;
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

int truncated_to_int(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    if (f >= 2147483648.0f) {
        return INT_MAX;
    }
    if (f < -2147483648.0f) {
        return INT_MIN;
    }
    return static_cast<int>(f);
}

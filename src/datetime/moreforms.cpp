#include "moreforms.h"

#include <cstring>

int global_datetime_more_forms = 0;

// Each month-first built-in form has its day-first twin here, tried after it,
// so that a first number above 12 chooses the day-first reading.
// A two-digit year is tried before a four-digit one: its match must not end in
// front of a digit, while a four-digit year's conversion would take 14 as a year.
const char* const kMoreDateForms[] = {"%d/%m/%y", "%d/%m/%Y", "%Y/%m/%d",
                                      "%d.%m.%y", "%d.%m.%Y", "%d-%m-%Y"};
const int kMoreDateFormCount = sizeof kMoreDateForms / sizeof kMoreDateForms[0];

const char kIsoDateForm[] = "%Y-%m-%d";

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool are_digits(const char* s, int n) {
    for (int k = 0; k < n; k++) {
        if (!is_digit(s[k])) {
            return false;
        }
    }
    return true;
}

// The length of a zone at `s` that ends the text, or 0.
size_t zone_length(const char* s) {
    if (s[0] == 'Z') {
        return s[1] == '\0' ? 1 : 0;
    }
    if (s[0] != '+' && s[0] != '-') {
        return 0;
    }
    if (are_digits(s + 1, 2) && s[3] == ':' && are_digits(s + 4, 2) && s[6] == '\0') {
        return 6;
    }
    return are_digits(s + 1, 4) && s[5] == '\0' ? 5 : 0;
}

void write_literal(const char*& cur, char*& out, size_t n) {
    memcpy(out, cur, n);
    out += n;
    *out = '\0';
    cur += n;
}

struct Twin {
    const char* month_first;
    const char* day_first;
};

const Twin kTwins[] = {{"%m/%d/%Y", "%d/%m/%Y"}, {"%m/%d/%y", "%d/%m/%y"}};

}  // namespace

bool take_iso_time_mark(const char*& cur, char*& out) {
    if (cur[0] != 'T' || !is_digit(cur[1])) {
        return false;
    }
    write_literal(cur, out, 1);
    return true;
}

bool take_zone_suffix(const char*& cur, char*& out) {
    size_t n = zone_length(cur);
    if (n == 0) {
        return false;
    }
    write_literal(cur, out, n);
    return true;
}

std::string day_first_twin(const char* form) {
    std::string text = form;
    for (const Twin& twin : kTwins) {
        size_t at = text.find(twin.month_first);
        if (at != std::string::npos) {
            return text.replace(at, strlen(twin.month_first), twin.day_first);
        }
    }
    return std::string();
}

// strptime is POSIX; the strict language modes hide it unless asked for.
#if !defined(_GNU_SOURCE) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif

#include "dtparse.h"

#include <ctime>

namespace {

// Conversion letters to their entry (1-based; 0 for any other character), so
// that finding one is a single load rather than a jump through a table.
struct PlainLetters {
    unsigned char entry[256] = {};
    constexpr PlainLetters() {
        for (int k = 0; kPlainLetters[k]; k++) {
            entry[static_cast<unsigned char>(kPlainLetters[k])] = static_cast<unsigned char>(k + 1);
        }
    }
};

constexpr PlainLetters kPlainLetterEntries;

unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// One number of a conversion as strptime reads it: blanks passed over, then
// at least one digit and at most the width, stopping early once another digit
// would pass the highest value; the value must lie in the range.
const char* read_number(const char* s, const PlainConversion& conversion, int& value) {
    unsigned digit = digit_value(*s);
    if (digit > 9) {
        while (is_parse_blank(*s)) {
            s++;
        }
        digit = digit_value(*s);
        if (digit > 9) {
            return nullptr;
        }
    }
    value = static_cast<int>(digit);
    s++;
    for (int width = conversion.width - 1;
         width > 0 && value <= conversion.room && (digit = digit_value(*s)) <= 9; width--) {
        value = value * 10 + static_cast<int>(digit);
        s++;
    }
    return value < conversion.low || value > conversion.high ? nullptr : s;
}

// The direct parse of parse_datetime_text. Fields are set as their conversions
// are read, also when a later one fails, as strptime does. Meeting a conversion
// it does not read, it clears `plain` and stops: the parse so far matched what
// strptime does over the same part of the form, so strptime, started again,
// sets the same fields and either fails later or gives the whole result; a
// failure before that point is strptime's failure too.
const char* parse_plain_form(const char* s, const char* spec, struct tm* t, bool& plain) {
    for (const char* f = spec; *f; f++) {
        if (*f != '%') {
            if (is_parse_blank(*f)) {
                while (is_parse_blank(*s)) {
                    s++;
                }
            } else if (*s++ != *f) {
                return nullptr;
            }
            continue;
        }
        if (*++f == '%') {
            if (*s++ != '%') {
                return nullptr;
            }
            continue;
        }
        const PlainConversion* conversion = plain_conversion(*f);
        if (!conversion) {
            plain = false;
            return nullptr;
        }
        int value = 0;
        s = read_number(s, *conversion, value);
        if (!s) {
            return nullptr;
        }
        t->*conversion->field = value - conversion->bias;
    }
    return s;
}

}  // namespace

const PlainConversion* plain_conversion(char letter) {
    int entry = kPlainLetterEntries.entry[static_cast<unsigned char>(letter)];
    return entry ? &kPlainConversions[entry - 1] : nullptr;
}

const char* parse_datetime_text(const char* str, const char* spec, struct tm* t) {
    if (parses_plain_forms_directly()) {
        bool plain = true;
        const char* end = parse_plain_form(str, spec, t, plain);
        if (plain) {
            return end;
        }
    }
    return strptime(str, spec, t);
}

bool parsed_day_exists(const struct tm& t) {
    return t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 &&
           t.tm_mday <= days_in_month(t.tm_year + 1900, t.tm_mon + 1);
}

int chunk_seconds(const char* str, int& ms, int& secs, int& frac) {
    if (str[0] != '1') {
        return 0;
    }
    int digits = 0;
    long long value = 0;
    for (; digits < 15 && is_digit(str[digits]); digits++) {
        value = value * 10 + (str[digits] - '0');
    }
    if (str[digits] != '\0' || (digits != 10 && digits != 13)) {
        return 0;
    }
    ms = digits == 13;
    secs = static_cast<int>(ms ? value / 1000 : value);
    frac = static_cast<int>(ms ? value % 1000 : 0);
    return 1;
}

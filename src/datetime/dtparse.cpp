// strptime is POSIX; the strict language modes hide it unless asked for.
#if !defined(_GNU_SOURCE) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif

#include "dtparse.h"

#include <ctime>

namespace {

// White space as strptime sees it in the default locale.
bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The direct parse follows the GNU C library's strptime; with another
// library every form goes to that library's own.
#ifdef __GLIBC__
const bool parse_directly = true;
#else
const bool parse_directly = false;
#endif

// A conversion the direct parse reads: the number's range and width, the
// field it sets with `bias` subtracted, and high / 10, the largest value that
// another digit may follow.
struct PlainConversion {
    int low;
    int high;
    int width;
    int tm::*field;
    int bias;
    int room;
};

const PlainConversion kPlainConversions[] = {
    {0, 9999, 4, &tm::tm_year, 1900, 999}, {1, 12, 2, &tm::tm_mon, 1, 1},
    {1, 31, 2, &tm::tm_mday, 0, 3},        {0, 23, 2, &tm::tm_hour, 0, 2},
    {0, 59, 2, &tm::tm_min, 0, 5},         {0, 61, 2, &tm::tm_sec, 0, 6},
};

// Conversion letters to their entry (1-based; 0 for any other character), so
// that finding one is a single load rather than a jump through a table.
struct PlainLetters {
    unsigned char entry[256] = {};
    constexpr PlainLetters() {
        const char letters[] = "YmdHMS";
        for (int k = 0; letters[k]; k++) {
            entry[static_cast<unsigned char>(letters[k])] = static_cast<unsigned char>(k + 1);
        }
    }
};

constexpr PlainLetters kPlainLetters;

const PlainConversion* plain_conversion(char letter) {
    int entry = kPlainLetters.entry[static_cast<unsigned char>(letter)];
    return entry ? &kPlainConversions[entry - 1] : nullptr;
}

unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// One number of a conversion as strptime reads it: blanks passed over, then
// at least one digit and at most the width, stopping early once another digit
// would pass the highest value; the value must lie in the range.
const char* read_number(const char* s, const PlainConversion& conversion, int& value) {
    unsigned digit = digit_value(*s);
    if (digit > 9) {
        while (is_blank(*s)) {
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
            if (is_blank(*f)) {
                while (is_blank(*s)) {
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

const char* parse_datetime_text(const char* str, const char* spec, struct tm* t) {
    if (parse_directly) {
        bool plain = true;
        const char* end = parse_plain_form(str, spec, t, plain);
        if (plain) {
            return end;
        }
    }
    return strptime(str, spec, t);
}

int days_in_month(int year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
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

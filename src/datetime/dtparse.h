#ifndef COLSIFT_DTPARSE_H
#define COLSIFT_DTPARSE_H

// Reading date/time text: the strptime-like parse and the epoch counts.
// Private to the library; declared here for the date/time code and its tests.

#include <ctime>

// Room for a form specification, and for the text of one cell.
const int kFormSize = 80;

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// White space as strptime sees it in the default locale: a blank in a form
// matches any run of it, and a number may follow some.
constexpr bool is_parse_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number of days of a month (1-12) of a year, leap years counted.
inline int days_in_month(int year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// Whether parse_datetime_text reads the forms made only of %Y %m %d %H %M %S,
// %% and other characters itself: under the GNU C library, whose strptime it
// follows; under another library strptime reads every form.
constexpr bool parses_plain_forms_directly() {
#ifdef __GLIBC__
    return true;
#else
    return false;
#endif
}

// Whether the date of a parsed record exists: its day lies within its month.
bool parsed_day_exists(const struct tm& t);

// Accepts a count of seconds (10 digits) or milliseconds (13 digits) since
// 1970 starting with 1; sets ms to 1 for milliseconds, secs to the whole
// seconds and frac to the milliseconds within the second.
int chunk_seconds(const char* str, int& ms, int& secs, int& frac);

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

// The conversions the direct parse reads, in the order of their letters:
// year, month, day, hour, minute, second.
inline constexpr char kPlainLetters[] = "YmdHMS";
inline constexpr PlainConversion kPlainConversions[] = {
    {0, 9999, 4, &tm::tm_year, 1900, 999}, {1, 12, 2, &tm::tm_mon, 1, 1},
    {1, 31, 2, &tm::tm_mday, 0, 3},        {0, 23, 2, &tm::tm_hour, 0, 2},
    {0, 59, 2, &tm::tm_min, 0, 5},         {0, 61, 2, &tm::tm_sec, 0, 6},
};

// The conversion of a letter that the direct parse reads, or null.
const PlainConversion* plain_conversion(char letter);

// Parses `str` against `spec` as strptime does, giving what it gives (the
// first character not consumed, or null) and setting the same year, month,
// day, hour, minute and second in `t` (weekday and day of year are not
// computed). Forms made only of %Y %m %d %H %M %S, %% and other characters are
// parsed directly under the GNU C library, whose strptime this follows; any
// other form is read directly up to its first other conversion and then handed
// to strptime, and under another library every form goes to strptime.
const char* parse_datetime_text(const char* str, const char* spec, struct tm* t);

#endif

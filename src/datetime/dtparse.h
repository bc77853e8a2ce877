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

// The number of days of a month (1-12) of a year, leap years counted.
int days_in_month(int year, int month);

// Whether the date of a parsed record exists: its day lies within its month.
bool parsed_day_exists(const struct tm& t);

// Accepts a count of seconds (10 digits) or milliseconds (13 digits) since
// 1970 starting with 1; sets ms to 1 for milliseconds, secs to the whole
// seconds and frac to the milliseconds within the second.
int chunk_seconds(const char* str, int& ms, int& secs, int& frac);

// Parses `str` against `spec` as strptime does, giving what it gives (the
// first character not consumed, or null) and setting the same year, month,
// day, hour, minute and second in `t` (weekday and day of year are not
// computed). Forms made only of %Y %m %d %H %M %S, %% and other characters are
// parsed directly under the GNU C library, whose strptime this follows; any
// other form is read directly up to its first other conversion and then handed
// to strptime, and under another library every form goes to strptime.
const char* parse_datetime_text(const char* str, const char* spec, struct tm* t);

#endif

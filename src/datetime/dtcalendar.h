#ifndef COLSIFT_DTCALENDAR_H
#define COLSIFT_DTCALENDAR_H

// Calendar arithmetic of date/time cells: days since 1970-01-01, seconds since
// midnight, both combined, or whole seconds since 1970. Private to the library.

#include <ctime>

// The cell of a text under a settled form, or -1 when it does not convert.
int datetime_cell(const char* str, int bits, const char* spec);

// The fields a clock form is parsed into before its text is read: those
// without a conversion stay at day 1, time 0:00:00, year 1900.
inline struct tm clock_preset() {
    struct tm t = {};
    t.tm_mday = 1;
    t.tm_wday = -1;
    t.tm_yday = -1;
    return t;
}

// The cell of the fields parsed under a clock form with these bits, or -1
// when the date does not exist or lies outside 1970-2037, or the time is
// past 23:59:59.
int clock_cell(const struct tm& t, int bits);

// check_datetime, and a form found only when the text also converts under it:
// a form is chosen by a value it accepts (1/86 reads as day 1 of August in the
// year 6, which no cell holds). On 0 the out-parameters are as they were.
int check_datetime_value(const char* str, int mask, int& bits, const char*& spec);

// Writes the fields under the form into `buf` (room for kFormSize) and gives
// the end of the text; an empty text when it does not fit.
char* string_formated_datetime(char* buf, int bits, const char* spec, int year, int month, int day,
                               int hour, int minute, int second);

// The date `days` after 1970-01-01: years counted from 1970, month and day from 1.
void date_of_day_count(int days, int& year, int& month, int& day);

#endif

#ifndef COLSIFT_DTCALENDAR_H
#define COLSIFT_DTCALENDAR_H

// Calendar arithmetic of date/time cells: days since 1970-01-01, seconds since
// midnight, both combined, or whole seconds since 1970. Private to the library.

// The cell of a text under a settled form, or -1 when it does not convert.
int datetime_cell(const char* str, int bits, const char* spec);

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

#ifndef COLSIFT_DTCLOCK_H
#define COLSIFT_DTCLOCK_H

// The cell of parsed clock fields: days since 1970-01-01, seconds since
// midnight, or both combined. Inline, since a settled column computes it for
// every value. Private to the library.

#include "dtforms.h"
#include "dtparse.h"

namespace dtclock {

// Cells hold the years 1970 to 2037, where every fourth year is a leap year.
inline bool is_leap(int year_offset) {
    return (1970 + year_offset) % 4 == 0;
}

// The days of a year before the first of each month, in a common and a leap year.
inline constexpr int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                           {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

inline int days_since_epoch(int year_offset, int month, int day) {
    return kDaysBefore[is_leap(year_offset)][month - 1] + day - 1 + 365 * year_offset +
           (year_offset + 1) / 4;
}

// A day past its month's length is no date (2023-02-31 does not run on into
// March). Within the years cells hold, days_in_month's leap rule is is_leap's.
inline bool valid_date(int year_offset, int month, int day) {
    static const int kLengths[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    return year_offset >= 0 && year_offset <= 67 && month >= 1 && month <= 12 && day >= 1 &&
           day <= kLengths[is_leap(year_offset)][month - 1];
}

inline bool valid_time(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The fields as a struct tm holds them (years from 1900, months from 0); only
// those the bits name are read. -1 when the date does not exist or lies
// outside 1970-2037, or the time is past 23:59:59.
inline int fields_cell(int bits, int tm_year, int tm_mon, int mday, int hour, int minute,
                       int second) {
    int days = 0;
    int seconds = 0;
    if (bits & DATETIME_DATE) {
        int year = tm_year - 70;
        int month = tm_mon + 1;
        if (!valid_date(year, month, mday)) {
            return -1;
        }
        days = days_since_epoch(year, month, mday);
    }
    if (bits & DATETIME_TIME) {
        if (!valid_time(hour, minute, second)) {
            return -1;
        }
        seconds = hour * 3600 + minute * 60 + second;
    }
    if ((bits & DATETIME_CLOCK_FORMS) == DATETIME_CLOCK_FORMS) {
        return days * 86400 + seconds;
    }
    return (bits & DATETIME_DATE) ? days : seconds;
}

}  // namespace dtclock

#endif

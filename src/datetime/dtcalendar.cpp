#include "dtcalendar.h"

#include <ctime>

#include "dtforms.h"
#include "dtparse.h"

namespace {

const int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Text to fields under a form; fields without a conversion keep the preset
// (day 1, time 0:00:00, year 1900).
int chunk_formated_datetime(const char* str, int bits, const char* spec, int& year, int& month,
                            int& day, int& hour, int& minute, int& second) {
    struct tm t = {};
    t.tm_mday = 1;
    t.tm_wday = -1;
    t.tm_yday = -1;
    if (!spec || !parse_datetime_text(str, spec, &t)) {
        return 0;
    }
    if (bits & DATETIME_TIME) {
        hour = t.tm_hour;
        minute = t.tm_min;
        second = t.tm_sec;
    }
    if (bits & DATETIME_DATE) {
        year = t.tm_year - 70;
        month = t.tm_mon + 1;
        day = t.tm_mday;
    }
    return 1;
}

bool is_leap(int year_offset) {
    return (1970 + year_offset) % 4 == 0;
}

int year_length(int year_offset) {
    return is_leap(year_offset) ? 366 : 365;
}

int days_since_epoch(int year_offset, int month, int day) {
    return kDaysBefore[is_leap(year_offset)][month - 1] + day - 1 + 365 * year_offset +
           (year_offset + 1) / 4;
}

// A day past its month's length is no date (2023-02-31 does not run on into March).
bool valid_date(int year_offset, int month, int day) {
    return year_offset >= 0 && year_offset <= 67 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(1970 + year_offset, month);
}

bool valid_time(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace

char* string_formated_datetime(char* buf, int bits, const char* spec, int year, int month, int day,
                               int hour, int minute, int second) {
    struct tm t = {};
    if (bits & DATETIME_TIME) {
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
    }
    if (bits & DATETIME_DATE) {
        t.tm_year = year + 70;
        t.tm_mon = month - 1;
        t.tm_mday = day;
    }
    t.tm_wday = -1;
    t.tm_yday = -1;
    size_t n = strftime(buf, kFormSize, spec, &t);
    buf[n] = '\0';  // strftime leaves the buffer undefined when nothing fits
    return buf + n;
}


int datetime_cell(const char* str, int bits, const char* spec) {
    if (bits & DATETIME_NUMBER_FORMS) {
        int ms = 0, secs = 0, frac = 0;
        if (!chunk_seconds(str, ms, secs, frac)) {
            return -1;
        }
        return secs + (ms && frac > 500 ? 1 : 0);
    }
    if (!(bits & DATETIME_CLOCK_FORMS)) {
        return -1;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!chunk_formated_datetime(str, bits, spec, year, month, day, hour, minute, second)) {
        return -1;
    }
    int days = 0;
    int seconds = 0;
    if (bits & DATETIME_DATE) {
        if (!valid_date(year, month, day)) {
            return -1;
        }
        days = days_since_epoch(year, month, day);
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

int check_datetime_value(const char* str, int mask, int& bits, const char*& spec) {
    int found = 0;
    const char* form = nullptr;
    if (!check_datetime(str, mask, found, form)) {
        return 0;
    }
    if (datetime_cell(str, found, form) == -1) {
        delete[] form;
        return 0;
    }
    bits = found;
    spec = form;
    return 1;
}

void date_of_day_count(int d, int& year, int& month, int& day) {
    year = 0;
    while (d >= year_length(year)) {
        d -= year_length(year);
        year++;
    }
    const int* before = kDaysBefore[is_leap(year)];
    month = 12;
    while (month > 1 && before[month - 1] > d) {
        month--;
    }
    day = d - before[month - 1] + 1;
}

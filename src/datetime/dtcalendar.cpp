/*
 * Turns dates and times between text, calendar fields and the integer cell that stores them.
 * check_datetime_value finds a text's form and accepts it only if datetime_cell can convert it
 * under that form, where -1 means failure. Years are offsets from 1970 here, except in a struct
 * tm, which counts from 1900.
 */
#include "dtcalendar.h"

#include <ctime>

#include "dtclock.h"
#include "dtforms.h"
#include "dtparse.h"

namespace {

using dtclock::is_leap;
using dtclock::kDaysBefore;

int year_length(int year_offset) {
    return is_leap(year_offset) ? 366 : 365;
}

}  // namespace

// `buf` must hold kFormSize bytes; the result points at the terminating null, so a caller can
// append there.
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

int clock_cell(const struct tm& t, int bits) {
    return dtclock::fields_cell(bits, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                                t.tm_sec);
}

int datetime_cell(const char* str, int bits, const char* spec) {
    if (bits & DATETIME_NUMBER_FORMS) {
        int ms = 0, secs = 0, frac = 0;
        if (!chunk_seconds(str, ms, secs, frac)) {
            return -1;
        }
        // Rounds to the nearest second: a fraction of 501 adds one, 500 does not.
        return secs + (ms && frac > 500 ? 1 : 0);
    }
    if (!(bits & DATETIME_CLOCK_FORMS)) {
        return -1;
    }
    struct tm t = clock_preset();
    if (!spec || !parse_datetime_text(str, spec, &t)) {
        return -1;
    }
    return clock_cell(t, bits);
}

int check_datetime_value(const char* str, int mask, int& bits, const char*& spec) {
    int found = 0;
    const char* form = nullptr;
    if (!check_datetime(str, mask, found, form)) {
        return 0;
    }
    if (datetime_cell(str, found, form) == -1) {
        // On failure `bits` and `spec` stay as they were; on success the array passes to the
        // caller through `spec`.
        delete[] form;
        return 0;
    }
    bits = found;
    spec = form;
    return 1;
}

// `d` counts from 0 and must not be negative. 400 gives year 1 with 35 days left, and 35 - 31 + 1
// makes it 5 February 1971.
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

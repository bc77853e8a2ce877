#ifndef COLSIFT_MOREFORMS_H
#define COLSIFT_MOREFORMS_H

// The date and time layouts recognised on request beyond the built-in ones:
// ISO 8601 date-times with a T, year-first dates with slashes, day-first dates.
// Text helpers only; the recognition itself stays in formattime.

#include <string>

extern int global_datetime_more_forms;

// The date forms tried, in this order, after the built-in ones have failed.
extern const char* const kMoreDateForms[];
extern const int kMoreDateFormCount;

// The built-in date form after which a T may join a time to the date.
extern const char kIsoDateForm[];

// A T between an ISO date and a digit: moves the cursor past it, writes it
// into the form at `out` (NUL-terminated, `out` left on the NUL).
bool take_iso_time_mark(const char*& cur, char*& out);

// A zone that ends the text right after an ISO date-time's time: Z, or an
// offset +hh:mm, -hh:mm, +hhmm or -hhmm. It is written into the form as it
// stands, so the column holds the clock time of that one zone and a value in
// another zone does not fit. Moves the cursor to the end.
bool take_zone_suffix(const char*& cur, char*& out);

// The day-first form that reads the same text as `form` with day and month
// the other way round, or empty when `form` has no month-first date.
std::string day_first_twin(const char* form);

// While the values of a date/time column fit both its month-first form and the
// day-first twin, the twin with the range it would give.
struct DatetimeChoice {
    std::string form;
    int first;
    int last;
};

#endif

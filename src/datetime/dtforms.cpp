// strptime is POSIX; the strict language modes hide it unless asked for.
#if !defined(_GNU_SOURCE) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif

#include "dtforms.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "dtparse.h"
#include "moreforms.h"

namespace {

const int kMaxRun = 12;

// Built-in forms in the order they are tried; the first match of a group wins.
const char* const kTimeForms[] = {"%I:%M:%S %p", "%I:%M %p", "%H:%M:%S", "%H:%M"};
const char* const kDateForms[] = {"%y-%m-%d", "%Y-%m-%d", "%m/%d/%y", "%m/%d/%Y",
                                  "%d/%m %Y", "%b %d %Y", "%d %b %Y"};

// Printable ASCII that is neither a letter, a digit nor the at sign.
bool is_separator(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x2F) || (u >= 0x3A && u <= 0x3F) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

// Walks the separator run at `text` as it is written into a form: a run of
// spaces becomes one space; a leading run of spaces alone and spaces at the
// end of the text are dropped (spaces in front of a leading run's first other
// character stay, as the literal behind them would not match without them,
// and a blank in a form matches any number of blanks); a percent sign is
// written as "%%" so that the form reads it back literally. Stops once more
// than kMaxRun characters would be written. Writes them into `dest` when
// given (no NUL); returns their number and sets `passed` to the text used.
int separator_run(const char* text, bool leading, char* dest, int& passed) {
    int count = 0;
    bool space = false;
    auto put = [&](char c) {
        for (int k = c == '%' ? 2 : 1; k > 0; k--) {
            if (dest) {
                dest[count] = c;
            }
            count++;
        }
    };
    int n = 0;
    for (; count <= kMaxRun && is_separator(text[n]); n++) {
        if (text[n] == ' ') {
            space = true;
            continue;
        }
        if (space) {
            put(' ');
        }
        space = false;
        put(text[n]);
    }
    if (space && text[n] != '\0' && !(leading && count == 0)) {
        put(' ');
    }
    passed = n;
    return count;
}

// Takes the separator run at the cursor into the form: written at `out`
// (NUL-terminated), or with `reserve` only its room kept for later.
int check_datetime_internal_transfer(const char*& cur, char*& out, int leading, int reserve) {
    int passed = 0;
    int count = separator_run(cur, leading, nullptr, passed);
    if (count == 0 || count > kMaxRun) {
        return 0;
    }
    if (!reserve) {
        separator_run(cur, leading, out, passed);
        out[count] = '\0';
    }
    cur += passed;
    out += count;
    return 1;
}

// Parses one built-in form at the cursor and copies the form to `out`. A parse
// that stops in front of a digit has read only part of a number (a two-digit
// year of a four-digit one) and is no match; nor is a date whose day does not
// exist (every built-in date form has a day and a year).
int check_datetime_internal_match(const char*& cur, const char* form, char*& out) {
    struct tm scratch = {};
    const char* end = strptime(cur, form, &scratch);
    if (!end || is_digit(*end) || (strstr(form, "%d") && !parsed_day_exists(scratch))) {
        return 0;
    }
    size_t len = strlen(form);
    memcpy(out, form, len + 1);
    cur = end;
    out += len;
    return 1;
}

bool ends_in_seconds(const char* form) {
    size_t len = strlen(form);
    return len > 0 && form[len - 1] == 'S';
}

// A fraction of a second is read past but not recorded in the form.
void skip_fraction(const char*& cur) {
    cur++;
    while (is_digit(*cur)) {
        cur++;
    }
}

// `fraction` tells whether a fraction of a second was passed over; `iso`, that
// the time follows an ISO date's T and may end in a zone.
bool match_time(const char*& cur, char*& out, bool& fraction, bool iso) {
    for (const char* form : kTimeForms) {
        if (!check_datetime_internal_match(cur, form, out)) {
            continue;
        }
        fraction = ends_in_seconds(form) && *cur == '.';
        if (fraction) {
            skip_fraction(cur);
        } else if (!(iso && take_zone_suffix(cur, out))) {
            check_datetime_internal_transfer(cur, out, 0, 0);
        }
        return true;
    }
    return false;
}

// With `more`, the more date forms are tried after the built-in ones, and an
// ISO date may be joined to its time by a T (`iso` then tells so).
bool match_date(const char*& cur, char*& out, bool more, bool& iso) {
    for (const char* form : kDateForms) {
        if (check_datetime_internal_match(cur, form, out)) {
            iso = more && strcmp(form, kIsoDateForm) == 0 && take_iso_time_mark(cur, out);
            if (!iso) {
                check_datetime_internal_transfer(cur, out, 0, 0);
            }
            return true;
        }
    }
    for (int k = 0; more && k < kMoreDateFormCount; k++) {
        if (check_datetime_internal_match(cur, kMoreDateForms[k], out)) {
            check_datetime_internal_transfer(cur, out, 0, 0);
            return true;
        }
    }
    return false;
}

// Recognises an optional leading separator run, then a time and/or a date in
// either order, each followed by a separator run, and nothing else. Returns
// the new[] form and sets `found` to its time/date bits, or returns null.
char* clock_form(const char* str, int mask, int& found, bool more) {
    std::unique_ptr<char[]> form(new char[kFormSize]);
    form[0] = '\0';
    char* out = form.get();
    const char* cur = str;
    bool leading = check_datetime_internal_transfer(cur, out, 1, 1);
    bool fraction = false;
    bool iso = false;
    bool time = (mask & DATETIME_TIME) && match_time(cur, out, fraction, false);
    // The form cannot record a fraction, so nothing may follow one: a date
    // reached over blanks would give a form that the text does not fit.
    bool date = (mask & DATETIME_DATE) && !fraction && match_date(cur, out, more, iso);
    if (date && !time && (mask & DATETIME_TIME)) {
        time = match_time(cur, out, fraction, iso);
    }
    if (*cur != '\0' || !(time || date)) {
        return nullptr;
    }
    if (leading) {
        int passed = 0;
        separator_run(str, true, form.get(), passed);
    }
    found = (time ? DATETIME_TIME : 0) | (date ? DATETIME_DATE : 0);
    return form.release();
}

}  // namespace

void set_datetime_more_forms(int on) {
    global_datetime_more_forms = on ? 1 : 0;
}

int get_datetime_more_forms() {
    return global_datetime_more_forms;
}

int check_datetime(const char* str, int mask, int& bits, const char*& spec) {
    return check_datetime_forms(str, mask, bits, spec, global_datetime_more_forms);
}

int check_datetime_forms(const char* str, int mask, int& bits, const char*& spec, int more) {
    if (mask & DATETIME_CLOCK_FORMS) {
        int found = 0;
        if (char* form = clock_form(str, mask, found, more != 0)) {
            bits = found;
            spec = form;
            return 1;
        }
    }
    int ms = 0, secs = 0, frac = 0;
    if ((mask & DATETIME_NUMBER_FORMS) && chunk_seconds(str, ms, secs, frac)) {
        bits = ms ? DATETIME_MILLISEC : DATETIME_SECONDS;
        spec = nullptr;
        return 1;
    }
    return 0;
}

int check_formated_datetime(const char* str, int bits, const char* spec) {
    if (bits & DATETIME_CLOCK_FORMS) {
        // A form without a day reads day 1, one without a year a leap year.
        struct tm scratch = {};
        scratch.tm_mday = 1;
        scratch.tm_year = 2000 - 1900;
        const char* cur = spec ? parse_datetime_text(str, spec, &scratch) : nullptr;
        if (!cur || ((bits & DATETIME_DATE) && !parsed_day_exists(scratch))) {
            return 0;
        }
        if (ends_in_seconds(spec) && *cur == '.') {
            skip_fraction(cur);
        }
        while (*cur == ' ') {
            cur++;
        }
        return *cur == '\0';
    }
    if (bits & DATETIME_NUMBER_FORMS) {
        int ms = 0, secs = 0, frac = 0;
        return chunk_seconds(str, ms, secs, frac) &&
               bits == (ms ? DATETIME_MILLISEC : DATETIME_SECONDS);
    }
    return 0;
}

// Formats the moment 2001-02-03 04:05:06 with the form and parses it back:
// the fields that survive tell which parts the form carries.
int validate_datetime_format(const char* spec, int& bits) {
    struct tm sample = {};
    sample.tm_year = 101;
    sample.tm_mon = 1;
    sample.tm_mday = 3;
    sample.tm_hour = 4;
    sample.tm_min = 5;
    sample.tm_sec = 6;
    sample.tm_wday = -1;
    sample.tm_yday = -1;
    char text[kFormSize];
    if (strftime(text, sizeof text, spec, &sample) == 0) {
        return 0;
    }
    struct tm parsed = {};
    parsed.tm_wday = -1;
    parsed.tm_yday = -1;
    if (!strptime(text, spec, &parsed)) {
        return 0;
    }
    int found = 0;
    if (parsed.tm_hour == 4 && parsed.tm_min == 5 && (parsed.tm_sec == 6 || parsed.tm_sec == 0)) {
        found = DATETIME_TIME | DATETIME_EXPLICIT;
    }
    if (parsed.tm_year == 101 && parsed.tm_mon == 1 &&
        (parsed.tm_mday == 3 || (found == 0 && parsed.tm_mday == 0))) {
        found |= DATETIME_DATE | DATETIME_EXPLICIT;
    }
    bits = found;
    return 1;
}

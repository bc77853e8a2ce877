// strptime is POSIX; the strict language modes hide it unless asked for.
#if !defined(_GNU_SOURCE) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif

#include "formattime.h"

#include <cstring>
#include <ctime>

#include "formatunknown.h"
#include "readtokens.h"
#include "table.h"

namespace {

const int kFormSize = 80;
const int kMaxRun = 12;
const int kClockBits = DATETIME_TIME | DATETIME_DATE;
const int kNumberBits = DATETIME_SECONDS | DATETIME_MILLISEC;
const int kFoundBits = kClockBits | kNumberBits;

// Built-in forms in the order they are tried; the first match of a group wins.
const char* const kTimeForms[] = {"%I:%M:%S %p", "%I:%M %p", "%H:%M:%S", "%H:%M"};
const char* const kDateForms[] = {"%y-%m-%d", "%Y-%m-%d", "%m/%d/%y", "%m/%d/%Y",
                                  "%d/%m %Y", "%b %d %Y", "%d %b %Y"};

const int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Shared by every date/time column; each represent overwrites it.
char represent_buffer[kFormSize];

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Printable ASCII that is neither a letter, a digit nor the at sign.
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
// year of a four-digit one) and is no match.
int check_datetime_internal_match(const char*& cur, const char* form, char*& out) {
    struct tm scratch = {};
    const char* end = strptime(cur, form, &scratch);
    if (!end || is_digit(*end)) {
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

// `fraction` tells whether a fraction of a second was passed over.
bool match_time(const char*& cur, char*& out, bool& fraction) {
    for (const char* form : kTimeForms) {
        if (!check_datetime_internal_match(cur, form, out)) {
            continue;
        }
        fraction = ends_in_seconds(form) && *cur == '.';
        if (fraction) {
            skip_fraction(cur);
        } else {
            check_datetime_internal_transfer(cur, out, 0, 0);
        }
        return true;
    }
    return false;
}

bool match_date(const char*& cur, char*& out) {
    for (const char* form : kDateForms) {
        if (check_datetime_internal_match(cur, form, out)) {
            check_datetime_internal_transfer(cur, out, 0, 0);
            return true;
        }
    }
    return false;
}

// Recognises an optional leading separator run, then a time and/or a date in
// either order, each followed by a separator run, and nothing else. Returns
// the new[] form and sets `found` to its time/date bits, or returns null.
char* clock_form(const char* str, int mask, int& found) {
    char* form = new char[kFormSize];
    form[0] = '\0';
    char* out = form;
    const char* cur = str;
    bool leading = check_datetime_internal_transfer(cur, out, 1, 1);
    bool fraction = false;
    bool time = (mask & DATETIME_TIME) && match_time(cur, out, fraction);
    // The form cannot record a fraction, so nothing may follow one: a date
    // reached over blanks would give a form that the text does not fit.
    bool date = (mask & DATETIME_DATE) && !fraction && match_date(cur, out);
    if (date && !time && (mask & DATETIME_TIME)) {
        time = match_time(cur, out, fraction);
    }
    if (*cur != '\0' || !(time || date)) {
        delete[] form;
        return nullptr;
    }
    if (leading) {
        int passed = 0;
        separator_run(str, true, form, passed);
    }
    found = (time ? DATETIME_TIME : 0) | (date ? DATETIME_DATE : 0);
    return form;
}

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

bool is_leap(int year_offset) {
    return (1970 + year_offset) % 4 == 0;
}

int year_length(int year_offset) {
    return is_leap(year_offset) ? 366 : 365;
}

// The day is not compared with its month's length: an overlong day runs on
// into the next month.
int days_since_epoch(int year_offset, int month, int day) {
    return kDaysBefore[is_leap(year_offset)][month - 1] + day - 1 + 365 * year_offset +
           (year_offset + 1) / 4;
}

bool valid_date(int year_offset, int month, int day) {
    return year_offset >= 0 && year_offset <= 67 && month >= 1 && month <= 12 && day >= 1 &&
           day <= 31;
}

bool valid_time(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The cell of a text under a settled form, or -1 when it does not convert.
int cell_value(const char* str, int bits, const char* spec) {
    if (bits & kNumberBits) {
        int ms = 0, secs = 0, frac = 0;
        if (!chunk_seconds(str, ms, secs, frac)) {
            return -1;
        }
        return secs + (ms && frac > 500 ? 1 : 0);
    }
    if (!(bits & kClockBits)) {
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
    if ((bits & kClockBits) == kClockBits) {
        return days * 86400 + seconds;
    }
    return (bits & DATETIME_DATE) ? days : seconds;
}

const char* kind_name(int bits) {
    if (bits & kNumberBits) {
        return (bits & DATETIME_SECONDS) ? "seconds" : "millisec";
    }
    if (bits & DATETIME_DATE) {
        return (bits & DATETIME_TIME) ? "datetime" : "date";
    }
    return "time";
}

int keyword_bits(const char* keyword) {
    if (strcmp(keyword, "date:") == 0) {
        return DATETIME_DATE;
    }
    if (strcmp(keyword, "time:") == 0) {
        return DATETIME_TIME;
    }
    if (strcmp(keyword, "seconds:") == 0) {
        return DATETIME_SECONDS;
    }
    if (strcmp(keyword, "millisec:") == 0) {
        return DATETIME_MILLISEC;
    }
    return DATETIME_TIME | DATETIME_DATE;
}

// Settles the column's form; the column takes ownership of `spec`.
void adopt_form(FormatSpecDatetime& col, int bits, const char* spec) {
    delete[] col.dtformspec;
    col.dtformbits = bits;
    col.dtformspec = spec;
    col.unset = 0;
}

// A format-file line with a form only.
void init_form(FormatSpecDatetime& col, const char* form) {
    const char* kind = kind_name(col.dtformbits);
    if (col.dtformbits & kNumberBits) {
        format_warning("Too few %s format arguments: %s\n", kind, form);
        return;
    }
    int bits = 0;
    if (validate_datetime_format(form, bits) && (bits & kClockBits) == col.dtformbits) {
        adopt_form(col, bits, copytext(form));
        return;
    }
    format_warning("Bad %s format form specification argument: %s\n", kind, form);
}

// A format-file line with a first and a last value: the form is derived from
// the first, and the last must fit it.
void init_values(FormatSpecDatetime& col, const char* v1, const char* v2) {
    int bits = 0;
    const char* spec = nullptr;
    if (check_datetime(v1, col.dtformbits, bits, spec) && (bits & kFoundBits) == col.dtformbits &&
        check_formated_datetime(v2, bits, spec)) {
        adopt_form(col, bits, spec);
        col.first = col.interpret(v1);
        col.last = col.interpret(v2);
        return;
    }
    delete[] spec;
    format_warning("Strange %s format arguments: %s %s\n", kind_name(col.dtformbits), v1, v2);
}

// A format-file line with a form, a first and a last value.
void init_form_values(FormatSpecDatetime& col, const char* form, const char* v1, const char* v2) {
    const char* kind = kind_name(col.dtformbits);
    if (col.dtformbits & kNumberBits) {
        format_warning("Too many %s format arguments: %s %s %s\n", kind, form, v1, v2);
        return;
    }
    int bits = 0;
    if (!validate_datetime_format(form, bits) || (bits & kClockBits) != col.dtformbits) {
        format_warning("Bad %s format form specification argument: %s\n", kind, form);
        return;
    }
    if (!check_formated_datetime(v1, bits, form) || !check_formated_datetime(v2, bits, form)) {
        format_warning("Non-matching %s format arguments: %s %s %s\n", kind, form, v1, v2);
        return;
    }
    adopt_form(col, bits, copytext(form));
    col.first = col.interpret(v1);
    col.last = col.interpret(v2);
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

int check_datetime(const char* str, int mask, int& bits, const char*& spec) {
    if (mask & kClockBits) {
        int found = 0;
        if (char* form = clock_form(str, mask, found)) {
            bits = found;
            spec = form;
            return 1;
        }
    }
    int ms = 0, secs = 0, frac = 0;
    if ((mask & kNumberBits) && chunk_seconds(str, ms, secs, frac)) {
        bits = ms ? DATETIME_MILLISEC : DATETIME_SECONDS;
        spec = nullptr;
        return 1;
    }
    return 0;
}

int check_formated_datetime(const char* str, int bits, const char* spec) {
    if (bits & kClockBits) {
        struct tm scratch = {};
        const char* cur = spec ? parse_datetime_text(str, spec, &scratch) : nullptr;
        if (!cur) {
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
    if (bits & kNumberBits) {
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

FormatSpecDatetime::FormatSpecDatetime(const char* nm)
    : FormatSpec(nm), dtformbits(0), dtformspec(nullptr), first(-1), last(-1) {}

FormatSpecDatetime::~FormatSpecDatetime() {
    delete[] dtformspec;
}

FormatSpec* FormatSpecDatetime::copy() {
    FormatSpecDatetime* twin = new FormatSpecDatetime(name);
    twin->dtformbits = dtformbits;
    twin->dtformspec = copytext(dtformspec);
    twin->first = first;
    twin->last = last;
    twin->unset = unset;
    return twin;
}

void FormatSpecDatetime::init(TokenLink* tok) {
    delete[] name;
    name = stripname(tok);
    dtformbits = tok ? keyword_bits(tok->token) : DATETIME_TIME | DATETIME_DATE;
    delete[] dtformspec;
    dtformspec = nullptr;
    unset = 1;
    first = last = intfloat(-1);
    const char* args[4];
    int count = 0;
    for (TokenLink* t = tok ? tok->next : nullptr; t && count < 4; t = t->next) {
        args[count++] = t->token;
    }
    switch (count) {
        case 0:
            break;
        case 1:
            init_form(*this, args[0]);
            break;
        case 2:
            init_values(*this, args[0], args[1]);
            break;
        case 3:
            init_form_values(*this, args[0], args[1], args[2]);
            break;
        default:
            format_warning("Too many %s format arguments: %s %s %s %s ...\n", kind_name(dtformbits),
                           args[0], args[1], args[2], args[3]);
            break;
    }
}

void FormatSpecDatetime::add(const char* str) {
    if (is_unknown(str)) {
        return;
    }
    intfloat v = interpret(str);
    if (v.i == -1) {
        return;
    }
    if (first.i == -1 || v.i < first.i) {
        first = v;
    }
    if (v.i > last.i) {
        last = v;
    }
}

// A form derived from a value is not written: the first value written lets
// the next reading derive it again.
void FormatSpecDatetime::save(FILE* f) {
    printname(f);
    fprintf(f, "%s:", kind_name(dtformbits));
    if ((dtformbits & DATETIME_EXPLICIT) && dtformspec) {
        fputc('\t', f);
        write_field(f, dtformspec);
    }
    if (first.i != -1 && last.i != -1) {
        fputc('\t', f);
        write_field(f, represent(first));
        fputc('\t', f);
        write_field(f, represent(last));
    }
    fputc('\n', f);
}

intfloat FormatSpecDatetime::interpret(const char* str) {
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    if (unset) {
        int bits = 0;
        const char* spec = nullptr;
        if (check_datetime(str, dtformbits, bits, spec) && (bits & kFoundBits) == dtformbits) {
            adopt_form(*this, bits, spec);
        } else {
            delete[] spec;
            format_warning("Unrecognized %s form: %s\n", kind_name(dtformbits), str);
            return intfloat(-1);
        }
    }
    int cell = cell_value(str, dtformbits, dtformspec);
    if (cell == -1) {
        format_warning("Bad %s value: %s\n", kind_name(dtformbits), str);
    }
    return intfloat(cell);
}

const char* FormatSpecDatetime::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    if (dtformbits & DATETIME_MILLISEC) {
        snprintf(represent_buffer, sizeof represent_buffer, "%lld000", static_cast<long long>(v.i));
        return represent_buffer;
    }
    if (dtformbits & DATETIME_SECONDS) {
        snprintf(represent_buffer, sizeof represent_buffer, "%d", v.i);
        return represent_buffer;
    }
    if (!dtformspec) {
        return "?";
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    get_date(v.i, year, month, day);
    get_time(v.i, hour, minute, second);
    string_formated_datetime(represent_buffer, dtformbits, dtformspec, year, month, day, hour,
                             minute, second);
    return represent_buffer[0] ? represent_buffer : "?";
}

// Replays the undecided column's distinct texts: the first one recognised in
// any form settles this column's form.
void FormatSpecDatetime::usurp(FormatSpecUnknown* ele) {
    if (!ele || ele->unset || !ele->table) {
        return;
    }
    IndexTable* table = ele->table;
    table->reset();
    for (const char* text = table->next(); text; text = table->next()) {
        int bits = 0;
        const char* spec = nullptr;
        if (unset && check_datetime(text, kFoundBits, bits, spec)) {
            adopt_form(*this, bits, spec);
        }
        add(text);
    }
}

int FormatSpecDatetime::type() {
    return FORMATSPEC_DATETIME;
}

void FormatSpecDatetime::get_time(int v, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    if (!(dtformbits & DATETIME_TIME)) {
        return;
    }
    int s = v % 86400;
    hour = s / 3600;
    minute = (s / 60) % 60;
    second = s % 60;
}

void FormatSpecDatetime::get_date(int v, int& year, int& month, int& day) {
    year = month = day = 0;
    if (!(dtformbits & DATETIME_DATE)) {
        return;
    }
    int d = (dtformbits & DATETIME_TIME) ? v / 86400 : v;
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

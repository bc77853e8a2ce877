#ifndef COLSIFT_FORMATTIME_H
#define COLSIFT_FORMATTIME_H

#include <ctime>

#include "format.h"

// Form bits of a date/time column.
enum {
    DATETIME_TIME = 1,
    DATETIME_DATE = 2,
    DATETIME_EXPLICIT = 4,
    DATETIME_SECONDS = 8,
    DATETIME_MILLISEC = 16
};

// Recognises date, time or epoch-count text under the mask of allowed forms;
// on success sets bits and a new[]-allocated form specification (null for the
// number forms) and returns 1.
int check_datetime(const char* str, int mask, int& bits, const char*& spec);
int check_formated_datetime(const char* str, int bits, const char* spec);
int validate_datetime_format(const char* spec, int& bits);

// Internal to the date/time module, declared for its tests: accepts a count of
// seconds (10 digits) or milliseconds (13 digits) since 1970 starting with 1;
// sets ms to 1 for milliseconds, secs to the whole seconds and frac to the
// milliseconds within the second.
int chunk_seconds(const char* str, int& ms, int& secs, int& frac);

// Internal to the date/time module, declared for its tests: parses `str`
// against `spec` as strptime does, giving what it gives (the first character
// not consumed, or null) and setting the same year, month, day, hour, minute
// and second in `t` (weekday and day of year are not computed). Forms made
// only of %Y %m %d %H %M %S, %% and other characters are parsed directly
// under the GNU C library, whose strptime this follows; any other form is
// read directly up to its first other conversion and then handed to
// strptime, and under another library every form goes to strptime.
const char* parse_datetime_text(const char* str, const char* spec, struct tm* t);

// Points in time as integer cells: days since 1970-01-01, seconds since
// midnight, both combined, or whole seconds since 1970.
class FormatSpecDatetime : public FormatSpec {
  public:
    int dtformbits;
    const char* dtformspec;
    intfloat first;
    intfloat last;

    FormatSpecDatetime(const char* nm);
    ~FormatSpecDatetime() override;
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    void usurp(FormatSpecUnknown* ele) override;
    int type() override;
    virtual void get_time(int v, int& hour, int& minute, int& second);
    virtual void get_date(int v, int& year, int& month, int& day);
};

#endif

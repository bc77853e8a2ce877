#ifndef COLSIFT_FORMATTIME_H
#define COLSIFT_FORMATTIME_H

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

#ifndef COLSIFT_FORMATDATETIME_H
#define COLSIFT_FORMATDATETIME_H

#include <memory>

#include "formatspec.h"

struct DatetimeChoice;
class SettledForm;

// Points in time as integer cells: days since 1970-01-01, seconds since
// midnight, both combined, or whole seconds since 1970.
class FormatSpecDatetime : public FormatSpec {
  public:
    int dtformbits;
    const char* dtformspec;
    intfloat first;
    intfloat last;

    FormatSpecDatetime(const char* nm);
    FormatSpecDatetime(const FormatSpecDatetime& other);
    ~FormatSpecDatetime() override;
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    int type() override;
    void adopt(const ColumnStats& stats) override;
    int fits_value(const char* text) override;
    virtual void get_time(int v, int& hour, int& minute, int& second);
    virtual void get_date(int v, int& year, int& month, int& day);
    // Whether the values so far also fit a day-first reading of a month-first
    // form (with the more forms on): the column then needs every value in turn.
    bool reading_open() const;
    // Whether the next value read, were it the first, could open such a
    // reading: the more forms on and a form not given as explicit.
    bool reading_may_open() const;

  private:
    // Room for the text of one cell.
    char represent_buffer[80];
    // The day-first reading kept open while every value fits it too.
    std::unique_ptr<DatetimeChoice> choice;
    // The settled form compiled for reading its values.
    std::unique_ptr<SettledForm> compiled;
    int settled_cell(const char* str);
    void offer_choice(const char* str);
    void weigh_choice(const char* str);
    bool form_needs_writing();
};

#endif

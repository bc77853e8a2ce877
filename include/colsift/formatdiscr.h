#ifndef COLSIFT_FORMATDISCR_H
#define COLSIFT_FORMATDISCR_H

#include "formatspec.h"

// Integers of a contiguous range; a value v is stored as the cell v - offset.
class FormatSpecDiscr : public FormatSpec {
  public:
    int offset;
    int num;
    int dynamic;
    // The count of a range that `num` cannot hold (more than INT_MAX values,
    // up to 2^32): `num` then stands at INT_MAX (INT_MIN for such a negative
    // count of reversed bounds) and this holds the count.
    long long widenum;

    FormatSpecDiscr(const char* nm);
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    // Takes a value as add takes a text of it that is no missing value.
    void add_value(int value);
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    int get_discr(int val) override;
    int type() override;
    int getnum() override;
    void adopt(const ColumnStats& stats) override;

  private:
    long long count() const;
    void set_count(long long count);

    // Room for "%lld" of every 32-bit int: sign, 10 digits, NUL.
    char represent_buffer[12];
};

#endif

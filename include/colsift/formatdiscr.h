#ifndef COLSIFT_FORMATDISCR_H
#define COLSIFT_FORMATDISCR_H

#include "formatspec.h"

// Integers of a contiguous range; a value v is stored as the cell v - offset.
class FormatSpecDiscr : public FormatSpec {
  public:
    int offset;
    int num;
    int dynamic;

    FormatSpecDiscr(const char* nm);
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    int get_discr(int val) override;
    int type() override;
    int getnum() override;
    void adopt(const ColumnStats& stats) override;

  private:
    // Room for "%lld" of every 32-bit int: sign, 10 digits, NUL.
    char represent_buffer[12];
};

#endif

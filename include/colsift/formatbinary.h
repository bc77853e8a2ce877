#ifndef COLSIFT_FORMATBINARY_H
#define COLSIFT_FORMATBINARY_H

#include <cfloat>

#include "formatspec.h"

// Values between 0 and 1 inclusive, as float cells.
class FormatSpecBinary : public FormatSpec {
  public:
    FormatSpecBinary(const char* nm);
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    int type() override;

  private:
    // Room for "%.5f" of every float: sign, 39 integer digits, point, 5 decimals.
    char represent_buffer[1 + (FLT_MAX_10_EXP + 1) + 1 + 5 + 1];
};

#endif

#ifndef COLSIFT_FORMATCONT_H
#define COLSIFT_FORMATCONT_H

#include <cfloat>

#include "formatspec.h"

// Real numbers as float cells, with the range seen.
class FormatSpecCont : public FormatSpec {
  public:
    float min;
    float max;

    FormatSpecCont(const char* nm);
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    int type() override;
    void adopt(const ColumnStats& stats) override;

  private:
    // Room for "%f" of every float: sign, 39 integer digits, point, 6 decimals.
    char represent_buffer[1 + (FLT_MAX_10_EXP + 1) + 1 + 6 + 1];
};

#endif

#ifndef COLSIFT_FORMATCONT_H
#define COLSIFT_FORMATCONT_H

#include "format.h"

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
    void usurp(FormatSpecUnknown* ele) override;
    int type() override;
};

#endif

#ifndef COLSIFT_FORMATBINARY_H
#define COLSIFT_FORMATBINARY_H

#include "format.h"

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
};

#endif

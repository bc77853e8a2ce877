#ifndef COLSIFT_FORMATUNKNOWN_H
#define COLSIFT_FORMATUNKNOWN_H

#include "format.h"

// The string table is internal to the library: users see only a pointer.
class IndexTable;

// A column whose kind is not settled yet: it only gathers statistics that the
// guesser and the successor kind's usurp read.
class FormatSpecUnknown : public FormatSpec {
  public:
    float min;
    float max;
    int num;
    int nseen;
    IndexTable* table;

    FormatSpecUnknown(const char* nm);
    ~FormatSpecUnknown() override;
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    int type() override;
};

// An undecided column's float ends as ints: truncation toward zero that
// saturates at the int limits instead of overflowing; not-a-number gives 0.
int truncated_to_int(float f);

#endif

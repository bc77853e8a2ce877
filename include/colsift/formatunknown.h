#ifndef COLSIFT_FORMATUNKNOWN_H
#define COLSIFT_FORMATUNKNOWN_H

#include "formatspec.h"

// A column whose kind is not settled yet: it only gathers statistics (min,
// max, num, nseen and the table of texts, which it owns) that the guesser
// reads and the successor kind adopts through usurp.
class FormatSpecUnknown : public FormatSpec, public ColumnStats {
  public:
    FormatSpecUnknown(const char* nm);
    FormatSpecUnknown(const FormatSpecUnknown& other);
    ~FormatSpecUnknown() override;
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    int type() override;
};

#endif

#ifndef COLSIFT_FORMATIGNORE_H
#define COLSIFT_FORMATIGNORE_H

#include "formatspec.h"

// A column whose values are passed over; a hand-written "ignored:" mark
// survives inference unchanged.
class FormatSpecIgnore : public FormatSpec {
  public:
    FormatSpecIgnore(const char* nm) : FormatSpec(nm) {}
    ~FormatSpecIgnore() override {}
    FormatSpec* copy() override { return new FormatSpecIgnore(*this); }
    void init(TokenLink* tok) override { init_name(tok); }
    void add(const char*) override {}
    void save(FILE* f) override {
        printname(f);
        fputs("ignored:\n", f);
    }
    intfloat interpret(const char*) override { return intfloat(-1); }
    int type() override { return FORMATSPEC_IGNORE; }
};

#endif

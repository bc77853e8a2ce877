#ifndef COLSIFT_FORMATSYMBOL_H
#define COLSIFT_FORMATSYMBOL_H

#include "formatspec.h"

#include <cstdint>

struct HashedText;

// Categorical texts; the cell of a value is its index in the symbol table.
class FormatSpecSymbol : public FormatSpec {
  public:
    int num;
    IndexTable* table;
    int dynamic;

    FormatSpecSymbol(const char* nm);
    FormatSpecSymbol(const FormatSpecSymbol& other);
    ~FormatSpecSymbol() override;
    FormatSpec* copy() override;
    void init(TokenLink* tok) override;
    void add(const char* str) override;
    void save(FILE* f) override;
    intfloat interpret(const char* str) override;
    const char* represent(intfloat v) override;
    const char* get_symbol(int val) override;
    int type() override;
    int getnum() override;
    void adopt(const ColumnStats& stats) override;
    int fits_value(const char* text) override;
    // Adds the texts, none of them missing and each in its saved form (no
    // TAB, CR or LF), hashed under `seed` (see index_table_seed), as add
    // does one after the other.
    void add_hashed(const HashedText* texts, size_t n, uint64_t seed);

  private:
    void insert_new(const char* str);
};

#endif

#ifndef COLSIFT_FORMATSPEC_H
#define COLSIFT_FORMATSPEC_H

#include <cstdio>

#include "intfloat.h"
#include "readtokens.h"

// What every column kind needs: the base class FormatSpec, the type codes,
// name stripping and printing, field writing and warnings. The kinds include
// this header and nothing of the list, the factory or the other kinds.

// Type codes returned by FormatSpec::type().
enum {
    FORMATSPEC_NYI = -1,
    FORMATSPEC_UNKNOWN = 0,
    FORMATSPEC_BINARY = 1,
    FORMATSPEC_DISCR = 2,
    FORMATSPEC_CONT = 3,
    FORMATSPEC_SYMBOL = 4
};
const int FORMATSPEC_DATETIME = 5;
const int FORMATSPEC_IGNORE = 99;

// Non-zero silences every warning of the format side.
extern int global_format_quiet;

class FormatSpecUnknown;

// The string table is internal to the library: users see only a pointer.
class IndexTable;

// What an undecided column has gathered: the range of its numbers, the number
// of distinct texts, the number of values and the texts themselves. A kind that
// takes an undecided column over adopts these; the undecided column owns `table`.
struct ColumnStats {
    float min = 0;
    float max = 0;
    int num = 0;
    int nseen = 0;
    IndexTable* table = nullptr;
    // 1 while every value is an integer text that fits an int, with `intmin`
    // and `intmax` its exact smallest and largest; 0 once one is not. Integer
    // kinds are decided on these, not on the rounded floats.
    int allint = 1;
    int intmin = 0;
    int intmax = 0;
};

// The exact integer range of gathered statistics: true when every value was
// an integer that fits an int and the float range was made from these bounds
// (statistics set by hand have only the floats).
bool exact_int_range(const ColumnStats& stats, int& low, int& high);

// Base of all column kinds. The Format list drives every kind through these
// virtual operations only.
class FormatSpec {
public:
    char* name;
    FormatSpec* next;
    int unset;

    FormatSpec(const char* nm);
    FormatSpec& operator=(const FormatSpec&) = delete;

    virtual ~FormatSpec();
    virtual FormatSpec* copy();
    virtual void init(TokenLink* tok);
    virtual void setname(const char* nm);
    virtual char* stripname(TokenLink*& tok);
    virtual void printname(FILE* f);
    virtual void add(const char* str);
    virtual void save(FILE* f);
    virtual intfloat interpret(const char* str);
    virtual const char* represent(intfloat v);
    virtual int get_discr(int val);
    virtual const char* get_symbol(int val);
    // Hands the statistics of an undecided column that has seen a value to adopt.
    virtual void usurp(FormatSpecUnknown* ele);
    virtual int type();
    virtual int getnum();
    // Takes over what an undecided column gathered; the base ignores it.
    virtual void adopt(const ColumnStats& stats);
    // Whether a first-line text reads as one of this column's values (1) or not
    // (0), for the header decision; -1 when any text could be one.
    virtual int fits_value(const char* text);

protected:
    // A copy of the name and the `unset` flag, linked to nothing: what every
    // kind's copy starts from.
    FormatSpec(const FormatSpec& other);
    // The opening of every kind's init: replaces the name by the one on the
    // line's front, moves `tok` on to the keyword and gives the first argument
    // behind it (null when there is none).
    TokenLink* init_name(TokenLink*& tok);
};

// Writes a warning to standard error unless global_format_quiet is set.
void format_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// When set, format_warning calls it before writing (a progress line on the
// terminal is erased first, so the warning starts a clean line).
extern void (*global_format_before_warning)();

// When set, format_warning hands it the text of each warning instead of
// writing it to standard error (the quiet switch still comes first).
extern void (*global_format_warning_sink)(const char* text);

// A new[] copy of a text, or null for null.
char* copytext(const char* s);

// Writes text as one field of one line: TAB, CR and LF become spaces.
void write_field(FILE* f, const char* text);

// An undecided column's float ends as ints: truncation toward zero that
// saturates at the int limits instead of overflowing; not-a-number gives 0.
int truncated_to_int(float f);

#endif

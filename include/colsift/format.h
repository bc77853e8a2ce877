#ifndef COLSIFT_FORMAT_H
#define COLSIFT_FORMAT_H

#include <cstdio>
#include <functional>

#include "intfloat.h"
#include "readtokens.h"

// The growable array is internal to the library: users see only a pointer.
template <class T>
class Growable;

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

// Base of all column kinds. The Format list drives every kind through these
// virtual operations only.
class FormatSpec {
public:
    char* name;
    FormatSpec* next;
    int unset;

    FormatSpec(const char* nm);
    FormatSpec(const FormatSpec&) = delete;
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
    virtual void usurp(FormatSpecUnknown* ele);
    virtual int type();
    virtual int getnum();
};

// Writes a warning to standard error unless global_format_quiet is set.
void format_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// When set, format_warning calls it before writing (a progress line on the
// terminal is erased first, so the warning starts a clean line).
extern void (*global_format_before_warning)();

// When set, Format::construct calls it every FORMAT_PROGRESS_RECORDS records of
// the data file with the number of bytes read so far.
extern void (*global_format_progress)(long position);
const int FORMAT_PROGRESS_RECORDS = 4096;

// A new[] copy of a text, or null for null.
char* copytext(const char* s);

// Writes text as one field of one line: TAB, CR and LF become spaces.
void write_field(FILE* f, const char* text);

// Writes a file without ever losing the old one: `write` fills a temporary file
// beside the target, which is renamed over it only when every write and the
// close succeeded. A symbolic link is followed; an existing target that is not
// a regular file is written in place; a regular target keeps its permissions.
// Returns 1 on success, 0 on any failure (the target then stays as it was).
int write_file_atomically(const char* path, const std::function<int(FILE*)>& write);

// The ordered list of column specifications of a data file, with section hints.
class Format {
protected:
    int len;
    int unset;
    FormatSpec* list;
    Growable<int>* section_hints;

    void internal_construct(TokenLink* record);
    void internal_add(TokenLink* record, int line);
    void internal_guess();

public:
    Format();
    ~Format();
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    // 1 when read, 0 when the file cannot be opened (nothing changed), -1 when
    // a read error stopped it part-way.
    int read(const char* path);
    int save(const char* path);
    void add(FormatSpec* spec);
    int length() { return unset ? -1 : len; }
    FormatSpec* nth(int i) {
        FormatSpec* p = i < 0 ? nullptr : list;
        for (; p && i > 0; i--) {
            p = p->next;
        }
        return p;
    }
    int numsections();
    int getsection(int i);
    void newsection();
    int simple_construct(const char* letters);
    FormatSpec* findcolumn(const char* nm);
    int findcolumnnr(const char* nm);

    int construct(const char* path);
    int check_header(TokenLink* record);
    void extract_header(TokenLink* record);

    int* get_translation(TokenLink* header, int& count);
    void insert_input(TokenLink* record, intfloat* row);
    void insert_input_translated(TokenLink* record, intfloat* row, int* translation, int count);
    void save_output(FILE* f, intfloat* row);
    void save_header(FILE* f);
};

#endif

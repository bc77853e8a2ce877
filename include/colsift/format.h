#ifndef COLSIFT_FORMAT_H
#define COLSIFT_FORMAT_H

#include <cstdio>
#include <functional>

#include "formatspec.h"

// The growable array is internal to the library: users see only a pointer.
template <class T>
class Growable;

// When set, Format::construct calls it every FORMAT_PROGRESS_RECORDS records of
// the data file with the number of bytes read so far.
extern void (*global_format_progress)(long position);
const int FORMAT_PROGRESS_RECORDS = 4096;

// Settings of inference, each off by default.
// Non-zero: an undecided column is not judged on its statistics after 500
// values but once, from all its values, at the end of the data.
void set_format_exact(int on);
int get_format_exact();
// What the first line of a data file is: judged by check_header's vote
// (FORMAT_HEADER_GUESS), or taken as names or as data without a vote.
enum { FORMAT_HEADER_GUESS = 0, FORMAT_HEADER_NAMES = 1, FORMAT_HEADER_DATA = 2 };
void set_format_header(int mode);
int get_format_header();
// A symbol column holding more distinct texts than this after inference
// becomes an ignored column, with a warning; negative: no limit.
void set_format_max_symbols(int limit);
int get_format_max_symbols();

// Writes a file without ever losing the old one: `write` fills a temporary file
// beside the target, which takes its place only when every write and the
// close succeeded. The temporary has no name while it is written where the
// system allows; a named one is removed when SIGINT, SIGTERM or SIGHUP ends
// the process. A symbolic link is followed; an existing target that is not a
// regular file is written in place; a regular target keeps its permissions,
// owner and group, and one with several hard links keeps them (the finished
// text is then copied into it). Returns 1 on success, 0 on any failure (the
// target then stays as it was).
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

    // The data file may be "-" for standard input, a pipe, or gzip data.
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

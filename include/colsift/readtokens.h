#ifndef COLSIFT_READTOKENS_H
#define COLSIFT_READTOKENS_H

#include <cstdio>

// One field of a record. The text lives in the reader's shared buffer; the
// caller owns the nodes and frees them with freetokens.
struct TokenLink {
    char* token;
    TokenLink* next;
};

extern char global_separator_char;
extern char global_quote_delim;
extern const char* global_unknown_tag;

TokenLink* readtokens(FILE* f);
char* freezebuf();
void freetokens(TokenLink* list);
int length(TokenLink* list);

void set_readtoken_separator_char(char c);
char get_readtoken_separator_char();
void set_readtoken_quote_delim(char c);
char get_readtoken_quote_delim();
void set_readtoken_unknown_tag(const char* tag);
const char* get_readtoken_unknown_tag();

// Threads that reading a whole data file by path may use (1, the default:
// only the caller's; at most 1024), and the smallest piece of the file one
// thread takes. The results are the same for every setting.
extern int global_thread_count;
extern long global_chunk_size;
void set_readtoken_threads(int n);
int get_readtoken_threads();
void set_readtoken_chunk_size(long bytes);
long get_readtoken_chunk_size();

// More texts that count as missing values, besides the empty text, the single
// characters * - ? and the tag above; each is copied. All off by default.
void add_readtoken_unknown_tag(const char* tag);
void clear_readtoken_unknown_tags();
int get_readtoken_unknown_tag_count();
const char* get_readtoken_unknown_tag_at(int i);

// Non-zero: blanks (spaces, TABs) around a field are not part of it when it is
// tested as a number, a missing value or a date; texts are kept as they are.
void set_readtoken_trim(int on);
int get_readtoken_trim();

int is_posint(const char* s);
int is_negint(const char* s);
int is_cont(const char* s);
int is_unknown(const char* s);
int get_posint(const char* s);
float get_cont(const char* s);
// 1 when `s` is an integer text (is_posint or is_negint) whose value fits an
// int, stored in `value`; 0 for any other text, `value` left as it was.
int get_int32(const char* s, int& value);

#endif

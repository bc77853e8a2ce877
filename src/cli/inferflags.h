#ifndef COLSIFT_INFERFLAGS_H
#define COLSIFT_INFERFLAGS_H

// The command line's inference options, rows of the option table: each sets
// one of the library's settings itself, so that programs using the library
// get the same by setting it.

struct RunOptions;

bool apply_exact(RunOptions& options, const char* value);
bool apply_header(RunOptions& options, const char* value);
bool apply_no_header(RunOptions& options, const char* value);
// Adds `value` to the missing-value texts.
bool apply_missing(RunOptions& options, const char* value);
bool apply_trim(RunOptions& options, const char* value);
bool apply_more_forms(RunOptions& options, const char* value);
// Refuses a value that is not a count of digits alone within int.
bool apply_max_symbols(RunOptions& options, const char* value);

#endif

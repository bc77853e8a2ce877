// Warnings of the format side that a thread gathers to be written later, in
// file order, by the thread that merges its work.
#ifndef COLSIFT_KINDS_FORMATWARNINGS_H
#define COLSIFT_KINDS_FORMATWARNINGS_H

#include <string>

// While set on a thread, format_warning appends its text there instead of
// writing it (still nothing when global_format_quiet is set).
extern thread_local std::string* format_warning_capture;

// Writes gathered warning text as format_warning writes its own.
void format_warning_write(const std::string& text);

#endif

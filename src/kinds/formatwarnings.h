// Warnings of the format side that a thread gathers to be written later, in
// file order, by the thread that merges its work.
#ifndef COLSIFT_KINDS_FORMATWARNINGS_H
#define COLSIFT_KINDS_FORMATWARNINGS_H

#include <string>
#include <vector>

// While set on a thread, format_warning keeps the text of each warning there,
// one entry per warning, instead of writing it (still nothing when
// global_format_quiet is set).
extern thread_local std::vector<std::string>* format_warning_capture;

// Gives one gathered warning where format_warning gives its own: to
// global_format_warning_sink when set, else to standard error.
void format_warning_write(const std::string& text);

#endif

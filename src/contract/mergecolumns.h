#ifndef COLSIFT_MERGECOLUMNS_H
#define COLSIFT_MERGECOLUMNS_H

#include <memory>
#include <string>

#include "format.h"

// The column that two format files' descriptions of the same column merge
// into, as a new specification without a name; null when they do not merge,
// with `reason` saying why (without naming the column). Neither is changed.
// The rules, kind by kind, are the ones the README and the manual page give.
std::unique_ptr<FormatSpec> merge_columns(FormatSpec* a, FormatSpec* b, std::string& reason);

#endif

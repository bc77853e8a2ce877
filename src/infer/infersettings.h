#ifndef COLSIFT_INFERSETTINGS_H
#define COLSIFT_INFERSETTINGS_H

#include "format.h"

// Replaces every symbol column of the list at `head` that holds more than
// `limit` distinct texts by an ignored column of the same name, warning once
// for each; a negative limit leaves the list as it is.
void limit_symbol_columns(FormatSpec** head, int limit);

#endif

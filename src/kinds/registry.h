#ifndef COLSIFT_REGISTRY_H
#define COLSIFT_REGISTRY_H

// The column kinds by format-file keyword and by format letter: one row per
// way of naming a kind. Only the format-file reader and inference use it; the
// kinds themselves know nothing of it.

#include <cstddef>

#include "formatspec.h"

struct KindEntry {
    const char* keyword;  // the format-file keyword, colon included; null for a letter only
    char letter;          // the format letter; 0 for a keyword only
    FormatSpec* (*make)();
};

extern const KindEntry kind_registry[];
extern const size_t kind_registry_size;

// The row of a keyword or a letter, or null when none names a kind.
const KindEntry* find_kind(const char* keyword);
const KindEntry* find_kind(char letter);

#endif

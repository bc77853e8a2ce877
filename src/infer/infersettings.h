#ifndef COLSIFT_INFERSETTINGS_H
#define COLSIFT_INFERSETTINGS_H

#include <memory>
#include <vector>

#include "format.h"

// Replaces every symbol column of the list at `head` that holds more than
// `limit` distinct texts by an ignored column of the same name, warning once
// for each; a negative limit leaves the list as it is.
void limit_symbol_columns(FormatSpec** head, int limit);

// Copies of the undecided columns of a list, kept (when asked to) before the
// final guess: a first line that turns out to be data can then join their
// values, and the guess be made again from all of them.
class UndecidedSnapshot {
  public:
    UndecidedSnapshot(FormatSpec* list, bool keep);
    // Puts the copies back in their columns' places; false when none was kept.
    bool restore(FormatSpec** head);

  private:
    // By column position; null for a column that was decided already.
    std::vector<std::unique_ptr<FormatSpec>> kept_;
};

#endif

#ifndef COLSIFT_FORMATMERGE_H
#define COLSIFT_FORMATMERGE_H

#include <string>

#include "format.h"

// A format that format files made from parts of the same kind of data are
// merged into, without the data. The first merge takes the other format's
// columns and sections as they are; each later one must have as many columns,
// names that agree (equal, or given in only one) and sections that agree
// (equal, or recorded in only one), and merges column by column: ranges and
// date spans widen, symbol sets unite, an undecided column's statistics go to
// the decided kind they fit, two different decided kinds give the one that
// takes the other's values (an integer range and a real range give a real
// range). The README and the manual page give the rules kind by kind.
class MergedFormat : public Format {
  public:
    // Merges the format file at `path`, reading an undecided column's
    // statistics from its "unknown:" line. 1 when merged; 0 when the file
    // cannot be opened and -1 when a read error stopped it part-way; -2 when
    // it does not merge, with `error` saying why, naming the file and the
    // column. Unless 1, nothing is changed.
    int merge(const char* path, std::string& error);

    // Merges a format held in memory (an undecided column with the statistics
    // it holds). 1 when merged; -2 when it does not merge, with `error` saying
    // why and nothing changed.
    int merge(Format& other, std::string& error);
};

#endif

// The rest of a data file read by several threads: cut into pieces at record
// boundaries, each piece gathered into partial column states by one thread,
// the pieces folded into the columns and their warnings written in file
// order, so that the result is the one of reading the records one by one.
#ifndef COLSIFT_INFER_PARALLEL_H
#define COLSIFT_INFER_PARALLEL_H

#include <memory>
#include <vector>

#include "blockreader.h"
#include "partial.h"

struct ParallelSettings {
    ReaderSettings reader;
    int threads = 1;
    long chunk = 2L << 20;
};

struct ParallelOutcome {
    long end;      // where the records not yet taken begin
    int line;      // the record count after the records taken
    bool finished; // every record up to the end of the file was taken
};

// The warning about a record with too few (or too many) values.
void format_record_warning(bool too_few, int line);

// Makers for every column in its present state, or empty when some column
// cannot take partials now.
std::vector<std::unique_ptr<PartialMaker>> partial_makers(const std::vector<FormatSpec*>& columns);

// Reads the file `fd` from the record start `start` on, `line` records having
// been read before it. Stops early, before the first piece that could not be
// folded in exactly; the caller then goes on one record at a time from `end`.
ParallelOutcome read_in_parallel(int fd, long start, int line,
                                 const std::vector<FormatSpec*>& columns,
                                 const std::vector<std::unique_ptr<PartialMaker>>& makers,
                                 const ParallelSettings& settings);

#endif

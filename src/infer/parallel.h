// Inference over the rest of a data file on several threads: each piece's
// values gathered into partial column states, folded into the columns in
// file order, with the warnings of the one-thread reading.
#ifndef COLSIFT_INFER_PARALLEL_H
#define COLSIFT_INFER_PARALLEL_H

#include <memory>
#include <vector>

#include "partial.h"
#include "pieces.h"

// The warning about a record with too few (or too many) values.
void format_record_warning(bool too_few, int line);

struct ParallelOutcome {
    long end;       // where the records not yet taken begin
    int line;       // the record count after the records taken
    bool finished;  // every record up to the end of the file was taken
};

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

#ifndef COLSIFT_FORMATINTO_H
#define COLSIFT_FORMATINTO_H

#include <functional>
#include <string>
#include <vector>

#include "format.h"

// How format_into ended.
enum {
    FORMAT_INTO_DONE = 0,
    FORMAT_INTO_OPEN_DATA = 1,    // a data file cannot be opened
    FORMAT_INTO_READ_DATA = 2,    // a read error stopped a data file part-way
    FORMAT_INTO_READ_FORMAT = 3,  // a read error stopped the format file part-way
    FORMAT_INTO_MALFORMED = 4,    // the format file holds no decided column
    FORMAT_INTO_WRITE = 5,        // the format file cannot be written
    FORMAT_INTO_NO_COLUMNS = 6,   // inference from nothing made no column of a data file
    FORMAT_INTO_UNDECIDED = 7     // a data file decided no column
};

// Whether the format holds a column of a decided kind; a format file without
// one cannot be refined.
bool format_has_decided_column(Format& form);

// Infers the format file from the data files, one after the other, exactly
// as running the program on each data file in turn with that format file
// would: each run reads the format file the run before left (the first reads
// `formatfile` when it is a regular file, else starts from nothing), refines
// it by its data file, header handling included, and saves it; a run that
// leaves no decided column fails, since the next would refuse its file. A data file of
// zero bytes is reported with a warning and passed over. The runs stop at the
// first that fails, as the loop would, but the format file is replaced only
// once, at the end, when every data file was read: on a failure it is left as
// it was, the result says why and `failed` names the file. `construct` stands in for
// Format::construct (to show progress, say).
int format_into(const char* formatfile, const std::vector<std::string>& datafiles,
                std::string& failed,
                const std::function<int(Format&, const char*)>& construct = nullptr);

#endif

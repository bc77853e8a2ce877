#ifndef COLSIFT_DATADISPATCH_H
#define COLSIFT_DATADISPATCH_H

#include "data.h"
#include "format.h"

// Infers a format from the data file and reads the file under it. The data set
// does not own that format: free it, reachable through format(), after the
// data set. A file that cannot be opened gives an empty data set with an unset
// format, after the read's message.
DataObject* read_data(char* datafile);

// Reads the data file under the given format, which stays the caller's.
DataObject* read_data(Format* fr, char* datafile);

#endif

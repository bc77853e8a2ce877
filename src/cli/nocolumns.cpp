// What a run that decided no column says: inference from nothing writes no
// format file that the next run would refuse.
#include <cstdio>
#include <string>

#include "colsift.h"

namespace {

// Why inference made no column at all, told from the start of the data
// (`head`, as the data source gives it): no data, line ends of CR alone (the
// whole file is then one line), or a first line with no line of data after it.
const char* why_no_columns(const std::string& head) {
    if (head.empty()) {
        return "Error: data file \"%s\" is empty, no format file written\n";
    }
    if (head.find('\r') != std::string::npos && head.find('\n') == std::string::npos) {
        return "Error: data file \"%s\" ends its lines with CR alone, which is read as one "
               "line, no format file written\n";
    }
    return "Error: data file \"%s\" has no line of data after its first line, no format file "
           "written\n";
}

}  // namespace

int report_no_decided_column(const char* datafile, int columns, const std::string& head) {
    if (columns <= 0) {
        printf(why_no_columns(head), datafile);
        return 1;
    }
    printf("Error: no column of data file \"%s\" could be decided, no format file written\n",
           datafile);
    return 1;
}

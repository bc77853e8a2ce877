// Reads a data file with read_data and prints, per column, its name, a TAB and
// its type code, then the number of rows read. Built twice: including the
// headers by their bare names, and (with CONSUMER_PREFIXED) by their folder.
#include <cstdio>

#ifdef CONSUMER_PREFIXED
#include <colsift/data.h>
#include <colsift/datadispatch.h>
#include <colsift/format.h>
#include <colsift/formattime.h>
#else
#include "data.h"
#include "datadispatch.h"
#include "format.h"
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer <datafile>\n");
        return 2;
    }
    DataObject* data = read_data(argv[1]);
    Format* format = data->format();
    for (int i = 0; i < format->length(); i++) {
        FormatSpec* column = format->nth(i);
        std::printf("%s\t%d\n", column->name ? column->name : "", column->type());
    }
    std::printf("rows\t%d\n", data->size());
    delete data;
    delete format;
    return 0;
}

// Reads a data file with read_data and prints, per column, its name, a TAB and
// its type code, then the number of rows read. Built twice: including the
// headers by their bare names, and (with CONSUMER_PREFIXED) by their folder;
// with CONSUMER_NO_MAIN it is the consumer's own shared object.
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

#include "describe.h"

int describe(char* datafile) {
    DataObject* data = read_data(datafile);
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

#ifndef CONSUMER_NO_MAIN
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer <datafile>\n");
        return 2;
    }
    return describe(argv[1]);
}
#endif

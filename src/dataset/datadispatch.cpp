#include "datadispatch.h"

DataObject* read_data(char* datafile) {
    Format* format = new Format();
    if (datafile) {
        format->construct(datafile);
    }
    return new DataObject(format, datafile);
}

DataObject* read_data(Format* fr, char* datafile) {
    return new DataObject(fr, datafile);
}

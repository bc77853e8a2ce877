#include "datadispatch.h"

#include "datasource.h"

DataObject* read_data(char* datafile) {
    // The file is read twice, for the format and for the rows.
    DataSourceKeeper keep(datafile);
    Format* format = new Format();
    if (datafile) {
        format->construct(datafile);
    }
    return new DataObject(format, datafile);
}

DataObject* read_data(Format* fr, char* datafile) {
    return new DataObject(fr, datafile);
}

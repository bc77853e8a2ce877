// Drives the data sets over a data file, for timing:
//
//   datasets read FILE [FORMFILE]   reads FILE into a DataObject with read_data:
//                                   under the format in FORMFILE when given,
//                                   else under a format inferred from FILE
//   datasets scan FILE FORMFILE     walks every row of a DataFileObject over
//                                   FILE under the format in FORMFILE
//
// The comma is the separator. Prints the number of rows and a checksum of
// their cells, so that no work can be skipped.
#include <cstdio>
#include <cstring>
#include <memory>

#include "data.h"
#include "datadispatch.h"
#include "datafile.h"
#include "format.h"

namespace {

unsigned long long checksum(unsigned long long sum, const intfloat* row, int cells) {
    for (int k = 0; k < cells; k++) {
        sum = sum * 31 + static_cast<unsigned>(row[k].i);
    }
    return sum;
}

std::unique_ptr<Format> read_format(const char* path) {
    auto form = std::make_unique<Format>();
    if (form->read(path) != 1) {
        fprintf(stderr, "cannot read format file %s\n", path);
        return nullptr;
    }
    return form;
}

int read_rows(char* datafile, const char* formfile) {
    std::unique_ptr<Format> form;
    std::unique_ptr<DataObject> data;
    if (formfile) {
        form = read_format(formfile);
        if (!form) {
            return 1;
        }
        data.reset(read_data(form.get(), datafile));
    } else {
        data.reset(read_data(datafile));
        form.reset(data->format());
    }
    unsigned long long sum = 0;
    for (int i = 0; i < data->size(); i++) {
        sum = checksum(sum, (*data)[i], data->length());
    }
    printf("%d rows, checksum %llx\n", data->size(), sum);
    data.reset();
    return 0;
}

int scan_rows(const char* datafile, const char* formfile) {
    std::unique_ptr<Format> form = read_format(formfile);
    if (!form) {
        return 1;
    }
    DataFileObject data(form.get(), datafile);
    unsigned long long sum = 0;
    int rows = 0;
    for (intfloat* row; (row = data[rows]); rows++) {
        sum = checksum(sum, row, data.length());
    }
    printf("%d rows, checksum %llx\n", rows, sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    set_readtoken_separator_char(',');
    if (argc >= 3 && argc <= 4 && strcmp(argv[1], "read") == 0) {
        return read_rows(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    if (argc == 4 && strcmp(argv[1], "scan") == 0) {
        return scan_rows(argv[2], argv[3]);
    }
    fputs("usage: datasets read FILE [FORMFILE] | datasets scan FILE FORMFILE\n", stderr);
    return 2;
}

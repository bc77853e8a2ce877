// Infers the format of a comma-separated data file, starting from its format
// file when there is one; converts one record into cells and back; reads the
// whole file into a data set; saves the format file.
#include <colsift/data.h>
#include <colsift/format.h>
#include <colsift/readtokens.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: example <datafile> <formatfile>\n");
        return 2;
    }
    set_readtoken_separator_char(',');
    Format format;
    format.read(argv[2]);  // 0 when there is no format file yet: fine
    if (format.construct(argv[1]) != 1) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    char record[] = "Bob Chan,27,1.80,82.0,0,1,York,2020-11-30\n";
    FILE* text = fmemopen(record, sizeof record - 1, "r");
    TokenLink* fields = readtokens(text);
    std::vector<intfloat> row(format.length());
    format.insert_input(fields, row.data());
    format.save_output(stdout, row.data());  // the cells as text again
    freetokens(fields);
    std::fclose(text);

    DataObject data(&format, argv[1]);  // the data set uses our format
    std::printf("%d rows, %d columns, age of the first: %s\n", data.size(), data.length(),
                format.nth(1)->represent(data[0][1]));
    return format.save(argv[2]) == 1 ? 0 : 1;
}

// The whole run: inference over a data file, optionally refining a format
// file, then saving.
//
// Input layout: byte 0 picks the separator and quote character, byte 1 the
// missing-value tag and whether a format file comes first; with one, bytes 2
// and 3 give its length and it follows; the rest is the data file.
//
// The inferred format is saved; the saved file, read and saved twice more,
// must reach a fixed point: the second and third saves are byte-identical,
// and every reading keeps the number of columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format.h"
#include "fuzz_util.h"

namespace fuzz_construct {

std::string dir;

Format* reread(const std::string& from, const std::string& to, int columns) {
    auto* form = new Format();
    if (form->read(from.c_str()) != 1 || form->length() != columns) {
        FUZZ_FAIL();
    }
    if (form->save(to.c_str()) != 1) {
        FUZZ_FAIL();
    }
    return form;
}

void setup() {
    global_format_quiet = 1;
    dir = fuzz_temp_dir();
}

int one_input(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static const char separators[] = {'\t', ',', 0, ' ', ';', '\t', ',', '|'};
    static const char quotes[] = {0, '"', '\'', 0};
    static const char* const tags[] = {nullptr, "NA", nullptr, "x"};
    set_readtoken_separator_char(separators[data[0] % 8]);
    set_readtoken_quote_delim(quotes[(data[0] >> 3) % 4]);
    set_readtoken_unknown_tag(tags[data[1] % 4]);
    bool with_format = data[1] & 4;
    size_t at = 2;

    auto* form = new Format();
    if (with_format) {
        if (size < 4) {
            delete form;
            return 0;
        }
        size_t n = data[2] | (data[3] << 8);
        at = 4;
        if (n > size - at) {
            n = size - at;
        }
        write_bytes(dir + "/given.form", data + at, n);
        at += n;
        if (form->read((dir + "/given.form").c_str()) != 1) {
            FUZZ_FAIL();
        }
    }
    std::string datafile = dir + "/data.txt";
    write_bytes(datafile, data + at, size - at);
    if (form->construct(datafile.c_str()) != 1 || form->length() < 0) {
        FUZZ_FAIL();
    }
    if (form->save((dir + "/first.form").c_str()) != 1) {
        FUZZ_FAIL();
    }
    int columns = form->length();
    Format* second = reread(dir + "/first.form", dir + "/second.form", columns);
    Format* third = reread(dir + "/second.form", dir + "/third.form", columns);
    expect_same_saves(dir + "/second.form", dir + "/third.form");
    delete form;
    delete second;
    delete third;
    return 0;
}

}  // namespace fuzz_construct

COLSIFT_FUZZ_ENTRY(fuzz_construct)

// Format-file reading and writing.
//
// Input layout: byte 0 picks the data-file settings in force while the format
// file is read (they must be restored afterwards); the rest is the format file.
//
// The file is read, saved, read and saved again, read and saved a third time:
// the second and third saves must be byte-identical. The first may differ,
// since reading an "unknown:" line drops its statistics and lines the kinds
// refuse are written back in their settled form.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format.h"
#include "../fuzz_util.h"

namespace fuzz_formatfile {

std::string dir;

// Reads `from` into a new Format, saves it to `to` and gives the Format.
Format* read_and_save(const std::string& from, const std::string& to) {
    auto* form = new Format();
    if (form->read(from.c_str()) != 1) {
        FUZZ_FAIL();
    }
    if (form->length() < 0 || form->numsections() < 0) {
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
    if (size < 1) {
        return 0;
    }
    static const char separators[] = {'\t', ',', 0, ' '};
    static const char quotes[] = {0, '"', '\''};
    char sep = separators[data[0] % 4];
    char quote = quotes[(data[0] >> 2) % 3];
    set_readtoken_separator_char(sep);
    set_readtoken_quote_delim(quote);

    std::string input = dir + "/input.form";
    write_bytes(input, data + 1, size - 1);
    Format* first = read_and_save(input, dir + "/first.form");
    if (get_readtoken_separator_char() != sep || get_readtoken_quote_delim() != quote) {
        FUZZ_FAIL();
    }
    Format* second = read_and_save(dir + "/first.form", dir + "/second.form");
    Format* third = read_and_save(dir + "/second.form", dir + "/third.form");
    if (second->length() != third->length() || first->length() != second->length()) {
        FUZZ_FAIL();
    }
    expect_same_saves(dir + "/second.form", dir + "/third.form");
    delete first;
    delete second;
    delete third;
    return 0;
}

}  // namespace fuzz_formatfile

COLSIFT_FUZZ_ENTRY(fuzz_formatfile)

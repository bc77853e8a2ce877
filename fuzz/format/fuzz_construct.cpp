// The whole run: inference over a data file, optionally refining a format
// file, then saving.
//
// Input layout: byte 0 picks the separator and quote character, and with its
// top three bits the inference settings asked for on the command line; byte 1
// the missing-value tag and whether a format file comes first; with one, bytes
// 2 and 3 give its length and it follows; the rest is the data file.
//
// The inferred format is saved; the saved file, read and saved twice more,
// must reach a fixed point: the second and third saves are byte-identical,
// and every reading keeps the number of columns. The readings run without the
// inference settings: what is saved with them reads back without them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format.h"
#include "formattime.h"
#include "../fuzz_util.h"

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

// Byte 0's top bits turn the inference settings on, two at a time.
void apply_settings(uint8_t bits, uint8_t header) {
    set_format_exact(bits & 1);
    set_datetime_more_forms(bits & 1);
    set_readtoken_trim(bits & 2);
    clear_readtoken_unknown_tags();
    if (bits & 2) {
        add_readtoken_unknown_tag("NaN");
    }
    set_format_header(bits & 4 ? (header & 128 ? FORMAT_HEADER_NAMES : FORMAT_HEADER_DATA)
                               : FORMAT_HEADER_GUESS);
    set_format_max_symbols(bits & 4 ? 3 : -1);
}

void setup() {
    global_format_quiet = 1;
    dir = fuzz_temp_dir();
}

int one_input(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const FuzzInput input = fuzz_input(data);
    set_readtoken_separator_char(input.separator);
    set_readtoken_quote_delim(input.quote);
    set_readtoken_unknown_tag(input.unknown_tag);
    apply_settings(data[0] >> 5, data[1]);
    const std::string given = dir + "/given.form";
    const std::string datafile = dir + "/data.txt";
    if (!write_input_files(input, data, size, given, datafile)) {
        return 0;
    }
    auto* form = new Format();
    if (input.with_format && form->read(given.c_str()) != 1) {
        FUZZ_FAIL();
    }
    if (form->construct(datafile.c_str()) != 1 || form->length() < 0) {
        FUZZ_FAIL();
    }
    if (form->save((dir + "/first.form").c_str()) != 1) {
        FUZZ_FAIL();
    }
    apply_settings(0, 0);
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

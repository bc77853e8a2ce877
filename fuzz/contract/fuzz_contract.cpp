// Checking a data file against a format file, and merging format files.
//
// Input layout: bytes 0 and 1 as fuzz_input reads them (the data file's
// settings); bytes 2 and 3 give the length of the first format file and
// bytes 4 and 5 that of the second, which follow; the rest is the data file.
//
// The check must read the data, leave the format as it was and report
// nothing exactly when everything fits. Merging the first format file must
// succeed; merging the second either succeeds or leaves the merge as it was.
// A merged format file merged with itself gives what it gives alone.
#include <cstdint>
#include <cstdio>
#include <string>

#include "../fuzz_util.h"
#include "format.h"
#include "formatcheck.h"
#include "formatmerge.h"

namespace fuzz_contract {

std::string dir;

std::string saved(Format& form, const std::string& name) {
    std::string path = dir + "/" + name;
    if (form.save(path.c_str()) != 1) {
        FUZZ_FAIL();
    }
    return read_bytes(path);
}

void setup() {
    global_format_quiet = 1;
    dir = fuzz_temp_dir();
}

int one_input(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    FuzzInput input = fuzz_input(data);
    size_t at = 6;
    std::string forms[2];
    for (int k = 0; k < 2; k++) {
        size_t n = data[2 + 2 * k] | (data[3 + 2 * k] << 8);
        n = n > size - at ? size - at : n;
        forms[k] = dir + "/in" + std::to_string(k) + ".form";
        write_bytes(forms[k], data + at, n);
        at += n;
    }
    std::string datafile = dir + "/data.txt";
    if (starts_like_gzip(std::string(reinterpret_cast<const char*>(data + at), size - at))) {
        return 0;
    }
    write_bytes(datafile, data + at, size - at);

    set_readtoken_separator_char(input.separator);
    set_readtoken_quote_delim(input.quote);
    set_readtoken_unknown_tag(input.unknown_tag);
    Format form;
    if (form.read(forms[0].c_str()) != 1) {
        FUZZ_FAIL();
    }
    std::string before = saved(form, "before.form");
    FormatCheckResult result;
    if (format_check(form, datafile.c_str(), result) != 1 ||
        result.fits() != format_check_report(result).empty() ||
        saved(form, "after.form") != before) {
        FUZZ_FAIL();
    }

    MergedFormat merged;
    std::string error;
    if (merged.merge(forms[0].c_str(), error) != 1) {
        FUZZ_FAIL();
    }
    std::string first = saved(merged, "first.form");
    int got = merged.merge(forms[1].c_str(), error);
    if (got != 1 && (got != -2 || error.empty() || saved(merged, "kept.form") != first)) {
        FUZZ_FAIL();
    }
    saved(merged, "merged.form");
    std::string path = dir + "/merged.form";
    MergedFormat once;
    MergedFormat twice;
    if (once.merge(path.c_str(), error) != 1 || twice.merge(path.c_str(), error) != 1 ||
        twice.merge(path.c_str(), error) != 1 ||
        saved(once, "once.form") != saved(twice, "twice.form")) {
        FUZZ_FAIL();
    }
    return 0;
}

}  // namespace fuzz_contract

COLSIFT_FUZZ_ENTRY(fuzz_contract)

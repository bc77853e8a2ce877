// The data sets: a data file under a format, held in memory (DataObject) and
// read on demand (DataFileObject).
//
// Input layout: byte 0 picks the separator and quote character, byte 1 the
// missing-value tag, whether a format file comes first and the order in which
// the file-backed set is visited; with a format file, bytes 2 and 3 give its
// length and it follows; the rest is the data file. Without a format file the
// format is inferred from the data, as read_data does.
//
// 1. Both data sets give the same rows, cell for cell, whether the file-backed
//    one is walked in order or jumped around in (which re-reads records at
//    their recorded positions; only a date/time value that was unrecognised
//    before the column settled its form may convert when read again). Each
//    set gets its own, identically built format: converting values settles
//    and teaches the kinds (a dynamic symbol or discrete column learns, a
//    date/time column settles its form), and the header test depends on that
//    state.
// 2. DataObject::save writes the rows, and reading that file back under the
//    same format gives the same rows. Where the design makes a text round
//    trip lose information, the check allows exactly that:
//    - continuous and binary cells are written with six and five decimals, so
//      they come back rounded; a value that is not finite is written as a
//      word no number reading accepts and comes back missing;
//    - a symbol holding a TAB, CR or LF is written with spaces, so it comes
//      back as another symbol (or none);
//    - a negative discrete value reads back only into a column whose range
//      starts below 0 (an integer beyond the 32-bit range is refused, never
//      wrapped);
//    - a header line is only recognised as one when its names do not look
//      like data: when the written names pass as data, or the first row
//      written without names looks like a header, the rows are shifted by
//      that line and the comparison is skipped;
//    - the header maps names to columns: an unnamed column receives nothing
//      when read back by name, and a name that the header line holds twice
//      (two columns of one name, or an empty name beside an unnamed column)
//      takes both fields;
//    - under a format without columns every row is written as an empty line,
//      and an empty line is no row.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data.h"
#include "datafile.h"
#include "format.h"
#include "formatdiscr.h"
#include "../fuzz_util.h"

namespace fuzz_dataset {

using Rows = std::vector<std::vector<int>>;

std::string dir;

Rows rows_of(DataObject& set) {
    Rows rows;
    for (int r = 0;; r++) {
        intfloat* row = set[r];
        if (!row) {
            break;
        }
        std::vector<int> cells(set.length());
        for (int k = 0; k < set.length(); k++) {
            cells[k] = row[k].i;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The format as the input describes it: read from the given format file, or
// inferred from the data file.
Format* build_format(bool given) {
    auto* form = new Format();
    if (given) {
        form->read((dir + "/given.form").c_str());
    } else {
        form->construct((dir + "/data.txt").c_str());
    }
    return form;
}

void check_same(const Rows& a, const Rows& b, const char* what) {
    if (a != b) {
        fprintf(stderr, "%s: %zu rows against %zu\n", what, a.size(), b.size());
        for (size_t r = 0; r < a.size() && r < b.size(); r++) {
            for (size_t k = 0; k < a[r].size() && k < b[r].size(); k++) {
                if (a[r][k] != b[r][k]) {
                    fprintf(stderr, "row %zu column %zu: %d against %d\n", r, k, a[r][k], b[r][k]);
                }
            }
        }
        FUZZ_FAIL();
    }
}

// Whether a cell that was missing when its row was first converted may now
// convert: a date/time column settles its form on the first value it
// recognises, and a value met before that, unrecognised then, can fit the
// settled form when its record is read again.
bool settled_since(FormatSpec* column, int first_cell) {
    return first_cell == -1 && column->type() == FORMATSPEC_DATETIME;
}

// The file-backed set, walked in order, must give `want`; visited again by
// jumps, it must give the same rows once more. The walk in order comes first
// because the kinds learn in the order values are converted (a dynamic
// symbol column numbers its symbols by first appearance).
void check_file_backed(const std::string& path, bool given, uint8_t order, const Rows& want) {
    Format* form = build_format(given);
    DataFileObject* set = new DataFileObject(form, path.c_str());
    check_same(want, rows_of(*set), "file-backed set");
    if (set->size() != static_cast<int>(want.size())) {
        FUZZ_FAIL();
    }
    if (order & 1) {
        // Backwards from the end, then forwards in steps: most rows are no
        // longer cached and are read again at their recorded positions.
        int n = static_cast<int>(want.size());
        std::vector<int> visits;
        for (int r = n; r >= 0; r--) {
            visits.push_back(r);
        }
        for (int r = 0; r < n; r += 1 + (order >> 1)) {
            visits.push_back(r);
        }
        for (int r : visits) {
            intfloat* row = (*set)[r];
            if ((row != nullptr) != (r < n)) {
                fprintf(stderr, "row %d of %d: %s\n", r, n, row ? "present" : "missing");
                FUZZ_FAIL();
            }
            for (int k = 0; row && k < set->length(); k++) {
                if (row[k].i != want[r][k] && !settled_since(form->nth(k), want[r][k])) {
                    fprintf(stderr, "row %d column %d (kind %d): %d against %d\n", r, k,
                            form->nth(k)->type(), row[k].i, want[r][k]);
                    FUZZ_FAIL();
                }
            }
        }
    }
    delete set;
    delete form;
}

bool has_line_end_or_tab(const char* text) {
    return text && strpbrk(text, "\t\r\n") != nullptr;
}

// The name a column has in a written header line: TAB, CR and LF become
// spaces, and an unnamed column writes the empty text.
std::string written_name(const char* name) {
    std::string text = name ? name : "";
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Whether column k's cells can come back through the header's names: it has
// a name, written as it is, that no other field of the header line holds.
std::vector<bool> reachable_by_name(Format* form) {
    int n = form->length();
    std::vector<bool> ok(n, true);
    for (int k = 0; k < n; k++) {
        const char* name = form->nth(k)->name;
        if (!name || has_line_end_or_tab(name)) {
            ok[k] = false;
            continue;
        }
        for (int j = 0; j < n; j++) {
            if (j != k && written_name(form->nth(j)->name) == name) {
                ok[k] = false;
            }
        }
    }
    return ok;
}

bool cell_survives(FormatSpec* column, int before, int after) {
    switch (column->type()) {
        case FORMATSPEC_CONT:
        case FORMATSPEC_BINARY: {
            intfloat a(before), b(after);
            if (before == -1 || !std::isfinite(a.f)) {
                return after == -1;
            }
            if (after == -1) {
                return false;
            }
            double tolerance = 1e-5 + 1e-5 * std::fabs(a.f);
            return std::fabs(static_cast<double>(a.f) - b.f) <= tolerance;
        }
        case FORMATSPEC_DISCR:
            if (before != -1 && column->get_discr(before) < 0 &&
                static_cast<FormatSpecDiscr*>(column)->offset >= 0) {
                return after == -1;
            }
            return before == after;
        case FORMATSPEC_SYMBOL:
            if (before != -1 && has_line_end_or_tab(column->get_symbol(before))) {
                return true;
            }
            return before == after;
        default:
            return before == after;
    }
}

// The first line of a written file, as the token reader gives it.
bool first_line_is_header(Format* form, const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        FUZZ_FAIL();
    }
    TokenLink* first = readtokens(f);
    bool header = first && form->check_header(first);
    freetokens(first);
    fclose(f);
    return header;
}

void check_saved(DataObject& set, const Rows& want) {
    std::string saved = dir + "/saved.txt";
    if (set.save(saved.c_str(), 0) != 0) {
        FUZZ_FAIL();
    }
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    Format* form = set.format();
    if (form->length() == 0) {
        return;
    }
    bool named = set.hasnames();
    if (starts_like_gzip(read_bytes(saved))) {
        return;
    }
    if (first_line_is_header(form, saved) != named) {
        return;  // a header line that looks like data, or the reverse
    }
    std::vector<bool> reachable =
        named ? reachable_by_name(form) : std::vector<bool>(form->length(), true);
    DataObject back(form, saved.c_str());
    Rows got = rows_of(back);
    if (got.size() != want.size()) {
        fprintf(stderr, "%zu rows written, %zu read back\n", want.size(), got.size());
        FUZZ_FAIL();
    }
    for (size_t r = 0; r < want.size(); r++) {
        for (int k = 0; k < form->length(); k++) {
            FormatSpec* column = form->nth(k);
            if (!reachable[k]) {
                continue;
            }
            if (!cell_survives(column, want[r][k], got[r][k])) {
                fprintf(stderr, "row %zu column %d (kind %d): %d written, %d read back\n", r, k,
                        column->type(), want[r][k], got[r][k]);
                FUZZ_FAIL();
            }
        }
    }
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
    const char sep = input.separator;
    const char quote = input.quote;
    set_readtoken_unknown_tag(input.unknown_tag);
    bool given = input.with_format;
    uint8_t order = input.extra;
    std::string path = dir + "/data.txt";
    if (!write_input_files(input, data, size, dir + "/given.form", path)) {
        return 0;
    }

    set_readtoken_separator_char(sep);
    set_readtoken_quote_delim(quote);
    Format* form = build_format(given);
    if (form->length() < 0) {
        delete form;
        return 0;
    }
    DataObject* held = new DataObject(form, path.c_str());
    Rows want = rows_of(*held);
    if (held->size() != static_cast<int>(want.size())) {
        FUZZ_FAIL();
    }
    check_file_backed(path, given, order, want);
    check_saved(*held, want);
    delete held;
    delete form;
    return 0;
}

}  // namespace fuzz_dataset

COLSIFT_FUZZ_ENTRY(fuzz_dataset)

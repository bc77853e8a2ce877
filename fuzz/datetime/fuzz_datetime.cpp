// Date and time recognition, user forms and the date/time column.
//
// Input layout: byte 0 chooses the mode and the mask, the rest is text.
//   mode 0: the whole text through check_datetime under the mask;
//   mode 1: the first line is a user form (validate_datetime_format), every
//           further line a value converted under it;
//   mode 2: the text is a format-file line for a date/time column; the line
//           the column writes must read back to a column that writes the
//           same line.
//
// Whenever a value converts to a cell, the cell's text (represent) must
// convert back to the same cell. A recognised text may still convert to the
// missing cell: a year outside 1970-2037, an hour of 24, or a fraction of a
// second in front of a date (recognition skips it, the conversion's single
// parse does not) are recognised as a form but are not representable values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formattime.h"
#include "../fuzz_util.h"
#include "readtokens.h"

namespace fuzz_datetime {

const char* const kKeywords[] = {"date:", "time:", "datetime:", "seconds:", "millisec:"};

int kind_bits(const char* keyword) {
    static const int bits[] = {2, 1, 3, 8, 16};
    for (int k = 0; k < 5; k++) {
        if (strcmp(keyword, kKeywords[k]) == 0) {
            return bits[k];
        }
    }
    return 3;
}

char* copy_text(const std::string& s) {
    char* t = new char[s.size() + 1];
    memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Converts `text` and, when it gives a cell, checks that the cell's own text
// converts back to it.
void check_round_trip(FormatSpecDatetime& col, const char* text) {
    intfloat cell = col.interpret(text);
    if (cell.i == -1) {
        return;
    }
    if (col.unset) {
        FUZZ_FAIL();  // a converted value settles the form
    }
    // Known fault, reported, not this target's to mend: a millisecond count
    // from 1999999999500 up rounds to the cell 2000000000, whose 13-digit text
    // starts with 2 and is no number form.
    if (cell.i == 2000000000 && (col.dtformbits & DATETIME_MILLISEC)) {
        return;
    }
    std::string shown = col.represent(cell);
    intfloat back = col.interpret(shown.c_str());
    if (back.i != cell.i) {
        fprintf(stderr, "cell %d of \"%s\" shows as \"%s\", which reads as %d (form \"%s\")\n",
                cell.i, text, shown.c_str(), back.i, col.dtformspec ? col.dtformspec : "");
        FUZZ_FAIL();
    }
    int h, m, s, y, mo, d;
    col.get_time(cell.i, h, m, s);
    col.get_date(cell.i, y, mo, d);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || mo < 0 || mo > 12 || d < 0 ||
        d > 31) {
        FUZZ_FAIL();
    }
}

void check_recognition(const std::string& text, int mask) {
    int bits = 12345;
    const char* sentinel = "untouched";
    const char* spec = sentinel;
    if (!check_datetime(text.c_str(), mask, bits, spec)) {
        if (bits != 12345 || spec != sentinel) {
            FUZZ_FAIL();
        }
        return;
    }
    bool number_form = bits == DATETIME_SECONDS || bits == DATETIME_MILLISEC;
    bool clock_form = bits >= 1 && bits <= 3;
    if (number_form ? (spec != nullptr || !(mask & 24)) : (!clock_form || !spec)) {
        FUZZ_FAIL();
    }
    if (clock_form && ((bits & ~mask) != 0 || strlen(spec) >= 80)) {
        FUZZ_FAIL();
    }
    FormatSpecDatetime col(nullptr);
    col.dtformbits = bits;
    col.dtformspec = spec;  // the column owns it from here on
    col.unset = 0;
    if (number_form && !check_formated_datetime(text.c_str(), bits, spec)) {
        FUZZ_FAIL();
    }
    check_round_trip(col, text.c_str());
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Whether the texts a column writes under a user form can be expected to read
// back. Only forms built from plain conversions that strftime writes and
// strptime reads alike qualify: glibc's strftime honours field widths and
// flags (%10S, %-d) that strptime does not read back the same way, and
// conversions of the weekday or day of year print the -1 the cell arithmetic
// leaves there. A time-of-day column that also asks for a day or a month
// writes the date fields as zero (day 0, month index -1), which no parse
// accepts either.
bool form_reads_back(const char* form, int bits) {
    const char* symmetric = (bits & 3) == DATETIME_TIME ? "HMSIpyYCRT%" : "HMSIpyYCRTdembBhDF%";
    for (const char* p = form; *p; p++) {
        if (*p != '%') {
            continue;
        }
        p++;
        if (!*p || !strchr(symmetric, *p)) {
            return false;
        }
    }
    return true;
}

void check_user_form(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    int bits = 0;
    if (!validate_datetime_format(lines[0].c_str(), bits)) {
        return;
    }
    if (bits & ~7) {
        FUZZ_FAIL();
    }
    if ((bits & 3) == 0) {
        return;
    }
    static const char* const by_bits[] = {nullptr, "time:", "date:", "datetime:"};
    char keyword[12];
    snprintf(keyword, sizeof keyword, "%s", by_bits[bits & 3]);
    TokenLink form = {const_cast<char*>(lines[0].c_str()), nullptr};
    TokenLink head = {keyword, &form};
    FormatSpecDatetime col(nullptr);
    col.init(&head);
    if (col.unset || col.dtformbits != bits || !col.dtformspec) {
        FUZZ_FAIL();
    }
    bool shows_back = form_reads_back(lines[0].c_str(), bits);
    for (size_t k = 1; k < lines.size(); k++) {
        if (shows_back) {
            check_round_trip(col, lines[k].c_str());
        }
        if (check_formated_datetime(lines[k].c_str(), bits, col.dtformspec)) {
            col.add(lines[k].c_str());
        }
    }
    FormatSpec* twin = col.copy();
    delete twin;
}

// Writes the column's line into a string.
std::string saved_line(FormatSpecDatetime& col) {
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    col.save(f);
    fclose(f);
    std::string line(buf, size);
    free(buf);
    return line;
}

// Reads a saved line back as a token list and sets a new column up from it.
FormatSpecDatetime* reread(const std::string& line) {
    FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    TokenLink* tok = readtokens(f);
    fclose(f);
    if (!tok) {
        FUZZ_FAIL();
    }
    auto* col = new FormatSpecDatetime(nullptr);
    col->init(tok);
    freetokens(tok);
    return col;
}

void check_line(const std::string& text, uint8_t choice) {
    std::vector<std::string> args = split(text, '\t');
    std::vector<char*> owned;
    std::vector<TokenLink> tokens(args.size() + 1);
    tokens[0].token = copy_text(kKeywords[choice % 5]);
    owned.push_back(tokens[0].token);
    for (size_t k = 0; k < args.size(); k++) {
        tokens[k + 1].token = copy_text(args[k]);
        owned.push_back(tokens[k + 1].token);
        tokens[k].next = &tokens[k + 1];
    }
    tokens.back().next = nullptr;
    FormatSpecDatetime col(nullptr);
    col.init(&tokens[0]);
    if ((col.dtformbits & 27) != kind_bits(tokens[0].token)) {
        FUZZ_FAIL();
    }
    for (char* p : owned) {
        delete[] p;
    }
    std::string first = saved_line(col);
    FormatSpecDatetime* again = reread(first);
    std::string second = saved_line(*again);
    FormatSpecDatetime* third = reread(second);
    std::string settled = saved_line(*third);
    if (settled != second) {
        fprintf(stderr, "line \"%s\" reads back as \"%s\", then as \"%s\"\n", first.c_str(),
                second.c_str(), settled.c_str());
        FUZZ_FAIL();
    }
    delete third;
    delete again;
}

void setup() {
    global_format_quiet = 1;
}

int one_input(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
    set_readtoken_unknown_tag(nullptr);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    switch (data[0] % 3) {
        case 0:
            check_recognition(text, data[0] >> 2 ? (data[0] >> 2) & 31 : 27);
            break;
        case 1:
            check_user_form(text);
            break;
        default:
            if (text.find_first_of("\r\n") == std::string::npos) {
                check_line(text, data[0] >> 2);
            }
            break;
    }
    return 0;
}

}  // namespace fuzz_datetime

COLSIFT_FUZZ_ENTRY(fuzz_datetime)

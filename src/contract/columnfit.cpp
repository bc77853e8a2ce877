#include "columnfit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formatcont.h"
#include "formatdiscr.h"
#include "formattime.h"
#include "table.h"

namespace {

// The fields of the column's format-file line behind its name: the keyword
// first, then the arguments, as the file states them.
std::vector<std::string> saved_fields(FormatSpec* column) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f) {
        return {};
    }
    {
        QuietFormat quiet;
        column->save(f);
    }
    fclose(f);
    std::string line(text, size);
    free(text);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    std::vector<std::string> fields;
    // A name holds no TAB once written, so its field ends at the first one.
    size_t start = !line.empty() && line[0] == '"' ? line.find('\t') + 1 : 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

bool is_int(const char* text) {
    return is_posint(text) || is_negint(text);
}

bool is_fraction(const char* text) {
    if (!is_cont(text)) {
        return false;
    }
    double v = get_cont(text);
    // Two negated tests, as the binary kind makes them: an unreadable number passes.
    return !(v < 0.0) && !(v > 1.0);
}

bool discr_fits(const WrittenRange& range, const char* text) {
    if (!is_int(text)) {
        return false;
    }
    long long value = get_posint(text);
    return !range.stated || (value >= range.low && value <= range.high);
}

bool cont_fits(FormatSpecCont* column, const char* text) {
    if (!is_cont(text)) {
        return false;
    }
    // A saved bound reads back to the very float it was, so a value beyond
    // one would change the line.
    float value = get_cont(text);
    return column->unset || (!(value < column->min) && !(value > column->max));
}

// A listed symbol, looked up as the kind looks it up (in the form it is saved in).
bool symbol_fits(FormatSpec* scratch, const char* text) {
    QuietFormat quiet;
    return scratch->unset || scratch->interpret(text).i != -1;
}

// The cell of a date/time text on a column of the same form, or -1; the
// column settles an open form on the first text it converts.
int datetime_cell(FormatSpec* column, const char* text) {
    QuietFormat quiet;
    return column->interpret(text).i;
}

bool datetime_fits(FormatSpecDatetime* stated, FormatSpec* scratch, const char* text) {
    int cell = datetime_cell(scratch, text);
    if (cell == -1) {
        return false;
    }
    if (stated->first.i == -1 || stated->last.i == -1) {
        return true;
    }
    return cell >= stated->first.i && cell <= stated->last.i;
}

}  // namespace

ColumnFit::ColumnFit(FormatSpec* col) : column(col), kind(col->type()) {
    if (kind == FORMATSPEC_DATETIME || kind == FORMATSPEC_SYMBOL) {
        scratch.reset(col->copy());
    }
    if (kind == FORMATSPEC_DISCR) {
        range = written_range(col);
    }
}

ColumnFit ColumnFit::copy() const {
    ColumnFit other(*this, scratch ? scratch->copy() : nullptr);
    return other;
}

ColumnFit::ColumnFit(const ColumnFit& from, FormatSpec* own_scratch)
    : column(from.column), kind(from.kind), range(from.range), scratch(own_scratch) {}

bool ColumnFit::settled() const {
    return kind != FORMATSPEC_DATETIME || !scratch->unset;
}

bool ColumnFit::fits(const char* text) {
    if (is_unknown(text)) {
        return true;
    }
    switch (kind) {
        case FORMATSPEC_BINARY:
            return is_fraction(text);
        case FORMATSPEC_DISCR:
            return discr_fits(range, text);
        case FORMATSPEC_CONT:
            return cont_fits(static_cast<FormatSpecCont*>(column), text);
        case FORMATSPEC_SYMBOL:
            return symbol_fits(scratch.get(), text);
        case FORMATSPEC_DATETIME:
            return datetime_fits(static_cast<FormatSpecDatetime*>(column), scratch.get(), text);
        default:
            return true;
    }
}

bool kind_accepts(FormatSpec* column, const char* text) {
    if (is_unknown(text)) {
        return true;
    }
    switch (column->type()) {
        case FORMATSPEC_BINARY:
            return is_fraction(text);
        case FORMATSPEC_DISCR:
            return is_int(text);
        case FORMATSPEC_CONT:
            return is_cont(text) != 0;
        case FORMATSPEC_DATETIME: {
            std::unique_ptr<FormatSpec> scratch(column->copy());
            return datetime_cell(scratch.get(), text) != -1;
        }
        default:
            return true;
    }
}

WrittenRange written_range(FormatSpec* column) {
    WrittenRange range;
    std::vector<std::string> fields = saved_fields(column);
    if (fields.size() == 2 && is_int(fields[1].c_str())) {
        range = {true, 0, strtoll(fields[1].c_str(), nullptr, 10) - 1};
    } else if (fields.size() == 3 && is_int(fields[1].c_str()) && is_int(fields[2].c_str())) {
        range = {true, strtoll(fields[1].c_str(), nullptr, 10),
                 strtoll(fields[2].c_str(), nullptr, 10)};
    }
    return range;
}

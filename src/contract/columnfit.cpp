#include "columnfit.h"

#include <cstdio>
#include <cstdlib>

#include "formatcont.h"
#include "formatdiscr.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "table.h"

namespace {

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

// A range read from a format file was written with six significant digits, so
// a value fits when it lies in the range as the file would write it: the data
// that made a format file always fits it.
bool in_written_range(float v, float min, float max) {
    if (!(v < min) && !(v > max)) {
        return true;
    }
    char text[32];
    snprintf(text, sizeof text, "%g", static_cast<double>(v));
    float written = get_cont(text);
    return !(written < min) && !(written > max);
}

bool discr_fits(FormatSpecDiscr* column, const char* text) {
    if (!is_int(text)) {
        return false;
    }
    if (column->unset) {
        return true;
    }
    // The comparisons the kind's add makes before it widens the range.
    long long value = get_posint(text);
    long long low = column->offset;
    return value >= low && value < low + static_cast<long long>(column->num);
}

bool cont_fits(FormatSpecCont* column, const char* text) {
    if (!is_cont(text)) {
        return false;
    }
    return column->unset || in_written_range(get_cont(text), column->min, column->max);
}

bool symbol_fits(FormatSpecSymbol* column, const char* text) {
    return column->unset || column->table->get(text) >= 0;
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
    if (kind == FORMATSPEC_DATETIME) {
        scratch.reset(col->copy());
    }
}

bool ColumnFit::fits(const char* text) {
    if (is_unknown(text)) {
        return true;
    }
    switch (kind) {
        case FORMATSPEC_BINARY:
            return is_fraction(text);
        case FORMATSPEC_DISCR:
            return discr_fits(static_cast<FormatSpecDiscr*>(column), text);
        case FORMATSPEC_CONT:
            return cont_fits(static_cast<FormatSpecCont*>(column), text);
        case FORMATSPEC_SYMBOL:
            return symbol_fits(static_cast<FormatSpecSymbol*>(column), text);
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

std::string kind_keyword(FormatSpec* column) {
    switch (column->type()) {
        case FORMATSPEC_UNKNOWN:
            return "unknown";
        case FORMATSPEC_BINARY:
            return "binary";
        case FORMATSPEC_DISCR:
            return "discr";
        case FORMATSPEC_CONT:
            return "cont";
        case FORMATSPEC_SYMBOL:
            return "symbol";
        case FORMATSPEC_IGNORE:
            return "ignored";
        default:
            break;
    }
    // The date/time kinds name themselves by their form: their saved line
    // tells, behind the name field (a name holds no TAB once written).
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f) {
        return "";
    }
    column->save(f);
    fclose(f);
    std::string line(text, size);
    free(text);
    size_t start = line[0] == '"' ? line.find('\t') + 1 : 0;
    size_t colon = line.find(':', start);
    return colon == std::string::npos ? "" : line.substr(start, colon - start);
}

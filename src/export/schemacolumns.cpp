/*
 * Turns a Format's linked list of column specifications into SchemaColumn records, from which the
 * JSON and the SQL export are both written. schema_columns walks the list once, makes each name
 * unique, looks up the type names for the keyword from schema_keyword, and passes the
 * specification to describe_range, which picks the reader for its kind. Range ends become decimal
 * or date texts here, so the exports only decide on quoting. Real ends go through schema_bound,
 * which asks directed_decimal for longer and longer decimals until one fits.
 */
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "formatcont.h"
#include "formatdiscr.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "schemaexport.h"
#include "table.h"

namespace {

// The decimal of `digits` significant digits nearest to x >= 0 on the side
// `up` says (at or above x when up, at or below otherwise).
double directed_decimal(double x, int digits, bool up) {
    char text[48];
    snprintf(text, sizeof text, "%.*e", digits - 1, x);
    // Printing rounds to the nearest decimal, which can lie on either side of x, so the text is
    // read back and compared.
    double near = strtod(text, nullptr);
    if (up ? near >= x : near <= x) {
        return near;
    }
    // One unit of the last digit further: the mantissa's digits as an integer.
    char* e = strchr(text, 'e');
    // For x = 0.123, 2 digits and up, the text 1.2e-01 falls short: the exponent becomes -1 - 1 =
    // -2, the mantissa 12 becomes 13, and 13e-2 gives 0.13.
    int exponent = atoi(e + 1) - (digits - 1);
    long long mantissa = 0;
    for (const char* p = text; p < e; p++) {
        if (*p >= '0' && *p <= '9') {
            mantissa = mantissa * 10 + (*p - '0');
        }
    }
    mantissa += up ? 1 : -1;
    snprintf(text, sizeof text, "%llde%d", mantissa, exponent);
    return strtod(text, nullptr);
}

// The g conversion drops trailing zeros, so 0.5 asked for with 9 digits stays 0.5.
std::string decimal_text(double x, int digits) {
    char text[48];
    snprintf(text, sizeof text, "%.*g", digits, x);
    return text;
}

// Each format-file keyword's types in the Table Schema and in SQL.
const struct {
    // Must match a text schema_keyword returns. "unknown" has no row, so such a column keeps the
    // defaults of SchemaColumn, any and VARCHAR.
    const char* keyword;
    const char* json;
    const char* sql;
} kind_types[] = {
    {"binary", "boolean", "BOOLEAN"},     {"discr", "integer", "INTEGER"},
    {"cont", "number", "DOUBLE PRECISION"}, {"symbol", "string", "VARCHAR"},
    {"date", "date", "DATE"},             {"time", "time", "TIME"},
    {"datetime", "datetime", "TIMESTAMP"}, {"seconds", "integer", "BIGINT"},
    {"millisec", "integer", "BIGINT"},    {"ignored", "any", "VARCHAR"},
};

const char* const iso_forms[] = {"%Y-%m-%d",          "%H:%M:%S",          "%H:%M",
                                 "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M",    "%Y-%m-%dT%H:%M:%S",
                                 "%Y-%m-%dT%H:%M"};

// The whole form must match: one with a zone suffix is not in the list, and the SQL export then
// writes no range check for it.
bool is_iso_form(const char* form) {
    for (const char* iso : iso_forms) {
        if (strcmp(form, iso) == 0) {
            return true;
        }
    }
    return false;
}

void describe_datetime(FormatSpecDatetime* spec, SchemaColumn& column) {
    int bits = spec->dtformbits;
    if (!spec->unset && spec->dtformspec) {
        column.form = spec->dtformspec;
        column.iso_form = is_iso_form(spec->dtformspec);
    }
    // -1 is also the cell of a missing value. The form is stored before this return, so a column
    // without a range still exports its form.
    if (spec->first.i == -1 || spec->last.i == -1) {
        return;
    }
    if (bits & DATETIME_MILLISEC) {
        // A count of milliseconds is kept to the nearest second, half a second
        // rounding down.
        column.minimum = std::to_string(spec->first.i * 1000LL - 499);
        // The second 1700000000 alone gives 1699999999501 to 1700000000500. The LL factor matters,
        // as such products do not fit an int.
        column.maximum = std::to_string(spec->last.i * 1000LL + 500);
    } else if (bits & DATETIME_SECONDS) {
        column.minimum = std::to_string(spec->first.i);
        column.maximum = std::to_string(spec->last.i);
    } else if (!column.form.empty()) {
        // These ends are texts in the column's own form, so the exports must quote them, unlike
        // the counts above.
        column.minimum = spec->represent(spec->first);
        column.maximum = spec->represent(spec->last);
    }
}

void describe_symbols(FormatSpecSymbol* spec, SchemaColumn& column) {
    // The full count is kept even when the list is cut: with 150 symbols nsymbols is 150 and 100
    // are stored, which tells the exports to leave the enumeration out.
    column.nsymbols = spec->table->length();
    for (int i = 0; i < column.nsymbols && i < SCHEMA_ENUM_LIMIT; i++) {
        column.symbols.push_back(spec->get_symbol(i));
    }
}

// The type code decides which cast is valid, so a new kind needs its own case. Kinds without one
// leave both ends empty.
void describe_range(FormatSpec* spec, SchemaColumn& column) {
    switch (spec->type()) {
    case FORMATSPEC_DISCR: {
        auto* discr = static_cast<FormatSpecDiscr*>(spec);
        if (!discr->unset) {
            column.minimum = std::to_string(discr->offset);
            column.maximum = std::to_string(schema_discr_last(discr));
        }
        break;
    }
    case FORMATSPEC_CONT: {
        auto* cont = static_cast<FormatSpecCont*>(spec);
        if (!cont->unset) {
            column.minimum = schema_bound(cont->min, false);
            column.maximum = schema_bound(cont->max, true);
        }
        break;
    }
    case FORMATSPEC_SYMBOL:
        describe_symbols(static_cast<FormatSpecSymbol*>(spec), column);
        break;
    case FORMATSPEC_DATETIME:
        describe_datetime(static_cast<FormatSpecDatetime*>(spec), column);
        break;
    default:
        break;
    }
}

}  // namespace

std::string schema_bound(float f, bool up) {
    if (!std::isfinite(f)) {
        return "";
    }
    // Only texts below 1e-45 in size read as zero: none that data carries.
    if (f == 0.0f) {
        return "0";
    }
    const float beyond = up ? std::numeric_limits<float>::infinity()
                            : -std::numeric_limits<float>::infinity();
    double value = f;
    double edge = std::nextafter(f, beyond);
    if (!std::isfinite(edge)) {
        // The largest float has no finite neighbour outward, hence no midpoint. Nine digits are
        // enough to identify a float.
        return decimal_text(value, 9);
    }
    // Texts read as f up to halfway to the next float; the bound must not
    // fall inside that half, and stays short by lying anywhere up to `edge`.
    double limit = std::nextafter((value + edge) / 2, edge);
    // directed_decimal only takes x >= 0, so a negative limit is handled by its size with the
    // direction turned: moving -1 up means making 1 smaller.
    bool negative = limit < 0;
    double magnitude = std::fabs(limit);
    // For f = 1 and up, the next float is about 1.00000012 and the midpoint about 1.00000006.
    // Seven digits give 1.000001, beyond the edge; eight give 1.0000001, which lies between the
    // two and is returned.
    for (int digits = 1; digits <= 15; digits++) {
        double d = directed_decimal(magnitude, digits, up != negative);
        double bound = negative ? -d : d;
        if (up ? bound <= edge : bound >= edge) {
            return decimal_text(bound, digits);
        }
    }
    return decimal_text(edge, 17);
}

long long schema_discr_last(FormatSpecDiscr* spec) {
    // A count past INT_MAX leaves num at its limit and is kept in widenum.
    bool wide = spec->num == INT_MAX || spec->num == INT_MIN;
    // An offset of 5 with num 3 covers 5, 6 and 7, so the last is 5 + 3 - 1. The cast comes first
    // so that the sum is made in long long.
    return static_cast<long long>(spec->offset) + (wide ? spec->widenum : spec->num) - 1;
}

std::string schema_keyword(FormatSpec* spec) {
    switch (spec->type()) {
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
    case FORMATSPEC_DATETIME: {
        int bits = static_cast<FormatSpecDatetime*>(spec)->dtformbits;
        // Epoch counts are tested first, so date or time bits set beside them have no effect.
        if (bits & (DATETIME_SECONDS | DATETIME_MILLISEC)) {
            return bits & DATETIME_SECONDS ? "seconds" : "millisec";
        }
        if (bits & DATETIME_DATE) {
            return bits & DATETIME_TIME ? "datetime" : "date";
        }
        return "time";
    }
    default:
        return "unknown";
    }
}

std::vector<SchemaColumn> schema_columns(Format& form) {
    std::vector<SchemaColumn> columns;
    std::set<std::string> taken;
    int position = 0;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
        position++;
        SchemaColumn column;
        std::string name = spec->name && spec->name[0] ? spec->name : "column" + std::to_string(position);
        std::string unique = name;
        // Each candidate is checked against all names given so far, made-up ones included: columns
        // a, a and a_2 become a, a_2 and a_2_2.
        for (int n = 2; taken.count(unique); n++) {
            unique = name + "_" + std::to_string(n);
        }
        taken.insert(unique);
        column.name = unique;
        column.keyword = schema_keyword(spec);
        column.type = spec->type();
        for (const auto& kind : kind_types) {
            if (column.keyword == kind.keyword) {
                column.json_type = kind.json;
                column.sql_type = kind.sql;
            }
        }
        describe_range(spec, column);
        columns.push_back(std::move(column));
    }
    return columns;
}

std::string schema_table_name(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    size_t dot = base.rfind('.');
    // Only the last extension goes: dir/run.v2.csv gives run.v2. A dot in first place is part of
    // the name, so .hidden stays whole, and a path ending in a slash gives "data".
    if (dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return base.empty() ? "data" : base;
}

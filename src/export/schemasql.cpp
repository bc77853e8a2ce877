#include <string>

#include "schemaexport.h"

namespace {

// A text between `mark`s, any mark inside doubled: identifiers take double
// quotes, literals single ones.
std::string quoted(const std::string& text, char mark) {
    std::string out(1, mark);
    for (char c : text) {
        out += c;
        if (c == mark) {
            out += mark;
        }
    }
    return out + mark;
}

// The column's CHECK constraint, or nothing. Dates and times are only checked
// in ISO forms, whose texts compare in time order also where they are kept
// as texts.
std::string check(const SchemaColumn& c) {
    std::string name = quoted(c.name, '"');
    if (c.type == FORMATSPEC_SYMBOL) {
        if (c.nsymbols == 0 || c.nsymbols > SCHEMA_ENUM_LIMIT) {
            return "";
        }
        std::string list;
        for (const std::string& s : c.symbols) {
            list += (list.empty() ? "" : ", ") + quoted(s, '\'');
        }
        return " CHECK (" + name + " IN (" + list + "))";
    }
    if (c.minimum.empty() && c.maximum.empty()) {
        return "";
    }
    bool textual = c.type == FORMATSPEC_DATETIME && !c.form.empty();
    if (textual && !c.iso_form) {
        return "";
    }
    auto literal = [&](const std::string& v) { return textual ? quoted(v, '\'') : v; };
    if (c.maximum.empty()) {
        return " CHECK (" + name + " >= " + literal(c.minimum) + ")";
    }
    if (c.minimum.empty()) {
        return " CHECK (" + name + " <= " + literal(c.maximum) + ")";
    }
    return " CHECK (" + name + " BETWEEN " + literal(c.minimum) + " AND " + literal(c.maximum) + ")";
}

}  // namespace

std::string schema_sql(Format& form, const std::string& table) {
    std::string out = "CREATE TABLE " + quoted(table, '"') + " (";
    const char* between = "\n";
    for (const SchemaColumn& c : schema_columns(form)) {
        out += between;
        out += "  " + quoted(c.name, '"') + " " + c.sql_type + check(c);
        between = ",\n";
    }
    return out + "\n);\n";
}

/*
 * Writes the JSON export as text, piece by piece, without a JSON library. schema_json lays out the
 * resource and takes its fields from schema_columns; for each, field_type and constraints return
 * fragments that fit behind one another inside the field's object. Names, forms, symbols and other
 * outside texts pass through quoted, which does the escaping, while numeric range ends are written
 * as they are.
 */
#include <cstdio>
#include <string>

#include "schemaexport.h"

namespace {

// The length of the UTF-8 sequence at s, or 0 when none starts there.
int utf8_length(const unsigned char* s) {
    // 0xC0, 0xC1 and bytes above 0xF4 never occur in UTF-8, and 0x80 to 0xBF only continue a
    // sequence, so these give 0.
    int n = s[0] < 0x80 ? 1 : s[0] >= 0xC2 && s[0] <= 0xDF ? 2 : s[0] >= 0xE0 && s[0] <= 0xEF ? 3
          : s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text stops at the closing NUL, which is no continuation
    // byte, so nothing behind it is read.
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

// A JSON string. Bytes that do not form UTF-8 are taken as Latin-1, so any
// text gives valid JSON.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*s) {
        char escape[8];
        int n = utf8_length(s);
        if (*s == '"' || *s == '\\') {
            out += '\\';
            out += static_cast<char>(*s++);
        } else if (*s == '\t' || *s == '\n' || *s == '\r') {
            out += *s == '\t' ? "\\t" : *s == '\n' ? "\\n" : "\\r";
            s++;
        } else if (*s < 0x20 || n == 0) {
            snprintf(escape, sizeof escape, "\\u%04x", *s++);
            out += escape;
        } else {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        }
    }
    return out + "\"";
}

std::string character(char c) {
    // A 0 character, such as the quote of an unquoted file, becomes an empty JSON string.
    return quoted(c ? std::string(1, c) : std::string());
}

// The Table Schema type of a column and the properties that go with it.
std::string field_type(const SchemaColumn& c) {
    std::string type = quoted(c.json_type);
    if (c.type == FORMATSPEC_BINARY) {
        type += ", \"trueValues\": [\"1\"], \"falseValues\": [\"0\"]";
    } else if (c.type == FORMATSPEC_DATETIME && std::string(c.json_type) != "integer") {
        // Epoch counts are plain integers and get no format. A date or time column without a
        // settled form is declared as any.
        type += ", \"format\": " + quoted(c.form.empty() ? "any" : c.form);
    }
    return type;
}

std::string constraints(const SchemaColumn& c) {
    std::string items;
    // Must agree with describe_datetime, which writes the ends as texts just when the column has a
    // form; unquoted they would break the JSON.
    bool textual = c.type == FORMATSPEC_DATETIME && !c.form.empty();
    if (!c.minimum.empty()) {
        items += "\"minimum\": " + (textual ? quoted(c.minimum) : c.minimum);
    }
    if (!c.maximum.empty()) {
        items += std::string(items.empty() ? "" : ", ") + "\"maximum\": " +
                 (textual ? quoted(c.maximum) : c.maximum);
    }
    // Past the limit c.symbols holds only the first ones, and an enumeration of those would reject
    // valid data.
    if (c.type == FORMATSPEC_SYMBOL && c.nsymbols > 0 && c.nsymbols <= SCHEMA_ENUM_LIMIT) {
        std::string list;
        for (const std::string& s : c.symbols) {
            list += (list.empty() ? "" : ", ") + quoted(s);
        }
        items += std::string(items.empty() ? "" : ", ") + "\"enum\": [" + list + "]";
    }
    // The leading comma belongs to the fragment, so a column without constraints adds nothing to
    // its field.
    return items.empty() ? "" : ", \"constraints\": {" + items + "}";
}

}  // namespace

std::string schema_json(Format& form, const SchemaDialect& dialect, const std::string& name,
                        const std::string& path) {
    std::string out = "{\n  \"profile\": \"tabular-data-resource\",\n";
    out += "  \"name\": " + quoted(name) + ",\n";
    if (!path.empty()) {
        out += "  \"path\": " + quoted(path) + ",\n";
    }
    out += "  \"dialect\": {\"delimiter\": " + character(dialect.separator) +
           ", \"quoteChar\": " + character(dialect.quote) + ", \"doubleQuote\": " +
           (dialect.quote ? "true" : "false") + ", \"header\": " +
           (dialect.header ? "true" : "false") + "},\n";
    out += "  \"schema\": {\n    \"fields\": [";
    // Changes to a comma after the first field, so no comma trails the last one and an empty
    // format gives an empty list.
    const char* between = "\n";
    for (const SchemaColumn& c : schema_columns(form)) {
        out += between;
        out += "      {\"name\": " + quoted(c.name) + ", \"type\": " + field_type(c) +
               constraints(c) + "}";
        between = ",\n";
    }
    out += "\n    ],\n    \"missingValues\": [\"\", \"?\", \"*\", \"-\"";
    if (dialect.unknown_tag) {
        out += ", " + quoted(dialect.unknown_tag);
    }
    out += "]\n  }\n}\n";
    return out;
}

/*
 * Column format for binary values that keeps no range: adding a value only checks it, and saving
 * writes the bare keyword.
 */
#include "formatbinary.h"

#include "classify.h"
#include "kindutil.h"

FormatSpecBinary::FormatSpecBinary(const char* nm) : FormatSpec(nm) {}

FormatSpec* FormatSpecBinary::copy() {
    return new FormatSpecBinary(*this);
}

void FormatSpecBinary::init(TokenLink* tok) {
    TokenLink* arg = init_name(tok);
    // Whatever follows the keyword is only warned about; the column stays usable.
    if (arg) {
        format_warning("Too many binary format arguments: %s ...\n", arg->token);
    }
}

void FormatSpecBinary::add(const char* str) {
    check_binary_value(str);
}

void FormatSpecBinary::save(FILE* f) {
    printname(f);
    fputs("binary:\n", f);
}

intfloat FormatSpecBinary::interpret(const char* str) {
    return number_cell(str, "binary");
}

const char* FormatSpecBinary::represent(intfloat v) {
    return represent_float(represent_buffer, 5, v);
}

int FormatSpecBinary::type() {
    return FORMATSPEC_BINARY;
}

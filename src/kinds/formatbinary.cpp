#include "formatbinary.h"

#include <cfloat>

namespace {

// Room for "%.5f" of every float: sign, 39 integer digits, point, 5 decimals.
char represent_buffer[1 + (FLT_MAX_10_EXP + 1) + 1 + 5 + 1];

}  // namespace

FormatSpecBinary::FormatSpecBinary(const char* nm) : FormatSpec(nm) {}

FormatSpec* FormatSpecBinary::copy() {
    FormatSpecBinary* dup = new FormatSpecBinary(name);
    dup->unset = unset;
    return dup;
}

void FormatSpecBinary::init(TokenLink* tok) {
    delete[] name;
    name = stripname(tok);
    if (tok && tok->next) {
        format_warning("Too many binary format arguments: %s ...\n", tok->next->token);
    }
}

void FormatSpecBinary::add(const char* str) {
    if (is_unknown(str)) {
        return;
    }
    if (is_cont(str)) {
        double val = get_cont(str);
        // Written as two negated tests so that an unreadable number passes.
        if (!(val < 0.0) && !(val > 1.0)) {
            return;
        }
    }
    format_warning("Bad binary value: %s\n", str);
}

void FormatSpecBinary::save(FILE* f) {
    printname(f);
    fputs("binary:\n", f);
}

intfloat FormatSpecBinary::interpret(const char* str) {
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    if (is_cont(str)) {
        return intfloat(get_cont(str));
    }
    format_warning("Bad binary value: %s\n", str);
    return intfloat(-1);
}

const char* FormatSpecBinary::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    snprintf(represent_buffer, sizeof represent_buffer, "%.5f", static_cast<double>(v.f));
    return represent_buffer;
}

int FormatSpecBinary::type() {
    return FORMATSPEC_BINARY;
}

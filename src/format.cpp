/*
 * Holds the base behaviour of a column specification and the text helpers shared with its
 * subclasses. Most FormatSpec methods here are neutral defaults, such as -1, null or no action,
 * which a kind of column overrides where it has something to do. The base owns its name as a
 * private copy.
 */
#include "format.h"

#include <cstdarg>
#include <cstring>

int global_format_quiet = 0;

void format_warning(const char* fmt, ...) {
    if (global_format_quiet) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
}

// Tabs and line ends become spaces, since inside a field they would split the tab-separated line.
void write_field(FILE* f, const char* text) {
    for (const char* p = text; *p; p++) {
        fputc(*p == '\t' || *p == '\r' || *p == '\n' ? ' ' : *p, f);
    }
}

static char* copytext(const char* s) {
    if (!s) {
        return nullptr;
    }
    size_t n = strlen(s) + 1;
    char* t = new char[n];
    memcpy(t, s, n);
    return t;
}

FormatSpec::FormatSpec(const char* nm) : name(copytext(nm)), next(nullptr), unset(1) {}

FormatSpec::~FormatSpec() { delete[] name; }

FormatSpec* FormatSpec::copy() { return nullptr; }

void FormatSpec::init(TokenLink*) {}

void FormatSpec::setname(const char* nm) {
    // Copied before the old name is freed, so nm may point into that name.
    char* fresh = copytext(nm);
    delete[] name;
    name = fresh;
}

// On success tok moves past the name and the caller owns the new[] result; otherwise tok stays
// put.
char* FormatSpec::stripname(TokenLink*& tok) {
    if (!tok || tok->token[0] != '"') {
        return nullptr;
    }
    const char* text = tok->token + 1;
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '"') {
        n--;
    }
    char* nm = new char[n + 1];
    memcpy(nm, text, n);
    nm[n] = '\0';
    tok = tok->next;
    return nm;
}

void FormatSpec::printname(FILE* f) {
    if (!name) {
        return;
    }
    fputc('"', f);
    write_field(f, name);
    fputs("\"\t", f);
}

void FormatSpec::add(const char*) {}

void FormatSpec::save(FILE*) {}

intfloat FormatSpec::interpret(const char*) { return intfloat(-1); }

const char* FormatSpec::represent(intfloat) { return "?"; }

int FormatSpec::get_discr(int) { return -1; }

const char* FormatSpec::get_symbol(int) { return nullptr; }

void FormatSpec::usurp(FormatSpecUnknown*) {}

int FormatSpec::type() { return FORMATSPEC_NYI; }

int FormatSpec::getnum() { return -1; }

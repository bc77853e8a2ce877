/*
 * Holds what the column kinds share: warning output, text helpers and the neutral behaviour of the
 * FormatSpec base. A warning goes to one destination, tried in the order capture list, sink,
 * standard error, and the quiet flag drops it before any of them. The base owns its name, which it
 * parses and prints, while most of its other methods return placeholders such as -1 or "?" for
 * kinds that have nothing better.
 */
#include "formatspec.h"
#include "formatwarnings.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>

int global_format_quiet = 0;
void (*global_format_before_warning)() = nullptr;
void (*global_format_warning_sink)(const char* text) = nullptr;

thread_local std::vector<std::string>* format_warning_capture = nullptr;

void format_warning(const char* fmt, ...) {
    if (global_format_quiet) {
        return;
    }
    va_list args;
    if (global_format_warning_sink || format_warning_capture) {
        va_start(args, fmt);
        std::string text(vsnprintf(nullptr, 0, fmt, args), '\0');
        va_end(args);
        // The measuring pass used up the argument list, so it must be started again before the
        // text is formatted.
        va_start(args, fmt);
        vsnprintf(&text[0], text.size() + 1, fmt, args);
        va_end(args);
        if (format_warning_capture) {
            format_warning_capture->push_back(std::move(text));
        } else {
            global_format_warning_sink(text.c_str());
        }
        return;
    }
    if (global_format_before_warning) {
        global_format_before_warning();
    }
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
}

// Ignores the capture list, so a gathered text cannot be gathered twice. The text is not used as a
// format string here, so a percent sign in it prints as it stands.
void format_warning_write(const std::string& text) {
    if (global_format_quiet) {
        return;
    }
    if (global_format_warning_sink) {
        global_format_warning_sink(text.c_str());
        return;
    }
    if (global_format_before_warning) {
        global_format_before_warning();
    }
    fwrite(text.data(), 1, text.size(), stderr);
}

// Writes the runs between TAB, CR and LF whole: a symbol line can hold
// millions of texts.
void write_field(FILE* f, const char* text) {
    while (*text) {
        size_t run = strcspn(text, "\t\r\n");
        fwrite(text, 1, run, f);
        text += run;
        if (*text) {
            fputc(' ', f);
            text++;
        }
    }
}

char* copytext(const char* s) {
    if (!s) {
        return nullptr;
    }
    size_t n = strlen(s) + 1;
    char* t = new char[n];
    memcpy(t, s, n);
    return t;
}

int truncated_to_int(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    // 2147483648 is the first float above the int range, and converting it would be undefined. The
    // lower bound itself fits an int, hence the strict comparison below.
    if (f >= 2147483648.0f) {
        return INT_MAX;
    }
    if (f < -2147483648.0f) {
        return INT_MIN;
    }
    return static_cast<int>(f);
}

FormatSpec::FormatSpec(const char* nm) : name(copytext(nm)), next(nullptr), unset(1) {}

// The copy gets its own name buffer and starts unlinked, since `next` belongs to the list the
// original is in.
FormatSpec::FormatSpec(const FormatSpec& other)
    : name(copytext(other.name)), next(nullptr), unset(other.unset) {}

FormatSpec::~FormatSpec() {
    delete[] name;
}

FormatSpec* FormatSpec::copy() {
    return nullptr;
}

void FormatSpec::init(TokenLink*) {}

// Moves `tok` past a leading quoted name to the keyword and returns the first argument after it.
// For "age" cont: 0 10, `tok` ends at cont: and the result is the token 0.
TokenLink* FormatSpec::init_name(TokenLink*& tok) {
    delete[] name;
    name = stripname(tok);
    return tok ? tok->next : nullptr;
}

void FormatSpec::setname(const char* nm) {
    // Copied before the old name is freed, so `nm` may point into the current name.
    char* fresh = copytext(nm);
    delete[] name;
    name = fresh;
}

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

intfloat FormatSpec::interpret(const char*) {
    return intfloat(-1);
}

const char* FormatSpec::represent(intfloat) {
    return "?";
}

int FormatSpec::get_discr(int) {
    return -1;
}

const char* FormatSpec::get_symbol(int) {
    return nullptr;
}

// FormatSpec::usurp is defined beside the undecided kind, which it reads.

int FormatSpec::type() {
    return FORMATSPEC_NYI;
}

int FormatSpec::getnum() {
    return -1;
}

void FormatSpec::adopt(const ColumnStats&) {}

// Numbers fit every kind but the symbols and the dates, which say so themselves.
int FormatSpec::fits_value(const char* text) {
    return is_cont(text) != 0;
}

#include "formatcont.h"

#include <cfloat>

#include "formatunknown.h"

namespace {

// Room for "%f" of every float: sign, 39 integer digits, point, 6 decimals.
char represent_buffer[1 + (FLT_MAX_10_EXP + 1) + 1 + 6 + 1];

}  // namespace

FormatSpecCont::FormatSpecCont(const char* nm) : FormatSpec(nm), min(0), max(0) {}

FormatSpec* FormatSpecCont::copy() {
    FormatSpecCont* dup = new FormatSpecCont(name);
    dup->unset = unset;
    dup->min = min;
    dup->max = max;
    return dup;
}

void FormatSpecCont::init(TokenLink* tok) {
    delete[] name;
    name = stripname(tok);
    TokenLink* arg = tok ? tok->next : nullptr;
    if (!arg) {
        return;
    }
    TokenLink* second = arg->next;
    if (!second) {
        format_warning("Bad number of cont format arguments: %s\n", arg->token);
    } else if (second->next) {
        format_warning("Bad number of cont format arguments: %s %s %s ...\n", arg->token,
                       second->token, second->next->token);
    } else if (is_cont(arg->token) && is_cont(second->token)) {
        unset = 0;
        min = get_cont(arg->token);
        max = get_cont(second->token);
    } else {
        format_warning("Strange cont format arguments: %s %s\n", arg->token, second->token);
    }
}

void FormatSpecCont::add(const char* str) {
    if (is_unknown(str)) {
        return;
    }
    if (!is_cont(str)) {
        format_warning("Bad cont value: %s\n", str);
        return;
    }
    float val = get_cont(str);
    if (unset) {
        unset = 0;
        min = max = val;
    } else if (val < min) {
        min = val;
    } else if (val > max) {
        max = val;
    }
}

void FormatSpecCont::save(FILE* f) {
    printname(f);
    if (unset) {
        fputs("cont:\n", f);
    } else {
        fprintf(f, "cont:\t%g\t%g\n", static_cast<double>(min), static_cast<double>(max));
    }
}

// Conversion neither needs nor widens the range.
intfloat FormatSpecCont::interpret(const char* str) {
    unset = 0;
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    if (is_cont(str)) {
        return intfloat(get_cont(str));
    }
    format_warning("Bad cont value: %s\n", str);
    return intfloat(-1);
}

const char* FormatSpecCont::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    snprintf(represent_buffer, sizeof represent_buffer, "%f", static_cast<double>(v.f));
    return represent_buffer;
}

void FormatSpecCont::usurp(FormatSpecUnknown* ele) {
    if (ele->unset) {
        return;
    }
    if (unset) {
        unset = 0;
        min = ele->min;
        max = ele->max;
        return;
    }
    if (min > ele->min) {
        min = ele->min;
    }
    if (max < ele->max) {
        max = ele->max;
    }
}

int FormatSpecCont::type() {
    return FORMATSPEC_CONT;
}

/*
 * Picks the kind object for a column, from a format-file line, a format letter or the data itself.
 * The two format_create overloads turn a keyword or a letter into a new spec without a name, and
 * anything they do not recognise into an undecided one. Guessing has two stages: format_guess
 * judges a single text and may leave the column open, and format_guess_unknown settles it later
 * from the range and distinct count gathered meanwhile.
 */
#include "formatdispatch.h"

#include <cstring>

#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formatignore.h"
#include "formatsymbol.h"
#include "formattime.h"

// Every form check_datetime can find in a text: time, date, seconds, milliseconds.
static const int ALL_DATETIME_FORMS =
    DATETIME_TIME | DATETIME_DATE | DATETIME_SECONDS | DATETIME_MILLISEC;

template <class Kind>
static FormatSpec* make_spec() {
    return new Kind(nullptr);
}

struct KeywordKind {
    const char* keyword;
    FormatSpec* (*make)();
};

static const KeywordKind keyword_kinds[] = {
    {"binary:", make_spec<FormatSpecBinary>},     {"discr:", make_spec<FormatSpecDiscr>},
    {"cont:", make_spec<FormatSpecCont>},         {"symbol:", make_spec<FormatSpecSymbol>},
    {"date:", make_spec<FormatSpecDatetime>},     {"time:", make_spec<FormatSpecDatetime>},
    {"datetime:", make_spec<FormatSpecDatetime>}, {"seconds:", make_spec<FormatSpecDatetime>},
    {"millisec:", make_spec<FormatSpecDatetime>}, {"ignored:", make_spec<FormatSpecIgnore>},
};

FormatSpec* format_create(TokenLink* tok) {
    if (!tok) {
        return new FormatSpecUnknown(nullptr);
    }
    // A quoted column name may come first, which makes the keyword the second token. A quoted
    // token standing alone is compared itself, matches no entry and gives an undecided column.
    const TokenLink* keyword = tok->token[0] == '"' && tok->next ? tok->next : tok;
    for (const KeywordKind& entry : keyword_kinds) {
        if (strcmp(keyword->token, entry.keyword) == 0) {
            return entry.make();
        }
    }
    return new FormatSpecUnknown(nullptr);
}

static FormatSpec* make_datetime(int bits) {
    FormatSpecDatetime* spec = new FormatSpecDatetime(nullptr);
    spec->dtformbits = bits;
    return spec;
}

FormatSpec* format_create(char ch) {
    switch (ch) {
        case 'b':
            return new FormatSpecBinary(nullptr);
        case 'd':
            return new FormatSpecDiscr(nullptr);
        case 'c':
            return new FormatSpecCont(nullptr);
        case 's':
            return new FormatSpecSymbol(nullptr);
        case 'D':
            return make_datetime(DATETIME_DATE);
        case 't':
            return make_datetime(DATETIME_TIME);
        case 'T':
            return make_datetime(DATETIME_DATE | DATETIME_TIME);
        case '-':
            return new FormatSpecIgnore(nullptr);
        default:
            return new FormatSpecUnknown(nullptr);
    }
}

FormatSpec* format_guess(char* str, int force) {
    if (is_unknown(str) || is_posint(str)) {
        return force ? new FormatSpecUnknown(nullptr) : nullptr;
    }
    if (is_cont(str)) {
        double val = get_cont(str);
        // 2.5 or -0.5 settles on cont at once, but 0.5 stays open because a binary column could
        // hold it too.
        if (val < 0.0 || val > 1.0) {
            return new FormatSpecCont(nullptr);
        }
        return force ? new FormatSpecUnknown(nullptr) : nullptr;
    }
    int bits = 0;
    const char* form = nullptr;
    if (check_datetime(str, ALL_DATETIME_FORMS, bits, form)) {
        FormatSpecDatetime* spec = new FormatSpecDatetime(nullptr);
        spec->dtformbits = bits;
        spec->dtformspec = form;
        return spec;
    }
    return new FormatSpecSymbol(nullptr);
}

// False for NaN, which truncates to 0, and for values clamped to the int range: 3e9 comes back as
// about 2.15e9.
static bool is_whole(float v) {
    return static_cast<float>(truncated_to_int(v)) == v;
}

FormatSpec* format_guess_unknown(FormatSpecUnknown* ele) {
    if (!ele || ele->unset) {
        return nullptr;
    }
    const float min = ele->min;
    const float max = ele->max;
    const float span = max - min;
    const float distinct = static_cast<float>(ele->num);
    // Has to come before the discr test, which a range of 0 to 1 would also pass.
    if (min == 0.0f && max == 1.0f) {
        return new FormatSpecBinary(nullptr);
    }
    // For 1 to 10 the span is 9, so nine distinct texts are enough. With eight, the column falls
    // through to symbol.
    if (min <= 1.0f && is_whole(min) && is_whole(max) && span <= distinct) {
        return new FormatSpecDiscr(nullptr);
    }
    if (span < 1.0f || (span >= 20.0f && ele->num >= 15)) {
        return new FormatSpecCont(nullptr);
    }
    // A range of 0 to 12.5 with 20 distinct texts stays undecided; with 5 it becomes symbol.
    if (ele->num >= 15) {
        return nullptr;
    }
    return new FormatSpecSymbol(nullptr);
}

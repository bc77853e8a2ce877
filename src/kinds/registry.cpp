#include "registry.h"

#include <cstring>

#include "dtforms.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdatetime.h"
#include "formatdiscr.h"
#include "formatdispatch.h"
#include "formatignore.h"
#include "formatsymbol.h"
#include "formatunknown.h"

namespace {

template <class Kind>
FormatSpec* make_spec() {
    return new Kind(nullptr);
}

// A letter names the date/time kind with its form bits already chosen; a
// keyword leaves them to the kind's init, which reads them from the keyword.
template <int Bits>
FormatSpec* make_datetime() {
    FormatSpecDatetime* spec = new FormatSpecDatetime(nullptr);
    spec->dtformbits = Bits;
    return spec;
}

}  // namespace

// Keywords are matched in this order, exactly and case-sensitively; any other
// keyword or letter gives an undecided column.
const KindEntry kind_registry[] = {
    {"binary:", 'b', make_spec<FormatSpecBinary>},
    {"discr:", 'd', make_spec<FormatSpecDiscr>},
    {"cont:", 'c', make_spec<FormatSpecCont>},
    {"symbol:", 's', make_spec<FormatSpecSymbol>},
    {"date:", 0, make_spec<FormatSpecDatetime>},
    {"time:", 0, make_spec<FormatSpecDatetime>},
    {"datetime:", 0, make_spec<FormatSpecDatetime>},
    {"seconds:", 0, make_spec<FormatSpecDatetime>},
    {"millisec:", 0, make_spec<FormatSpecDatetime>},
    {nullptr, 'D', make_datetime<DATETIME_DATE>},
    {nullptr, 't', make_datetime<DATETIME_TIME>},
    {nullptr, 'T', make_datetime<DATETIME_DATE | DATETIME_TIME>},
    {"ignored:", '-', make_spec<FormatSpecIgnore>},
};

const size_t kind_registry_size = sizeof kind_registry / sizeof kind_registry[0];

const KindEntry* find_kind(const char* keyword) {
    for (const KindEntry& entry : kind_registry) {
        if (entry.keyword && strcmp(keyword, entry.keyword) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

const KindEntry* find_kind(char letter) {
    for (const KindEntry& entry : kind_registry) {
        if (letter && entry.letter == letter) {
            return &entry;
        }
    }
    return nullptr;
}

FormatSpec* format_create(TokenLink* tok) {
    if (!tok) {
        return new FormatSpecUnknown(nullptr);
    }
    const TokenLink* keyword = tok->token[0] == '"' && tok->next ? tok->next : tok;
    const KindEntry* entry = find_kind(keyword->token);
    return entry ? entry->make() : new FormatSpecUnknown(nullptr);
}

FormatSpec* format_create(char ch) {
    const KindEntry* entry = find_kind(ch);
    return entry ? entry->make() : new FormatSpecUnknown(nullptr);
}

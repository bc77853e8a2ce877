#include "mergecolumns.h"

#include <climits>
#include <cstring>
#include <vector>

#include "columnfit.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "formatunknown.h"
#include "schemaexport.h"
#include "table.h"

namespace {

using Spec = std::unique_ptr<FormatSpec>;

Spec copy_of(FormatSpec* column) {
    Spec fresh(column->copy());
    fresh->setname(nullptr);
    return fresh;
}

bool is_whole(float v) {
    return static_cast<float>(truncated_to_int(v)) == v;
}

// Within 0 to 1 as the binary kind tests it: an unreadable number passes.
bool within_unit(float min, float max) {
    return !(min < 0.0f) && !(max > 1.0f);
}

// Statistics that stand for a range of values, for a kind's usurp.
class Evidence {
  public:
    Evidence(float min, float max) : column(nullptr) {
        column.unset = 0;
        column.min = min;
        column.max = max;
        column.num = column.nseen = 2;
        column.table = new IndexTable();
    }
    FormatSpecUnknown* get() { return &column; }

  private:
    FormatSpecUnknown column;
};

// A discrete column of the range `low` to `high`, made by the kind from the
// line that states it.
Spec discrete_range(long long low, long long high) {
    std::string texts[] = {"discr:", std::to_string(low), std::to_string(high)};
    TokenLink line[3];
    for (int k = 0; k < 3; k++) {
        line[k] = {&texts[k][0], k < 2 ? &line[k + 1] : nullptr};
    }
    Spec range(new FormatSpecDiscr(nullptr));
    range->init(line);
    return range;
}

// The bounds as written, the smaller lower and the larger upper one; a range
// written upside down stays as it was merged with itself.
Spec merge_discr(FormatSpec* a, FormatSpec* b) {
    WrittenRange ra = written_range(a);
    WrittenRange rb = written_range(b);
    return discrete_range(ra.low < rb.low ? ra.low : rb.low, ra.high > rb.high ? ra.high : rb.high);
}

// The texts a column stands for when another kind takes it over: its bounds,
// or its symbols.
std::vector<std::string> values_of(FormatSpec* column) {
    std::vector<std::string> texts;
    switch (column->type()) {
        case FORMATSPEC_BINARY:
            texts = {"0", "1"};
            break;
        case FORMATSPEC_DISCR: {
            WrittenRange range = written_range(column);
            if (range.stated) {
                texts = {std::to_string(range.low), std::to_string(range.high)};
            }
            break;
        }
        case FORMATSPEC_SYMBOL: {
            IndexTable* table = static_cast<FormatSpecSymbol*>(column)->table;
            table->reset();
            while (const char* text = table->next()) {
                texts.emplace_back(text);
            }
            break;
        }
        default:
            break;
    }
    return texts;
}

// The taker's kind absorbs every text, as a refine adds values; null when
// one of them would be refused.
Spec absorb_texts(FormatSpec* taker, const std::vector<std::string>& texts) {
    Spec merged = copy_of(taker);
    for (const std::string& text : texts) {
        if (!kind_accepts(merged.get(), text.c_str())) {
            return nullptr;
        }
        merged->add(text.c_str());
    }
    return merged;
}

Spec merge_unknown(FormatSpecUnknown* a, FormatSpecUnknown* b) {
    Spec merged = copy_of(a);
    auto* u = static_cast<FormatSpecUnknown*>(merged.get());
    if (b->min < u->min) {
        u->min = b->min;
    }
    if (b->max > u->max) {
        u->max = b->max;
    }
    // The distinct values of both are not in the files: at least the larger count.
    u->num = u->num > b->num ? u->num : b->num;
    u->nseen = b->nseen > INT_MAX - u->nseen ? INT_MAX : u->nseen + b->nseen;
    return merged;
}

Spec merge_symbols(FormatSpecSymbol* a, FormatSpecSymbol* b) {
    Spec merged = copy_of(a);
    auto* symbols = static_cast<FormatSpecSymbol*>(merged.get());
    // New symbols go to their sorted place, as a refine's values would.
    for (const std::string& text : values_of(b)) {
        if (symbols->table->get(text.c_str()) < 0) {
            symbols->table->insert(text.c_str());
            symbols->num++;
        }
    }
    return merged;
}

bool same_datetime_kind(FormatSpec* a, FormatSpec* b) {
    const int kind_bits = DATETIME_TIME | DATETIME_DATE | DATETIME_SECONDS | DATETIME_MILLISEC;
    return (static_cast<FormatSpecDatetime*>(a)->dtformbits & kind_bits) ==
           (static_cast<FormatSpecDatetime*>(b)->dtformbits & kind_bits);
}

Spec merge_datetimes(FormatSpecDatetime* a, FormatSpecDatetime* b, std::string& reason) {
    const char* fa = a->dtformspec ? a->dtformspec : "";
    const char* fb = b->dtformspec ? b->dtformspec : "";
    if (strcmp(fa, fb) != 0) {
        reason = "the " + schema_keyword(a) + " forms " + fa + " and " + fb + " differ";
        return nullptr;
    }
    Spec merged = copy_of(a);
    auto* span = static_cast<FormatSpecDatetime*>(merged.get());
    // A form the user gave stays given.
    span->dtformbits |= b->dtformbits & DATETIME_EXPLICIT;
    if (b->first.i != -1 && (span->first.i == -1 || b->first.i < span->first.i)) {
        span->first = b->first;
    }
    if (b->last.i != -1 && (span->last.i == -1 || b->last.i > span->last.i)) {
        span->last = b->last;
    }
    return merged;
}

Spec merge_same_kind(FormatSpec* a, FormatSpec* b, std::string& reason) {
    if (a->type() == FORMATSPEC_DATETIME && !same_datetime_kind(a, b)) {
        reason = "the kinds " + schema_keyword(a) + " and " + schema_keyword(b) + " do not merge";
        return nullptr;
    }
    // A line that states its kind only gives way to the other's.
    if (a->unset || b->unset) {
        return copy_of(b->unset ? a : b);
    }
    switch (a->type()) {
        case FORMATSPEC_UNKNOWN:
            return merge_unknown(static_cast<FormatSpecUnknown*>(a),
                                 static_cast<FormatSpecUnknown*>(b));
        case FORMATSPEC_DISCR:
            return merge_discr(a, b);
        case FORMATSPEC_CONT: {
            Spec merged = copy_of(a);
            Evidence range(static_cast<FormatSpecCont*>(b)->min,
                           static_cast<FormatSpecCont*>(b)->max);
            merged->usurp(range.get());
            return merged;
        }
        case FORMATSPEC_SYMBOL:
            return merge_symbols(static_cast<FormatSpecSymbol*>(a),
                                 static_cast<FormatSpecSymbol*>(b));
        case FORMATSPEC_DATETIME:
            return merge_datetimes(static_cast<FormatSpecDatetime*>(a),
                                   static_cast<FormatSpecDatetime*>(b), reason);
        default:
            return copy_of(a);
    }
}

// Whether a set undecided column's statistics fit a decided kind, which then
// takes them over as inference takes over an undecided column.
bool statistics_fit(FormatSpec* taker, FormatSpecUnknown* u) {
    switch (taker->type()) {
        case FORMATSPEC_BINARY:
            return within_unit(u->min, u->max);
        case FORMATSPEC_DISCR:
            return is_whole(u->min) && is_whole(u->max);
        case FORMATSPEC_CONT:
            return true;
        default:
            return false;
    }
}

// The range a numeric column states lies within 0 to 1 (one that states none does not).
bool within_binary(FormatSpec* column) {
    if (column->unset) {
        return false;
    }
    if (column->type() == FORMATSPEC_DISCR) {
        WrittenRange range = written_range(column);
        return range.low >= 0 && range.high <= 1;
    }
    auto* cont = static_cast<FormatSpecCont*>(column);
    return within_unit(cont->min, cont->max);
}

// Two different numeric kinds: the one that holds the other's values, as a
// refine of it with the other's data would. Binary keeps a range within 0 to
// 1; otherwise discrete and continuous cover 0 and 1, and continuous covers a
// discrete range.
Spec merge_numeric(FormatSpec* a, FormatSpec* b) {
    FormatSpec* narrow = a->type() < b->type() ? a : b;
    FormatSpec* wide = narrow == a ? b : a;
    if (narrow->type() == FORMATSPEC_BINARY && within_binary(wide)) {
        return copy_of(narrow);
    }
    if (wide->type() == FORMATSPEC_CONT && narrow->type() == FORMATSPEC_DISCR && narrow->unset) {
        return copy_of(wide);
    }
    return absorb_texts(wide, values_of(narrow));
}

bool is_numeric(int kind) {
    return kind == FORMATSPEC_BINARY || kind == FORMATSPEC_DISCR || kind == FORMATSPEC_CONT;
}

}  // namespace

Spec merge_columns(FormatSpec* a, FormatSpec* b, std::string& reason) {
    int ka = a->type();
    int kb = b->type();
    Spec merged;
    if (ka == kb) {
        merged = merge_same_kind(a, b, reason);
    } else if (ka == FORMATSPEC_IGNORE || kb == FORMATSPEC_IGNORE) {
        merged = copy_of(ka == FORMATSPEC_IGNORE ? a : b);
    } else if (ka == FORMATSPEC_UNKNOWN || kb == FORMATSPEC_UNKNOWN) {
        auto* u = static_cast<FormatSpecUnknown*>(ka == FORMATSPEC_UNKNOWN ? a : b);
        FormatSpec* taker = u == a ? b : a;
        if (u->unset) {
            merged = copy_of(taker);
        } else if (statistics_fit(taker, u)) {
            merged = copy_of(taker);
            merged->usurp(u);
        } else if (taker->type() == FORMATSPEC_SYMBOL || taker->type() == FORMATSPEC_DATETIME) {
            reason = "the kinds " + schema_keyword(a) + " and " + schema_keyword(b) +
                     " do not merge: the values of an undecided column are not in its format file";
            return nullptr;
        }
    } else if (is_numeric(ka) && is_numeric(kb)) {
        merged = merge_numeric(a, b);
    } else if (ka == FORMATSPEC_SYMBOL || kb == FORMATSPEC_SYMBOL) {
        FormatSpec* symbols = ka == FORMATSPEC_SYMBOL ? a : b;
        FormatSpec* taker = symbols == a ? b : a;
        if (is_numeric(taker->type()) || taker->type() == FORMATSPEC_DATETIME) {
            merged = absorb_texts(taker, values_of(symbols));
        }
    }
    if (!merged && reason.empty()) {
        reason = "the kinds " + schema_keyword(a) + " and " + schema_keyword(b) + " do not merge";
    }
    return merged;
}

// Type guessing: the kind one value proves, and the kind an undecided column's
// statistics settle.
#include "formatdispatch.h"

#include "dtcalendar.h"
#include "dtforms.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdatetime.h"
#include "formatdiscr.h"
#include "formatsymbol.h"
#include "textsettings.h"

FormatSpec* format_guess(char* str, int force) {
    // An integer too long for a float is a text, like any other non-number.
    if (is_unknown(str) || (is_posint(str) && is_cont(str))) {
        return force ? new FormatSpecUnknown(nullptr) : nullptr;
    }
    if (is_cont(str)) {
        double val = get_cont(str);
        if (val < 0.0 || val > 1.0) {
            return new FormatSpecCont(nullptr);
        }
        return force ? new FormatSpecUnknown(nullptr) : nullptr;
    }
    int bits = 0;
    const char* form = nullptr;
    if (check_datetime_value(TrimmedField(str).text(), DATETIME_ALL_FORMS, bits, form)) {
        FormatSpecDatetime* spec = new FormatSpecDatetime(nullptr);
        spec->dtformbits = bits;
        spec->dtformspec = form;
        return spec;
    }
    return new FormatSpecSymbol(nullptr);
}

static bool is_whole(float v) {
    return static_cast<float>(truncated_to_int(v)) == v;
}

// Whether the values make a range of integers no longer than their count:
// told from the texts (exact integers only) where the statistics have them.
static bool is_dense_integer_range(const ColumnStats& stats) {
    int low = 0;
    int high = 0;
    if (exact_int_range(stats, low, high)) {
        return low <= 1 && static_cast<long long>(high) - low <= stats.num;
    }
    const float span = stats.max - stats.min;
    return stats.allint && stats.min <= 1.0f && is_whole(stats.min) && is_whole(stats.max) &&
           span <= static_cast<float>(stats.num);
}

FormatSpec* format_guess_unknown(FormatSpecUnknown* ele) {
    if (!ele || ele->unset) {
        return nullptr;
    }
    const float min = ele->min;
    const float max = ele->max;
    const float span = max - min;
    if (min == 0.0f && max == 1.0f) {
        return new FormatSpecBinary(nullptr);
    }
    if (is_dense_integer_range(*ele)) {
        return new FormatSpecDiscr(nullptr);
    }
    if (span < 1.0f || (span >= 20.0f && ele->num >= 15)) {
        return new FormatSpecCont(nullptr);
    }
    if (ele->num >= 15) {
        return nullptr;
    }
    return new FormatSpecSymbol(nullptr);
}

// The classifiers of field texts: the one place that decides whether a text is
// a number or a missing value. The quick paths for the common shapes are in
// classify.h; the general rule for every other text is here.
#include "classify.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "intfloat.h"
#include "readtokens.h"
#include "textsettings.h"

using classify::accumulate_digits;
using classify::digit_value;
using classify::is_digit;

namespace {

inline const char* skip_digits(const char* s) {
    while (is_digit(*s)) {
        s++;
    }
    return s;
}

// True when strtod reads the same number from `s` as sscanf's "%lf" does:
// plain decimal texts. Hexadecimal, infinity and not-a-number texts differ on
// some incomplete prefixes ("0x", "infinit"), so they are left to sscanf.
bool is_plain_decimal(const char* s) {
    while (isspace(static_cast<unsigned char>(*s))) {
        s++;
    }
    if (*s == '-' || *s == '+') {
        s++;
    }
    if (*s == '.') {
        return true;
    }
    return is_digit(*s) && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
}

}  // namespace

int is_posint(const char* s) {
    if (*s == '\0') {
        return 0;
    }
    const char* stop = skip_digits(s);
    return *stop == '\0' ? 1 : test_trimmed_at(s, stop, is_posint);
}

int is_negint(const char* s) {
    if (s[0] != '-' || s[1] == '\0') {
        return test_trimmed_at(s, s, is_negint);
    }
    const char* stop = skip_digits(s + 1);
    return *stop == '\0' ? 1 : test_trimmed_at(s, stop, is_negint);
}

namespace {

// What one scan finds in a text of the number shape: an optional minus, digits
// with at most one point and at least one digit, and an optional exponent of at
// least one digit, with nothing after.
struct DecimalText {
    uint64_t digits = 0;  // the significant digits as one integer (wraps past 19)
    long whole = 0;       // digits before the point, leading zeros left out
    long fraction = 0;    // digits after the point
    long exponent = 0;    // as written; its size held below 10^6
    bool negative = false;
    const char* end = nullptr;  // the terminating NUL
};

// Whether `s` has the number shape, read into `d` on the way.
bool scan_decimal(const char* s, DecimalText& d) {
    d.negative = *s == '-';
    s += d.negative;
    const char* mantissa = s;
    while (*s == '0') {
        s++;
    }
    const char* significant = s;
    s = accumulate_digits(s, d.digits);
    d.whole = s - significant;
    bool any = s != mantissa;
    if (*s == '.') {
        const char* fraction = ++s;
        s = accumulate_digits(s, d.digits);
        d.fraction = s - fraction;
        any = any || d.fraction != 0;
    }
    if (!any) {
        return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        bool down = *s == '-';
        s += *s == '-' || *s == '+';
        if (!is_digit(*s)) {
            return false;
        }
        long exponent = 0;
        for (unsigned digit; (digit = digit_value(*s)) <= 9; s++) {
            exponent = exponent < 100000 ? exponent * 10 + static_cast<long>(digit) : exponent;
        }
        d.exponent = down ? -exponent : exponent;
    }
    d.end = s;
    return *s == '\0';
}

// The double nearest to a number-shaped text, as strtod gives it: many digits
// or large powers of ten go to the library's correctly rounded conversion,
// told where the text ends.
double general_decimal_value(const char* s, const char* end) {
    double value = 0;
    std::from_chars_result read = std::from_chars(s, end, value);
    if (read.ec != std::errc() || read.ptr != end) {
        return strtod(s, nullptr);
    }
    return value;
}

// The double of a number-shaped text. When its digits, at most 19 past the
// whole part's leading zeros, read as an integer of at most 2^53 and the power
// of ten is a small one, both are exact doubles and one multiplication or
// division rounds correctly.
double decimal_value(const char* s, const DecimalText& d) {
    const uint64_t exact_integers = uint64_t(1) << 53;
    long scale = d.exponent - d.fraction;
    if (d.whole + d.fraction > 19 || d.digits > exact_integers || scale < -22 || scale > 22) {
        return general_decimal_value(s, d.end);
    }
    double v = static_cast<double>(d.digits);
    v = scale < 0 ? v / classify::exact_powers_of_ten[-scale]
                  : v * classify::exact_powers_of_ten[scale];
    return d.negative ? -v : v;
}

// Below 10^38 every value is a finite float; nearer the float's limit the
// conversion itself tells.
bool below_float_limit(const DecimalText& d) {
    return d.whole + d.exponent <= 38;
}

// get_cont for the texts that are not number-shaped.
float library_cont(const char* s) {
    // All bits set: read as a cell it is the missing value -1.
    static const intfloat i(-1);
    if (is_plain_decimal(s)) {
        char* stop;
        double v = strtod(s, &stop);
        return stop == s ? i.f : static_cast<float>(v);
    }
    double v;
    if (sscanf(s, "%lf", &v) == 1) {
        return static_cast<float>(v);
    }
    return i.f;
}

// is_cont and get_cont for the texts the quick path leaves, out of line so
// that the quick path needs no stack frame.
__attribute__((noinline)) int general_is_cont(const char* s) {
    DecimalText d;
    if (scan_decimal(s, d) &&
        (below_float_limit(d) || std::isfinite(static_cast<float>(decimal_value(s, d))))) {
        return 1;
    }
    return test_trimmed(s, is_cont);
}

__attribute__((noinline)) float general_get_cont(const char* s) {
    DecimalText d;
    if (scan_decimal(s, d)) {
        return static_cast<float>(decimal_value(s, d));
    }
    return library_cont(s);
}

}  // namespace

float classify::general_decimal_float(const char* s, const char* end) {
    return static_cast<float>(general_decimal_value(s, end));
}

int classify::general_read_cont(const char* s, float& value) {
    DecimalText d;
    if (scan_decimal(s, d)) {
        float v = static_cast<float>(decimal_value(s, d));
        if (below_float_limit(d) || std::isfinite(v)) {
            value = v;
            return 1;
        }
    }
    if (!test_trimmed(s, is_cont)) {
        return 0;
    }
    value = get_cont(s);
    return 1;
}

// A number has at least one digit before any exponent, a complete exponent
// and a value that a float holds: ".", "e", "1e" and "1e400" are texts.
int is_cont(const char* s) {
    classify::ShortDecimal d;
    return classify::scan_short_decimal(s, d) ? 1 : general_is_cont(s);
}

float get_cont(const char* s) {
    float value;
    return classify::short_decimal(s, value) ? value : general_get_cont(s);
}

int is_unknown(const char* s) {
    return classify::unknown_text(s);
}

namespace {

// get_posint for the texts the quick path leaves, out of line like general_is_cont.
__attribute__((noinline)) int library_posint(const char* s) {
    char* stop;
    long long v = strtoll(s, &stop, 10);
    if (stop == s) {
        return -1;
    }
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

}  // namespace

int get_posint(const char* s) {
    // Up to 18 digits cannot overflow a 64-bit value: the common case needs no library call.
    uint64_t quick = 0;
    const char* end = accumulate_digits(s, quick);
    if (end != s && *end == '\0' && end - s <= 18) {
        return static_cast<int>(static_cast<uint32_t>(quick));
    }
    return library_posint(s);
}

int get_int32(const char* s, int& value) {
    return classify::int32_text(s, value);
}

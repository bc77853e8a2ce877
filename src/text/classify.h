#ifndef COLSIFT_CLASSIFY_H
#define COLSIFT_CLASSIFY_H

// The quick paths of the classifiers in readtokens.h, in line for the kinds
// that run them on every value: the same answers, with the common texts
// decided without a call. The texts they leave go to the general routines.

#include <cstdint>
#include <cstring>

#include "readtokens.h"
#include "textsettings.h"

namespace classify {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a character as a decimal digit; above 9 for any other character.
inline unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Reads a run of digits into `value` (shifted on by each digit; it wraps
// around past 19 digits, which the callers reject by the run's length).
inline const char* accumulate_digits(const char* s, uint64_t& value) {
    for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
        value = value * 10 + d;
    }
    return s;
}

// The powers of ten that a double holds exactly.
inline constexpr double exact_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-k rounded to the nearest double, for k up to 19, and its negation:
// the sign of a text comes with the scale, in the same multiplication.
inline constexpr double signed_inverse_powers_of_ten[2][20] = {
    {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13,
     1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19},
    {-1e0, -1e-1, -1e-2, -1e-3, -1e-4, -1e-5, -1e-6, -1e-7, -1e-8, -1e-9, -1e-10, -1e-11, -1e-12,
     -1e-13, -1e-14, -1e-15, -1e-16, -1e-17, -1e-18, -1e-19}};

// The float of (minus, when `negative`) `digits` / 10^`places` as strtod's
// double rounds to it, for digits of at most 2^53 and at most 19 places. The
// product with the rounded inverse power lies within a few units of the
// double's last place from the correctly rounded quotient, so both round to
// the same float unless they are that near a point halfway between two
// floats; only then is the quotient itself computed, by the slower exact
// division. Rounding is symmetric, so the sign may go on first; on a zero it
// gives the minus zero that strtod gives.
inline float quotient_float(uint64_t digits, long places, bool negative) {
    if (places == 0) {
        // An exact double: one rounding, straight to the float.
        float whole = static_cast<float>(static_cast<int64_t>(digits));
        return negative ? -whole : whole;
    }
    const uint64_t below_float = (uint64_t(1) << 29) - 1;  // the bits a float drops
    const uint64_t halfway = uint64_t(1) << 28;
    const uint64_t margin = 8;
    double v = static_cast<double>(static_cast<int64_t>(digits));
    double product = v * signed_inverse_powers_of_ten[negative][places];
    uint64_t bits;
    memcpy(&bits, &product, sizeof bits);
    if ((bits & below_float) - (halfway - margin) <= 2 * margin) {
        v = negative ? -v : v;
        return static_cast<float>(v / exact_powers_of_ten[places]);
    }
    return static_cast<float>(product);
}

// The float of a number text as strtod's double rounds to it, for a text that
// ends at `end` and whose value the quick path does not compute.
float general_decimal_float(const char* s, const char* end);

// A text of the shape most number columns hold: an optional minus, digits
// with at most one point, 1 to 19 digits in all, and nothing after. Every such
// text is a number.
struct ShortDecimal {
    uint64_t digits = 0;  // all of them as one integer
    long places = 0;      // how many follow the point
    const char* end = nullptr;
    bool negative = false;
};

// Whether `s` has that shape, read into `d` on the way.
inline bool scan_short_decimal(const char* s, ShortDecimal& d) {
    d.negative = *s == '-';
    const char* first = s + d.negative;
    const char* end = accumulate_digits(first, d.digits);
    long count = end - first;
    if (*end == '.') {
        const char* point = end++;
        end = accumulate_digits(end, d.digits);
        d.places = end - point - 1;
        count += d.places;
    }
    d.end = end;
    return *end == '\0' && count != 0 && count <= 19;
}

// get_cont's float for a text of that shape.
inline float short_decimal_float(const char* s, const ShortDecimal& d) {
    const uint64_t exact_integers = uint64_t(1) << 53;
    if (d.digits > exact_integers) {
        return general_decimal_float(s, d.end);
    }
    return quotient_float(d.digits, d.places, d.negative);
}

// True with `value` set to get_cont's float when `s` has that shape; false,
// `value` left as it was, for any other text.
inline bool short_decimal(const char* s, float& value) {
    ShortDecimal d;
    if (!scan_short_decimal(s, d)) {
        return false;
    }
    value = short_decimal_float(s, d);
    return true;
}

// read_cont for the texts short_decimal leaves.
int general_read_cont(const char* s, float& value);

// is_unknown; the tests of the settings (more texts, trimming) out of line.
inline int unknown_text(const char* s) {
    if (s[0] == '\0') {
        return 1;
    }
    if (s[1] == '\0' && (s[0] == '*' || s[0] == '-' || s[0] == '?')) {
        return 1;
    }
    // Added texts and trimming have a test of their own, the tag included.
    if (global_readtoken_unknown_more) {
        return is_unknown_by_settings(s);
    }
    // The first characters are compared before strcmp is called: most texts
    // differ from the tag at once.
    const char* tag = global_unknown_tag;
    return tag && tag[0] == s[0] && strcmp(s + 1, tag + 1) == 0 ? 1 : 0;
}

// get_int32.
inline int int32_text(const char* s, int& value) {
    bool negative = *s == '-';
    const char* digits = s + negative;
    if (*digits == '\0') {
        return 0;
    }
    while (digits[0] == '0' && digits[1] != '\0') {
        digits++;
    }
    // Eleven digits past the leading zeros are already too many for an int.
    uint64_t magnitude = 0;
    const char* end = digits;
    for (unsigned d; end - digits < 11 && (d = digit_value(*end)) <= 9; end++) {
        magnitude = magnitude * 10 + d;
    }
    const uint64_t limit = negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
    if (*end != '\0' || magnitude > limit) {
        return 0;
    }
    value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                      : static_cast<int64_t>(magnitude));
    return 1;
}

}  // namespace classify

// is_cont and get_cont in one scan of the text, for the kinds that test a value
// and then use it: 1 with `value` set to get_cont(s) when is_cont(s) is 1; 0
// otherwise, `value` left as it was.
inline int read_cont(const char* s, float& value) {
    return classify::short_decimal(s, value) ? 1 : classify::general_read_cont(s, value);
}

#endif

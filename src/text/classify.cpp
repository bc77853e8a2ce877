// The classifiers of field texts: the one place that decides whether a text is
// a number or a missing value, with quick paths for the common shapes.
#include "readtokens.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "intfloat.h"
#include "textsettings.h"

namespace {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a character as a decimal digit; above 9 for any other character.
inline unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

inline const char* skip_digits(const char* s) {
    while (is_digit(*s)) {
        s++;
    }
    return s;
}

// Reads a run of digits into `value` (shifted on by each digit; it wraps
// around past 19 digits, which the callers reject by the run's length).
inline const char* accumulate_digits(const char* s, uint64_t& value) {
    for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
        value = value * 10 + d;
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

// A number has at least one digit before any exponent, a complete exponent
// and a value that a float holds: ".", "e", "1e" and "1e400" are texts.
int is_cont_as_written(const char* s) {
    const char* text = s;
    s += *s == '-';
    const char* mantissa = s;
    while (*s == '0') {
        s++;
    }
    const char* significant = s;
    s = skip_digits(s);
    long whole = s - significant;
    bool any = s != mantissa;
    if (*s == '.') {
        const char* fraction = ++s;
        s = skip_digits(s);
        any = any || s != fraction;
    }
    if (!any) {
        return 0;
    }
    long exponent = 0;
    if (*s == 'e' || *s == 'E') {
        s++;
        bool down = *s == '-';
        s += *s == '-' || *s == '+';
        if (!is_digit(*s)) {
            return 0;
        }
        for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
            exponent = exponent < 100000 ? exponent * 10 + static_cast<long>(d) : exponent;
        }
        exponent = down ? -exponent : exponent;
    }
    if (*s != '\0') {
        return 0;
    }
    // Below 10^38 every value is a finite float; nearer the float's limit
    // the conversion itself tells.
    return whole + exponent <= 38 || std::isfinite(get_cont(text)) ? 1 : 0;
}

}  // namespace

int is_cont(const char* s) {
    return is_cont_as_written(s) ? 1 : test_trimmed(s, is_cont);
}

int is_unknown(const char* s) {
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

namespace {

// get_posint for the texts the quick path leaves, out of line like library_cont.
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

namespace {

// The powers of ten that a double holds exactly.
const double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a plain decimal text (sign, digits, point, digits, exponent, as
// is_cont allows, and nothing after) when its digits, at most 19 past the
// leading zeros, read as an integer of at most 2^53 and the power of ten is a
// small one: both are then exact doubles, so one multiplication or division
// rounds as strtod does. False otherwise.
bool short_decimal_value(const char* s, double& value) {
    const uint64_t exact_integers = uint64_t(1) << 53;
    bool negative = *s == '-';
    s += negative;
    const char* start = s;
    while (*s == '0') {
        s++;
    }
    uint64_t digits = 0;
    const char* first = s;
    s = accumulate_digits(s, digits);
    long count = s - first;
    bool any = s != start;
    int scale = 0;
    if (*s == '.') {
        const char* fraction = ++s;
        s = accumulate_digits(s, digits);
        count += s - fraction;
        any = any || s != fraction;
        scale = -static_cast<int>(s - fraction);
    }
    if (!any || count > 19) {
        return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        bool down = *s == '-';
        s += *s == '-' || *s == '+';
        int exponent = 0;
        for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
            exponent = exponent * 10 + static_cast<int>(d);
            if (exponent > 100) {
                return false;
            }
        }
        scale += down ? -exponent : exponent;
    }
    if (*s != '\0' || digits > exact_integers || scale < -22 || scale > 22) {
        return false;
    }
    double v = static_cast<double>(digits);
    v = scale < 0 ? v / exact_powers_of_ten[-scale] : v * exact_powers_of_ten[scale];
    value = negative ? -v : v;
    return true;
}

}  // namespace

namespace {

// get_cont for the texts the quick conversion leaves: kept out of line, so
// that the quick path needs no stack frame.
__attribute__((noinline)) float library_cont(const char* s) {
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

}  // namespace

float get_cont(const char* s) {
    double quick;
    if (short_decimal_value(s, quick)) {
        return static_cast<float>(quick);
    }
    return library_cont(s);
}

#ifndef COLSIFT_TESTS_NUMBER_REFERENCE_H
#define COLSIFT_TESTS_NUMBER_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

// The rule for number texts in its plainest form, for comparing the quick
// classifier with: an optional minus, digits with at most one point and at
// least one digit, an optional exponent with at least one digit, and a value
// that rounds to a finite float.
inline bool reference_number(const std::string& text) {
    static const std::regex shape("-?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?");
    if (!std::regex_match(text, shape)) {
        return false;
    }
    return std::isfinite(static_cast<float>(std::strtod(text.c_str(), nullptr)));
}

// The bits of a float, so that zeros of either sign and not-a-number values
// compare exactly.
inline uint32_t float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// get_cont in its plainest form, for texts made of digits, points, signs,
// exponent letters and blanks: strtod's double rounded to a float, or all bits
// set (the missing value's cell) when strtod reads nothing.
inline uint32_t reference_cont_bits(const std::string& text) {
    char* stop = nullptr;
    double value = std::strtod(text.c_str(), &stop);
    return stop == text.c_str() ? 0xFFFFFFFFu : float_bits(static_cast<float>(value));
}

// The text without the blanks (spaces, TABs) around it.
inline std::string without_blanks(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

#endif

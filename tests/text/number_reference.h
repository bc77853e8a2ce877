#ifndef COLSIFT_TESTS_NUMBER_REFERENCE_H
#define COLSIFT_TESTS_NUMBER_REFERENCE_H

#include <cmath>
#include <cstdlib>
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

#endif

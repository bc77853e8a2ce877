#include "realtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "readtokens.h"

namespace {

bool reads_back(const char* text, float value) {
    return is_cont(text) && get_cont(text) == value;
}

}  // namespace

RealText real_text(float value) {
    RealText real;
    snprintf(real.text, sizeof real.text, "%g", static_cast<double>(value));
    if (!std::isfinite(value) || reads_back(real.text, value)) {
        return real;
    }
    std::to_chars_result end = std::to_chars(real.text, real.text + sizeof real.text - 1, value);
    *end.ptr = '\0';
    // The shortest text is the nearest to the float among short texts; read
    // through a double it could still round the other way, nine digits never do.
    if (end.ec != std::errc() || !reads_back(real.text, value)) {
        snprintf(real.text, sizeof real.text, "%.9g", static_cast<double>(value));
    }
    return real;
}

// The values of number texts: the quick conversions against strtod, and the
// one-scan read_cont against is_cont and get_cont, on random texts and on the
// edges where a quick path could round or classify differently.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "classify.h"
#include "number_reference.h"
#include "readtokens.h"

namespace {

// Trimming on for one scope.
class TrimOn {
  public:
    TrimOn() { set_readtoken_trim(1); }
    ~TrimOn() { set_readtoken_trim(0); }
};

// Everything the classifiers promise about one text: is_cont follows the plain
// rule (on the trimmed text while trimming is on), get_cont gives strtod's
// value rounded to a float, and read_cont gives both in one call, leaving its
// value alone for a text that is no number.
void expect_as_reference(const std::string& text) {
    SCOPED_TRACE('"' + text + '"');
    const char* s = text.c_str();
    bool number = reference_number(get_readtoken_trim() ? without_blanks(text) : text);
    ASSERT_EQ(is_cont(s), number ? 1 : 0);
    ASSERT_EQ(float_bits(get_cont(s)), reference_cont_bits(text));
    const float untouched = 12345.0f;
    float value = untouched;
    ASSERT_EQ(read_cont(s, value), number ? 1 : 0);
    ASSERT_EQ(float_bits(value), number ? reference_cont_bits(text) : float_bits(untouched));
}

std::string digit_run(std::mt19937& gen, int n) {
    std::string run;
    for (; n > 0; n--) {
        run += static_cast<char>('0' + gen() % 10);
    }
    return run;
}

// Plain decimals as number columns hold them, and a little past the quick
// path's limits: an optional minus, up to 24 digits with leading zeros now
// and then, a point anywhere or none.
std::string random_decimal(std::mt19937& gen) {
    std::string text = gen() % 3 == 0 ? "-" : "";
    if (gen() % 4 == 0) {
        text += std::string(gen() % 4, '0');
    }
    int digits = 1 + static_cast<int>(gen() % (gen() % 8 == 0 ? 24 : 19));
    std::string run = digit_run(gen, digits);
    if (gen() % 3 != 0) {
        run.insert(gen() % (run.size() + 1), ".");
    }
    return text + run;
}

// Fixed-point texts around the point halfway between the float `low` and the
// next one up: the halfway point itself where it is short enough, and its
// 19-digit roundings nudged by a few units of the last digit. A conversion
// that takes a shortcut through doubles goes wrong exactly here.
std::vector<std::string> texts_near_halfway(float low) {
    std::vector<std::string> texts;
    double high = static_cast<double>(nextafterf(low, INFINITY));
    double halfway = (static_cast<double>(low) + high) / 2;  // exact in a double
    int whole = halfway >= 1 ? static_cast<int>(std::floor(std::log10(halfway))) + 1 : 1;
    char text[80];
    for (int places = 0; places <= 19 - whole; places++) {
        snprintf(text, sizeof text, "%.*f", places, halfway);
        std::string base = text;
        texts.push_back(base);
        for (int nudge : {-2, -1, 1, 2}) {
            std::string nudged = base;
            size_t last = nudged.size() - 1;
            int digit = nudged[last] - '0' + nudge;
            if (digit >= 0 && digit <= 9) {
                nudged[last] = static_cast<char>('0' + digit);
                texts.push_back(nudged);
            }
        }
    }
    return texts;
}

}  // namespace

// Short random texts over the characters that matter, blanks included, with
// trimming off and on.
TEST(NumberValues, RandomTextsAgreeWithTheReference) {
    std::mt19937 gen(2718);
    const std::string alphabet = "0123456789.-+eE \t";
    for (int trim = 0; trim <= 1; trim++) {
        set_readtoken_trim(trim);
        for (int k = 0; k < 100000; k++) {
            std::string text;
            for (int n = static_cast<int>(gen() % 9); n > 0; n--) {
                text += alphabet[gen() % alphabet.size()];
            }
            expect_as_reference(text);
        }
    }
    set_readtoken_trim(0);
}

TEST(NumberValues, RandomDecimalsAgreeWithStrtod) {
    std::mt19937 gen(1618);
    for (int k = 0; k < 300000; k++) {
        expect_as_reference(random_decimal(gen));
    }
}

// Exponents, with the float's limits on either side: overflow, subnormal
// values, zeros with vast exponents.
TEST(NumberValues, RandomExponentsAgreeWithStrtod) {
    std::mt19937 gen(1414);
    for (int k = 0; k < 100000; k++) {
        std::string text = random_decimal(gen) + (gen() % 2 ? "e" : "E");
        text += gen() % 3 == 0 ? "-" : gen() % 2 ? "+" : "";
        text += std::to_string(gen() % (gen() % 4 == 0 ? 400 : 60));
        expect_as_reference(text);
    }
}

TEST(NumberValues, TextsNearFloatHalfwaysRoundAsStrtodDoes) {
    std::mt19937 gen(4242);
    std::vector<float> lows = {1.0f, 8388608.0f, 16777216.0f, 0.1f, 0.3f, 1e-5f, 1e15f};
    for (int k = 0; k < 3000; k++) {
        // Random floats from 2^-20 to 2^50, every mantissa equally likely.
        lows.push_back(std::ldexp(1.0f + static_cast<float>(gen() % (1u << 23)) / (1u << 23),
                                  static_cast<int>(gen() % 70) - 20));
    }
    for (float low : lows) {
        for (const std::string& text : texts_near_halfway(low)) {
            expect_as_reference(text);
            expect_as_reference("-" + text);
        }
    }
}

TEST(NumberValues, EdgeTable) {
    const char* texts[] = {
        // Signs, zeros, lone points.
        "0", "-0", "-0.0", "0.", "-.0", ".0", ".", "-.", "--1", "-+1", "+.5", "1-", "1.2.3", "1..",
        // Leading zeros up to and past 19 digits in all.
        "007", "0000000000000000001", "00000000000000000001", "0000000000000000000.5",
        "000000000000000000000", "-0000000000000000000000000000000000000000001",
        // Mantissas about 2^53, 19 and 20 digits.
        "9007199254740992", "9007199254740993", "9007199254740993.5", "900719925474099.35",
        "9999999999999999999", "99999999999999999999", "1844674407370955161.5",
        "18446744073709551615", "18446744073709551616", "0.9999999999999999999",
        "0.00000000000000000001", "1234567890.123456789", "123456789012345678.9",
        // Integers a float cannot hold, about 2^24, and halfway texts.
        "16777216", "16777217", "16777218", "16777219", "16777217.000000001", "16777216.99999999",
        "-16777217", "-33554435", "4294967295", "-9007199254740992", "123456789012345678", "-1",
        "8388608.5", "8388609.5", "8388608.50000000001", "33554434", "33554435",
        "0.500000029802322387695", "0.50000002980232238769", "0.50000002980232238770",
        // Neighbours of the float's limits.
        "340282346638528859811704183484516925440", "340282356779733661637539395458142568448",
        "340282356779733661637539395458142568447", "3.4028235e38", "3.4028236e38", "1e38",
        "99999999999999999999999999999999999999", "1.17549435e-38", "1.1754942e-38", "1e-40",
        "1.4e-45", "7e-46", "1e-46", "1e-400", "0e999999", "0.0e-999999", "1e-99999999999",
        "1e22", "1e23", "4.5e15", "123e-22", "123e-23", "1e", "1e+", "1e-", "e1", "1ee1",
        // Blanks around and inside a number.
        " 1", "1 ", " -2.5 ", "\t3\t", " ", "1 2", "- 1",
    };
    for (int trim = 0; trim <= 1; trim++) {
        set_readtoken_trim(trim);
        for (const char* text : texts) {
            expect_as_reference(text);
        }
    }
    set_readtoken_trim(0);
}

// Texts the reference cannot judge, since they are no plain decimals: what
// the general path makes of them stays as it was.
TEST(NumberValues, OtherTextsKeepTheirValues) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0x10", 16.0f}, {"inf", INFINITY}, {"-inf", -INFINITY}, {"12abc", 12.0f}, {"+7", 7.0f},
        {"  42", 42.0f}, {"1e5x", 1e5f},    {"1,5", 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_bits(get_cont(c.text)), float_bits(c.value)) << c.text;
        float value = 0;
        EXPECT_EQ(read_cont(c.text, value), 0) << c.text;
    }
    EXPECT_TRUE(std::isnan(get_cont("nan")));
    EXPECT_EQ(float_bits(get_cont("abc")), 0xFFFFFFFFu);
}

// Under trimming a padded number is a number, with the value get_cont reads
// from the padded text.
TEST(NumberValues, PaddedNumbersReadUnderTrim) {
    TrimOn trim;
    for (const char* text : {" 1.5", "2.25 ", "\t-3\t", "  0.0001  "}) {
        float value = 0;
        EXPECT_EQ(read_cont(text, value), 1) << text;
        EXPECT_EQ(float_bits(value), float_bits(get_cont(text))) << text;
        EXPECT_EQ(float_bits(value), reference_cont_bits(text)) << text;
    }
}

/*
 * Checks which texts count as numbers and what happens to those that don't. One table of texts
 * with expected answers drives the classifier, the conversion to float and the format kinds that
 * read numbers, so a new row is tested in several places at once. Random texts then compare the
 * classifier with the plain rule where no expected answer is written down. The last test feeds
 * refused texts in as the bounds of a saved range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "formatbinary.h"
#include "formatcont.h"
#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "number_reference.h"
#include "readtokens.h"

using kindtest::read_line;
using kindtest::warnings_of;

namespace {

struct NumberCase {
    const char* text;
    // False also covers well-formed texts whose value rounds to infinity as a float, such as
    // 3.4028236e38 or 39 nines. Values too small for a float, such as 1e-50, round to zero and
    // still count as numbers.
    bool number;
};

// Texts that look nearly like numbers, and their neighbours that are numbers.
const NumberCase number_cases[] = {
    {".", false},
    {"e", false},
    {"E", false},
    {"-.", false},
    {"e+", false},
    {"e5", false},
    {"e001", false},
    {".e1", false},
    {"-e5", false},
    {"1e", false},
    {"2e", false},
    {"1e+", false},
    {"1e-", false},
    {"1.e", false},
    {"1e400", false},
    {"-1e400", false},
    {"1e999", false},
    {"1e99999999999999999999", false},
    {"3.4028236e38", false},
    {"+", false},
    {"-", false},
    {"+1", false},
    {"0x10", false},
    {"inf", false},
    {"-inf", false},
    {"nan", false},
    {"", false},
    {"1.", true},
    {".5", true},
    {"-.5", true},
    {"1.e5", true},
    {"1e5", true},
    {"1E+5", true},
    {"1e-5", true},
    {"-0", true},
    {"007", true},
    {"3.4028235e38", true},
    {"-3.4028235e38", true},
    {"0.00000000000000000000000000000000000000000000000001e88", true},
    {"1e-50", true},
    {"0e999999", true},
    {"12345678901234567890123", true},
    {"99999999999999999999999999999999999999", true},
    {"999999999999999999999999999999999999999", false},
    {"9999999999999999999999999999999999999999", false},
};

}  // namespace

TEST(Numbers, ClassifierTable) {
    for (const NumberCase& c : number_cases) {
        EXPECT_EQ(is_cont(c.text), c.number ? 1 : 0) << '"' << c.text << '"';
        // The reference is held to the same table, so a mistake in it shows up here and not as a
        // puzzling mismatch on random text.
        EXPECT_EQ(reference_number(c.text), c.number) << '"' << c.text << '"';
    }
}

// Every value is_cont accepts converts to a finite float.
TEST(Numbers, AcceptedTextsHaveFiniteValues) {
    for (const NumberCase& c : number_cases) {
        if (c.number) {
            EXPECT_TRUE(std::isfinite(get_cont(c.text))) << '"' << c.text << '"';
        }
    }
}

// The quick classifier against the plain rule: short random texts over the
// characters that matter, and longer ones built near the float's limit.
TEST(Numbers, QuickClassifierAgreesWithPlainRule) {
    // The fixed seed gives the same texts on the next run, so a failure can be repeated.
    std::mt19937 gen(1313);
    const std::string alphabet = "0123456789.-+eE";
    for (int k = 0; k < 200000; k++) {
        std::string text;
        for (int n = static_cast<int>(gen() % 9); n > 0; n--) {
            text += alphabet[gen() % alphabet.size()];
        }
        ASSERT_EQ(is_cont(text.c_str()), reference_number(text) ? 1 : 0) << '"' << text << '"';
    }
    for (int k = 0; k < 50000; k++) {
        std::string text = gen() % 2 ? "-" : "";
        text += std::string(gen() % 3, '0');
        // The largest float has 39 digits before the point. Up to 41 digits here, with an exponent
        // from -79 to 79 added to about half the texts, put values on both sides of that limit.
        for (int n = static_cast<int>(gen() % 42); n > 0; n--) {
            text += static_cast<char>('0' + gen() % 10);
        }
        if (gen() % 2) {
            text += '.';
            for (int n = static_cast<int>(gen() % 5); n > 0; n--) {
                text += static_cast<char>('0' + gen() % 10);
            }
        }
        if (gen() % 2) {
            text += "e" + std::string(gen() % 2 ? "-" : "") + std::to_string(gen() % 80);
        }
        ASSERT_EQ(is_cont(text.c_str()), reference_number(text) ? 1 : 0) << '"' << text << '"';
    }
}

// Texts that are no numbers are texts to every kind that reads numbers.
TEST(Numbers, NonNumbersAreTextToEveryKind) {
    for (const NumberCase& c : number_cases) {
        // The empty text and a lone minus are no numbers either, but they stand for a missing
        // value, so the warnings expected below don't apply to them.
        if (c.number || is_unknown(c.text)) {
            continue;
        }
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        FormatSpecCont cont(nullptr);
        EXPECT_EQ(warnings_of([&] { cont.add(c.text); }), "Bad cont value: " + text + "\n");
        EXPECT_EQ(cont.unset, 1);
        FormatSpecBinary binary(nullptr);
        EXPECT_EQ(warnings_of([&] { binary.add(c.text); }), "Bad binary value: " + text + "\n");
        std::unique_ptr<FormatSpec> guessed(format_guess(&text[0], 1));
        EXPECT_EQ(guessed->type(), FORMATSPEC_SYMBOL);
    }
}

// A format-file range whose bounds are no numbers is refused like any other
// bad argument.
TEST(Numbers, ContArgumentsThatAreNoNumbersAreRefused) {
    const char* lines[] = {"cont:\t.\te", "cont:\t1e400\t5", "cont:\t0\tinf", "cont:\t1e\t2e",
                           "cont:\tnan\tnan"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::string args = std::string(line).substr(6);
        // The first six characters, "cont:" and a TAB, are already cut off. The warning shows the
        // two arguments with a space between them, so the TAB left in the middle is replaced: the
        // first line gives ". e".
        args[args.find('\t')] = ' ';
        FormatSpecCont* spec = nullptr;
        EXPECT_EQ(warnings_of([&] { spec = read_line<FormatSpecCont>(line); }),
                  "Strange cont format arguments: " + args + "\n");
        // A refused range still yields a spec, which has no range, is saved as a bare "cont:" and
        // has to be deleted here.
        EXPECT_EQ(spec->unset, 1);
        EXPECT_EQ(kindtest::saved(*spec), "cont:\n");
        delete spec;
    }
}

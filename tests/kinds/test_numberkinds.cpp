// The kinds that read numbers, against a model of each built from the public
// classifiers alone: random values, missing ones, padded ones and texts,
// with trimming and an added missing text on and off. The kinds test and
// convert each value in one scan; the model tests and converts separately.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formatkind_helpers.h"
#include "readtokens.h"

using kindtest::saved;
using kindtest::warnings_of;

namespace {

std::string random_value(std::mt19937& gen) {
    const char* others[] = {"", "?", "-", "*", "NA", "abc", ".", "1e", "1e400", "+1", "0x1", "1,5"};
    std::string text;
    // Of six equal chances one gives a special text, one a whole number from -20 to 20, one a 0 or
    // 1, and three a decimal number between about -1003 and 1003 with up to four decimals. The
    // small ranges make values that the binary and discr kinds accept turn up often.
    switch (gen() % 6) {
        case 0:
            // The 12 is the number of entries in the list above and has to change with it.
            text = others[gen() % 12];
            break;
        case 1:
            text = std::to_string(static_cast<int>(gen() % 41) - 20);
            break;
        case 2:
            text = std::to_string(gen() % 2);
            break;
        default: {
            char buf[40];
            snprintf(buf, sizeof buf, "%.*f", static_cast<int>(gen() % 5),
                     (static_cast<double>(gen() % 2000001) - 1000000) / 997);
            text = buf;
        }
    }
    // One text in ten is padded with a space in front, and half of those also get a TAB behind, so
    // that trimming makes a difference.
    return gen() % 10 == 0 ? " " + text + (gen() % 2 ? "\t" : "") : text;
}

// What the cont, binary and discr kinds make of the values, told with the
// public classifiers: the saved line and every warning.
struct Model {
    bool cont_unset = true;
    float min = 0;
    float max = 0;
    std::string cont_warnings;
    std::string binary_warnings;
    bool discr_unset = true;
    // Wider than the int values it holds, so that high + 1 in the expected line cannot overflow,
    // not even for the largest int.
    long long low = 0;
    long long high = 0;
    std::string discr_warnings;

    // A missing text is skipped for all three kinds; after that each kind judges alone. "0.5"
    // counts for cont and binary but draws a discr warning, while "7" counts for cont and discr
    // but draws a binary one.
    void add(const char* s) {
        if (is_unknown(s)) {
            return;
        }
        if (!is_cont(s)) {
            cont_warnings += "Bad cont value: " + std::string(s) + "\n";
        } else {
            float v = get_cont(s);
            // The first number sets both ends. From then on min <= max holds, so one value can
            // pass at most one end and the else-if chain is enough.
            if (cont_unset) {
                min = max = v;
                cont_unset = false;
            } else if (v < min) {
                min = v;
            } else if (v > max) {
                max = v;
            }
        }
        // is_cont is asked first so that get_cont runs on number texts alone. Both limits are
        // allowed, and so is any number between them.
        if (!is_cont(s) || get_cont(s) < 0 || get_cont(s) > 1) {
            binary_warnings += "Bad binary value: " + std::string(s) + "\n";
        }
        int whole = 0;
        if (!get_int32(s, whole)) {
            discr_warnings += "Bad discr value: " + std::string(s) + "\n";
        } else if (discr_unset) {
            low = high = whole;
            discr_unset = false;
        } else {
            low = std::min<long long>(low, whole);
            high = std::max<long long>(high, whole);
        }
    }
};

}  // namespace

TEST(NumberKinds, OneScanKindsMatchTheClassifiers) {
    std::mt19937 gen(99);
    // The two low bits are switches: bit 0 turns trimming on and bit 1 adds the "NA" tag, so 0 to
    // 3 cover each combination. The generator lives outside the loop, which gives every round new
    // texts.
    for (int settings = 0; settings < 4; settings++) {
        SCOPED_TRACE(settings);
        set_readtoken_trim(settings & 1);
        if (settings & 2) {
            add_readtoken_unknown_tag("NA");
        }
        for (int round = 0; round < 20; round++) {
            FormatSpecCont cont(nullptr);
            FormatSpecBinary binary(nullptr);
            FormatSpecDiscr discr(nullptr);
            Model model;
            std::vector<std::string> texts;
            for (int k = 0; k < 200; k++) {
                texts.push_back(random_value(gen));
                model.add(texts.back().c_str());
            }
            // Feeds one kind the same texts in the same order as the model and returns its
            // warnings as one string, so a missing, extra or misplaced warning shows up as a
            // difference.
            auto add_all = [&texts](FormatSpec& kind) {
                return warnings_of([&] {
                    for (const std::string& text : texts) {
                        kind.add(text.c_str());
                    }
                });
            };
            EXPECT_EQ(add_all(cont), model.cont_warnings);
            EXPECT_EQ(add_all(binary), model.binary_warnings);
            EXPECT_EQ(add_all(discr), model.discr_warnings);
            // The ends mean something only once a value was accepted, so the test stops if the two
            // sides disagree about that.
            ASSERT_EQ(cont.unset != 0, model.cont_unset);
            if (!model.cont_unset) {
                EXPECT_EQ(cont.min, model.min);
                EXPECT_EQ(cont.max, model.max);
            }
            ASSERT_EQ(discr.unset != 0, model.discr_unset);
            if (!model.discr_unset) {
                // A range that starts at 0 is written as a count: 0 to 6 gives the single field 7.
                // Any other range is written with both ends, so 2 to 5 gives 2 and 5.
                std::string line = model.low == 0
                                       ? "discr:\t" + std::to_string(model.high + 1) + "\n"
                                       : "discr:\t" + std::to_string(model.low) + "\t" +
                                             std::to_string(model.high) + "\n";
                EXPECT_EQ(saved(discr), line);
            }
        }
        // Tags and trimming are global reader settings. Without this the "NA" tag would still hold
        // in the next combination and in later tests.
        clear_readtoken_unknown_tags();
    }
    set_readtoken_trim(0);
}

// A cell of a number kind is the value get_cont reads, for every number text.
TEST(NumberKinds, CellsAreTheClassifiersValues) {
    std::mt19937 gen(7);
    FormatSpecCont cont(nullptr);
    kindtest::Quiet quiet;
    for (int k = 0; k < 2000; k++) {
        std::string text = random_value(gen);
        const char* s = text.c_str();
        intfloat cell = cont.interpret(s);
        // A missing or unreadable text is told by -1 in the integer member; for a number the float
        // member is the one to compare.
        if (is_unknown(s) || !is_cont(s)) {
            EXPECT_EQ(cell.i, -1) << text;
        } else {
            EXPECT_EQ(cell.f, get_cont(s)) << text;
        }
    }
}

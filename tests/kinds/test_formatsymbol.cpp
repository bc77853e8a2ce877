/*
 * Exercises the column kind that numbers texts, where a cell is the symbol's position in the
 * column's table. Symbols listed on a format line keep their order, those gathered by add or usurp
 * are inserted in byte order, and those learned by interpret are appended as they appear. The
 * learning happens only if interpret is the first thing to touch an unset column, which makes it
 * `dynamic`; otherwise an unlisted text is refused. The helpers read the table back in number
 * order and convert lists of texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formatkind_helpers.h"
#include "table.h"
#include "formatsymbol.h"
#include "formatunknown.h"

using kindtest::read_line;
using kindtest::saved;
using kindtest::warnings_of;

namespace {

using Symbol = std::unique_ptr<FormatSpecSymbol>;
using Texts = std::vector<std::string>;

Symbol from_line(const char* line) {
    return Symbol(read_line<FormatSpecSymbol>(line));
}

Symbol gathered(const Texts& values) {
    auto spec = std::make_unique<FormatSpecSymbol>(nullptr);
    for (const std::string& v : values) {
        spec->add(v.c_str());
    }
    return spec;
}

// The symbols in number order, read back through get_symbol.
Texts symbols_of(FormatSpecSymbol& spec) {
    Texts texts;
    // get_symbol returns null past the last symbol, which ends the loop. getnum would not do as a
    // bound, since it can exceed the number of symbols.
    for (int k = 0; const char* text = spec.get_symbol(k); k++) {
        texts.push_back(text);
    }
    return texts;
}

// On a dynamic column this call changes the spec: the order of the texts decides their numbers.
std::vector<int> cells_of(FormatSpecSymbol& spec, const Texts& texts) {
    std::vector<int> cells;
    for (const std::string& t : texts) {
        cells.push_back(spec.interpret(t.c_str()).i);
    }
    return cells;
}

}  // namespace

TEST(FormatSpecSymbol, ListedSymbolsAreNumberedInLineOrder) {
    Symbol spec = from_line("symbol:\tlow\thigh\tmid");
    EXPECT_EQ(spec->unset, 0);
    EXPECT_EQ(spec->dynamic, 0);
    EXPECT_EQ(symbols_of(*spec), (Texts{"low", "high", "mid"}));
    EXPECT_EQ(spec->getnum(), 3);
    EXPECT_EQ(saved(*spec), "symbol:\tlow\thigh\tmid\n");
    EXPECT_EQ(cells_of(*spec, {"mid", "low", "", "high"}), (std::vector<int>{2, 0, -1, 1}));
    intfloat cell;
    // A listed column is closed: the new text warns, reads as missing and does not enter the
    // table.
    EXPECT_EQ(warnings_of([&] { cell = spec->interpret("x"); }), "Unknown symbol: x\n");
    EXPECT_EQ(cell.i, -1);
    EXPECT_EQ(spec->getnum(), 3);
    EXPECT_EQ(spec->dynamic, 0);
}

TEST(FormatSpecSymbol, RepeatedListedSymbolCountsInNum) {
    // The second "a" adds no symbol but is still counted, so getnum is 3 with only two symbols,
    // and the saved line has two.
    Symbol spec = from_line("symbol:\ta\tb\ta");
    EXPECT_EQ(symbols_of(*spec), (Texts{"a", "b"}));
    EXPECT_EQ(spec->getnum(), 3);
    EXPECT_EQ(saved(*spec), "symbol:\ta\tb\n");
}

TEST(FormatSpecSymbol, ListedTokensAreTakenAsTheyAre) {
    // On the line, "?" and the empty token between two tabs are symbols like any other, while add
    // would skip them as missing.
    Symbol spec = from_line("\"c\"\tsymbol:\t?\t\tx y");
    EXPECT_STREQ(spec->name, "c");
    EXPECT_EQ(symbols_of(*spec), (Texts{"?", "", "x y"}));
    EXPECT_EQ(spec->getnum(), 3);
}

TEST(FormatSpecSymbol, AddNumbersSymbolsInByteOrder) {
    // Byte order puts "B" before "a". Unlike a listed repeat, the second "b" is not counted, and
    // the missing texts are skipped, which leaves four.
    Symbol spec = gathered({"b", "", "a", "c", "b", "?", "B"});
    EXPECT_EQ(symbols_of(*spec), (Texts{"B", "a", "b", "c"}));
    EXPECT_EQ(spec->getnum(), 4);
    EXPECT_EQ(saved(*spec), "symbol:\tB\ta\tb\tc\n");
    EXPECT_EQ(cells_of(*spec, {"a", "B", "c"}), (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(spec->dynamic, 0);
}

TEST(FormatSpecSymbol, AddIntoAListedColumnInsertsInSortedPlace) {
    Symbol spec = from_line("symbol:\tlow\thigh\tmid");
    EXPECT_EQ(warnings_of([&] { spec->add("x"); }), "");
    EXPECT_EQ(symbols_of(*spec), (Texts{"low", "high", "mid", "x"}));
    // The listed order is not sorted as a whole; a new text is only given a place in it. Here "a"
    // goes to the front and moves the others up by one, so "low" changes from 0 to 1 and cells
    // made before an add may no longer match.
    spec->add("a");
    EXPECT_EQ(symbols_of(*spec), (Texts{"a", "low", "high", "mid", "x"}));
    EXPECT_EQ(spec->getnum(), 5);
}

TEST(FormatSpecSymbol, UnsetColumnLearnsSymbolsAtConversion) {
    Symbol spec = from_line("symbol:");
    EXPECT_EQ(spec->unset, 1);
    std::vector<int> cells;
    EXPECT_EQ(warnings_of([&] {
                  cells = cells_of(*spec, {"red", "blue", "", "red", "green"});
              }),
              "");
    // Numbers follow first appearance and not byte order: "blue" gets 1 although it sorts before
    // "red", because the cell for "red" was already handed out.
    EXPECT_EQ(cells, (std::vector<int>{0, 1, -1, 0, 2}));
    EXPECT_EQ(spec->dynamic, 1);
    EXPECT_EQ(spec->getnum(), 3);
    EXPECT_EQ(saved(*spec), "symbol:\tred\tblue\tgreen\n");
}

TEST(FormatSpecSymbol, FirstInterpretOfAMissingValueMakesTheColumnDynamic) {
    FormatSpecSymbol spec(nullptr);
    // A missing text is enough to open the column, so the later "z" is learned as number 0.
    EXPECT_EQ(spec.interpret("").i, -1);
    EXPECT_EQ(spec.unset, 0);
    EXPECT_EQ(spec.dynamic, 1);
    EXPECT_EQ(spec.interpret("z").i, 0);
}

TEST(FormatSpecSymbol, AddOfOnlyMissingValuesSetsTheColumnButKeepsItClosed) {
    // Unlike interpret, add settles the column without making it dynamic. Having seen only missing
    // texts, it has no symbols and accepts none.
    Symbol spec = gathered({"", "?", "-"});
    EXPECT_EQ(spec->unset, 0);
    EXPECT_EQ(spec->getnum(), 0);
    EXPECT_EQ(saved(*spec), "symbol:\n");
    intfloat cell;
    EXPECT_EQ(warnings_of([&] { cell = spec->interpret("new"); }), "Unknown symbol: new\n");
    EXPECT_EQ(cell.i, -1);
    EXPECT_EQ(spec->dynamic, 0);
}

TEST(FormatSpecSymbol, RepresentGivesTheSymbolText) {
    Symbol spec = from_line("symbol:\tlow\thigh");
    EXPECT_STREQ(spec->represent(intfloat(-1)), "?");
    EXPECT_STREQ(spec->represent(intfloat(1)), "high");
    // A number without a symbol gives null and not "?", so a caller must expect both. Only the
    // cell -1 is printed as missing.
    EXPECT_EQ(spec->represent(intfloat(2)), nullptr);
    EXPECT_EQ(spec->get_symbol(-1), nullptr);
    EXPECT_EQ(spec->get_symbol(2), nullptr);
    EXPECT_EQ(spec->get_discr(0), -1);
    EXPECT_EQ(spec->type(), FORMATSPEC_SYMBOL);
}

TEST(FormatSpecSymbol, UsurpTakesTheTextsInByteOrder) {
    FormatSpecUnknown undecided(nullptr);
    for (const char* v : {"10", "9", "10"}) {
        undecided.add(v);
    }
    FormatSpecSymbol spec(nullptr);
    spec.usurp(&undecided);
    EXPECT_EQ(spec.unset, 0);
    // The values are compared as texts, so "10" comes before "9", and the "5" added next falls
    // between them.
    EXPECT_EQ(symbols_of(spec), (Texts{"10", "9"}));
    EXPECT_EQ(spec.getnum(), 2);
    spec.add("5");
    EXPECT_EQ(symbols_of(spec), (Texts{"10", "5", "9"}));
}

TEST(FormatSpecSymbol, UsurpMergesIntoAListedColumn) {
    FormatSpecUnknown undecided(nullptr);
    // "low" is already listed and not counted again, so the three symbols grow by two to five.
    for (const char* v : {"low", "7", "zz"}) {
        undecided.add(v);
    }
    Symbol spec = from_line("symbol:\tlow\thigh\tmid");
    spec->usurp(&undecided);
    EXPECT_EQ(symbols_of(*spec), (Texts{"7", "low", "high", "mid", "zz"}));
    EXPECT_EQ(spec->getnum(), 5);
}

TEST(FormatSpecSymbol, UsurpOfAnUnsetUndecidedColumnChangesNothing) {
    FormatSpecUnknown nothing(nullptr);
    nothing.add("");
    FormatSpecSymbol spec(nullptr);
    spec.usurp(&nothing);
    EXPECT_EQ(spec.unset, 1);
    EXPECT_EQ(spec.getnum(), 0);
}

TEST(FormatSpecSymbol, CopyHasItsOwnTable) {
    // The repeated "b" makes num 3 with two symbols, which shows that the copy takes num over and
    // does not recount the table.
    Symbol spec = from_line("\"c\"\tsymbol:\tb\td\tb");
    std::unique_ptr<FormatSpec> dup(spec->copy());
    auto* copy = static_cast<FormatSpecSymbol*>(dup.get());
    ASSERT_NE(copy->table, spec->table);
    EXPECT_STREQ(copy->name, "c");
    EXPECT_EQ(copy->getnum(), 3);
    EXPECT_EQ(copy->unset, 0);
    EXPECT_EQ(copy->dynamic, 0);
    // Adding to the copy must leave the original's table and count untouched.
    copy->add("a");
    EXPECT_EQ(symbols_of(*copy), (Texts{"a", "b", "d"}));
    EXPECT_EQ(symbols_of(*spec), (Texts{"b", "d"}));
    EXPECT_EQ(spec->getnum(), 3);

    FormatSpecSymbol dynamic(nullptr);
    dynamic.interpret("q");
    std::unique_ptr<FormatSpec> dup_dynamic(dynamic.copy());
    EXPECT_EQ(static_cast<FormatSpecSymbol*>(dup_dynamic.get())->dynamic, 1);
    // The copy goes on learning where the original stopped: "q" has 0, so "r" gets 1.
    EXPECT_EQ(dup_dynamic->interpret("r").i, 1);
}

TEST(FormatSpecSymbol, SaveKeepsOneFieldPerSymbol) {
    // Tabs and line ends inside a symbol would split the field or the line when read back, so each
    // becomes a space, and "\r\n" becomes two.
    Symbol spec = gathered({"a\tb", "c\nd", "e\r\nf", "g"});
    std::string line = saved(*spec);
    EXPECT_EQ(line, "symbol:\ta b\tc d\te  f\tg\n");
    // The final newline is cut off because from_line expects the bare line; otherwise it could
    // become part of the last symbol.
    Symbol back = from_line(line.substr(0, line.size() - 1).c_str());
    EXPECT_EQ(back->getnum(), 4);
    EXPECT_EQ(saved(*back), line);
}

TEST(FormatSpecSymbol, SavedLinesReadBackTheSame) {
    std::vector<Symbol> specs;
    specs.push_back(std::make_unique<FormatSpecSymbol>(nullptr));
    specs.push_back(std::make_unique<FormatSpecSymbol>("c"));
    specs.push_back(from_line("symbol:\tlow\thigh\tmid"));
    specs.push_back(gathered({"b", "a", "c"}));
    // This column is set but has no symbols, and saves as the same bare "symbol:" as an unset one.
    specs.push_back(gathered({""}));
    specs.push_back(std::make_unique<FormatSpecSymbol>(nullptr));
    // Called only for its side effect, which is to make the last spec learn two symbols by
    // conversion.
    cells_of(*specs.back(), {"red", "blue"});
    for (auto& spec : specs) {
        kindtest::expect_round_trip(*spec);
    }
}

TEST(FormatSpecSymbol, QuietSwitchSilencesWarnings) {
    kindtest::Quiet quiet;
    Symbol spec = from_line("symbol:\ta");
    EXPECT_EQ(warnings_of([&] { spec->interpret("b"); }), "");
}

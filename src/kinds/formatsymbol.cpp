#include "formatsymbol.h"
#include "table.h"

#include "kindutil.h"
#include "symbolline.h"

#include <cstring>
#include <string>

namespace {

// A symbol is saved with a space for each TAB, CR and LF (its line holds one
// field per symbol), so it is looked up and kept in that form too: refining a
// format file with the same data then leaves it as it was.
const char* as_saved(const char* str, std::string& scratch) {
    if (str[strcspn(str, "\t\r\n")] == '\0') {
        return str;
    }
    scratch = str;
    for (char& c : scratch) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return scratch.c_str();
}

}  // namespace

FormatSpecSymbol::FormatSpecSymbol(const char* nm)
    : FormatSpec(nm), num(0), table(new IndexTable()), dynamic(0) {}

FormatSpecSymbol::~FormatSpecSymbol() {
    delete table;
}

FormatSpecSymbol::FormatSpecSymbol(const FormatSpecSymbol& other)
    : FormatSpec(other), num(other.num), table(other.table->copy()), dynamic(other.dynamic) {}

FormatSpec* FormatSpecSymbol::copy() {
    return new FormatSpecSymbol(*this);
}

// Listed symbols are numbered in line order; `num` counts every argument, a
// repeated one included.
void FormatSpecSymbol::init(TokenLink* tok) {
    TokenLink* arg = init_name(tok);
    if (!arg) {
        return;
    }
    unset = 0;
    num = 0;
    for (; arg; arg = arg->next) {
        table->insert_last(arg->token);
        num++;
    }
}

void FormatSpecSymbol::add(const char* str) {
    unset = 0;
    if (!is_unknown(str)) {
        insert_new(str);
    }
}

// Inserts a text at its sorted place and counts it when it was not held yet;
// the table's count tells, so a held text costs one lookup only.
void FormatSpecSymbol::insert_new(const char* str) {
    std::string scratch;
    int held = table->length();
    table->insert(as_saved(str, scratch));
    num += table->length() - held;
}

void FormatSpecSymbol::add_hashed(const HashedText* texts, size_t n, uint64_t seed) {
    unset = 0;
    int held = table->length();
    table->insert_all(texts, n, seed);
    num += table->length() - held;
}

// A symbol holding a TAB or a line end is written with spaces in their place,
// so the line keeps one field per symbol.
void FormatSpecSymbol::save(FILE* f) {
    printname(f);
    fputs("symbol:", f);
    if (!unset) {
        SymbolLineSettings settings;
        settings.threads = get_readtoken_threads();
        write_symbol_fields(f, *table, settings);
    }
    fputc('\n', f);
}

// A column still unset at its first conversion learns every new symbol, in
// order of appearance; any other column rejects symbols it does not hold.
intfloat FormatSpecSymbol::interpret(const char* str) {
    start_conversion(unset, dynamic);
    if (is_unknown(str)) {
        return intfloat(-1);
    }
    std::string scratch;
    const char* symbol = as_saved(str, scratch);
    int index = table->get(symbol);
    if (index != -1) {
        return intfloat(index);
    }
    if (dynamic) {
        table->insert_last(symbol);
        return intfloat(num++);
    }
    format_warning("Unknown symbol: %s\n", str);
    return intfloat(-1);
}

const char* FormatSpecSymbol::represent(intfloat v) {
    if (v.i == -1) {
        return "?";
    }
    return table->nth(v.i);
}

const char* FormatSpecSymbol::get_symbol(int val) {
    return table->nth(val);
}

void FormatSpecSymbol::adopt(const ColumnStats& stats) {
    if (unset) {
        unset = 0;
        num = 0;
        delete table;
        table = new IndexTable();
    }
    stats.table->reset();
    while (const char* text = stats.table->next()) {
        insert_new(text);
    }
}

int FormatSpecSymbol::type() {
    return FORMATSPEC_SYMBOL;
}

int FormatSpecSymbol::getnum() {
    return num;
}

// Any text can be a symbol: a symbol column has no say in the header decision.
int FormatSpecSymbol::fits_value(const char*) {
    return -1;
}

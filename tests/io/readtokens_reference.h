// The token reader in its plain, byte-by-byte form, kept as the yardstick for
// the faster reader of the library: same settings, same records, same stream
// position after each record. Test-only.
#ifndef COLSIFT_TESTS_READTOKENS_REFERENCE_H
#define COLSIFT_TESTS_READTOKENS_REFERENCE_H

#include <cstdio>
#include <string>
#include <vector>

namespace reference {

struct Reader {
    char sep;
    char quote;
    // One character of look-ahead; 0 stands for the end of the stream.
    char curr = 0;

    // NUL bytes are passed over; a read error counts as the end of the stream.
    void advance(FILE* f) {
        int c;
        do {
            c = fgetc(f);
        } while (c == 0);
        curr = c == EOF ? 0 : static_cast<char>(c);
    }

    // A UTF-8 byte-order mark at stream position 0 is passed over.
    void skip_byte_order_mark(FILE* f) {
        if (static_cast<unsigned char>(curr) != 0xEF || ftell(f) != 1) {
            return;
        }
        int second = fgetc(f);
        if (second != 0xBB) {
            if (second != EOF) {
                ungetc(second, f);
            }
            return;
        }
        if (fgetc(f) == 0xBF) {
            advance(f);
            return;
        }
        clearerr(f);
        fseek(f, 1, SEEK_SET);
    }

    bool is_separator(char c) const {
        return sep != 0 ? c == sep : c == ' ' || c == ',' || c == ';' || c == '\t';
    }

    bool readsep(FILE* f, bool first) {
        bool seen = first;
        for (;;) {
            bool skip =
                sep != 0 ? !seen && curr == sep : curr == ' ' || (!seen && is_separator(curr));
            if (!skip) {
                break;
            }
            if (curr != ' ') {
                seen = true;
            }
            advance(f);
        }
        if (curr == '\r') {
            advance(f);
        }
        return (curr == 0 && (first || !seen)) || (curr == '\n' && !seen);
    }

    std::string readtoken(FILE* f) {
        std::string text;
        bool quoted = false;
        if (quote != 0 && curr == quote) {
            advance(f);
            quoted = true;
        }
        while (curr != 0 && (quoted || (curr != '\n' && curr != '\r' && !is_separator(curr)))) {
            if (quoted && curr == quote) {
                advance(f);
                if (curr != quote) {
                    quoted = false;
                    continue;
                }
            }
            text += curr;
            advance(f);
        }
        return text;
    }

    // One record's fields; false when no record starts before the end.
    bool readtokens(FILE* f, std::vector<std::string>& fields) {
        fields.clear();
        advance(f);
        skip_byte_order_mark(f);
        if (readsep(f, true)) {
            return false;
        }
        do {
            fields.push_back(readtoken(f));
        } while (!readsep(f, false));
        return true;
    }
};

}  // namespace reference

#endif

// Token reader under random separator, quote and missing-value settings.
//
// Input layout: byte 0 picks the separator, byte 1 the quote character,
// byte 2 the missing-value tag and the reading mode; the rest is the stream.
//
// Every record is compared with a small reference reader that follows the
// reader's rules character by character: same fields, same texts, and the
// stream stands right behind the record (ftell equals the reference
// position), so that a record can be found again by its position. The
// classifiers are run on every text and checked against their definitions,
// and the number texts of each record noted as a range partial notes them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_util.h"
#include "classify.h"
#include "readtokens.h"
#include "shapebounds.h"

namespace fuzz_readtokens {

using Record = std::vector<std::string>;

// The reader's rules on a byte array, one character of look-ahead. NUL bytes
// are passed over as if they were not there, and a UTF-8 byte-order mark at
// the very start of the stream is skipped.
class ReferenceReader {
  public:
    ReferenceReader(const uint8_t* data, size_t size, char sep, char quote)
        : data_(data), size_(size), sep_(sep), quote_(quote) {
        if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
            pos_ = 3;
        }
    }

    // Reads one record into `out`; false when no record starts before the end.
    bool read(Record& out) {
        out.clear();
        advance();
        if (readsep(true)) {
            return false;
        }
        do {
            out.push_back(readtoken());
        } while (!readsep(false));
        return true;
    }

    size_t position() const { return pos_; }

  private:
    const uint8_t* data_;
    size_t size_;
    char sep_;
    char quote_;
    size_t pos_ = 0;
    char curr_ = 0;

    void advance() {
        while (pos_ < size_ && data_[pos_] == 0) {
            pos_++;
        }
        curr_ = pos_ < size_ ? static_cast<char>(data_[pos_++]) : 0;
    }

    bool is_separator(char c) const {
        if (sep_ != 0) {
            return c == sep_;
        }
        return c == ' ' || c == ',' || c == ';' || c == '\t';
    }

    bool readsep(bool first) {
        bool seen = first;
        for (;;) {
            bool skip;
            if (sep_ != 0) {
                skip = !seen && curr_ == sep_;
            } else {
                skip = curr_ == ' ' || (!seen && (curr_ == ',' || curr_ == ';' || curr_ == '\t'));
            }
            if (!skip) {
                break;
            }
            if (curr_ != ' ') {
                seen = true;
            }
            advance();
        }
        if (curr_ == '\r') {
            advance();
        }
        return (curr_ == 0 && (first || !seen)) || (curr_ == '\n' && !seen);
    }

    std::string readtoken() {
        std::string text;
        bool quoted = false;
        if (quote_ != 0 && curr_ == quote_) {
            advance();
            quoted = true;
        }
        while (curr_ != 0 && (quoted || (curr_ != '\n' && curr_ != '\r' && !is_separator(curr_)))) {
            if (quoted && curr_ == quote_) {
                advance();
                if (curr_ != quote_) {
                    quoted = false;
                    continue;
                }
            }
            text.push_back(curr_);
            advance();
        }
        return text;
    }
};

bool all_digits(const char* s) {
    for (; *s; s++) {
        if (*s < '0' || *s > '9') {
            return false;
        }
    }
    return true;
}

// A minus, digits with at most one point and at least one digit, an exponent
// with at least one digit, and a value a float holds.
bool reference_is_cont(const char* s) {
    const char* text = s;
    if (*s == '-') {
        s++;
    }
    int digits = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        digits++;
    }
    if (*s == '.') {
        s++;
    }
    for (; *s >= '0' && *s <= '9'; s++) {
        digits++;
    }
    if (digits == 0) {
        return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') {
            s++;
        }
        if (!(*s >= '0' && *s <= '9')) {
            return false;
        }
        while (*s >= '0' && *s <= '9') {
            s++;
        }
    }
    return *s == 0 && std::isfinite(static_cast<float>(strtod(text, nullptr)));
}

bool reference_is_unknown(const char* s, const char* tag) {
    if (!*s || (tag && strcmp(s, tag) == 0)) {
        return true;
    }
    return s[1] == 0 && (s[0] == '*' || s[0] == '-' || s[0] == '?');
}

void check_classifiers(const char* s, const char* tag) {
    if (is_posint(s) != (*s && all_digits(s) ? 1 : 0)) {
        FUZZ_FAIL();
    }
    if (is_negint(s) != (s[0] == '-' && s[1] && all_digits(s + 1) ? 1 : 0)) {
        FUZZ_FAIL();
    }
    if (is_cont(s) != (reference_is_cont(s) ? 1 : 0)) {
        FUZZ_FAIL();
    }
    if (is_unknown(s) != (reference_is_unknown(s, tag) ? 1 : 0)) {
        FUZZ_FAIL();
    }
    long long v;
    int expected = sscanf(s, "%lld", &v) == 1 ? static_cast<int>(v) : -1;
    if (get_posint(s) != expected) {
        FUZZ_FAIL();
    }
    double d;
    float got = get_cont(s);
    if (sscanf(s, "%lf", &d) == 1) {
        float want = static_cast<float>(d);
        if (memcmp(&got, &want, sizeof got) != 0 && !(got != got && want != want)) {
            FUZZ_FAIL();
        }
    } else {
        uint32_t bits;
        memcpy(&bits, &got, sizeof bits);
        if (bits != 0xFFFFFFFFu) {
            FUZZ_FAIL();
        }
    }
    // read_cont is is_cont and get_cont in one scan, and leaves its value
    // alone for a text that is no number.
    const float untouched = 12345.0f;
    float read = untouched;
    int number = read_cont(s, read);
    if (number != is_cont(s)) {
        FUZZ_FAIL();
    }
    const float want = number ? got : untouched;
    if (memcmp(&read, &want, sizeof read) != 0) {
        FUZZ_FAIL();
    }
}

// Where a text's minus and point are: its shape, with its length.
std::string shape_of(const std::string& s) {
    std::string shape = s;
    for (char& c : shape) {
        c = c == '-' || c == '.' ? c : 'd';
    }
    return shape;
}

// The record's texts of 1 to 16 bytes that are short decimals noted, in order:
// each is then held, gives get_cont's float when of at most 8 bytes, and any
// text the shapes hold is a number between two noted ones of its shape.
void check_shapes(const Record& record) {
    ShapeBounds shapes;
    std::vector<std::pair<std::string, float>> noted;
    for (const std::string& text : record) {
        char padded[ShapeBounds::before + 17] = {};
        const size_t n = text.size();
        classify::ShortDecimal d;
        if (n - 1 >= 16 || !classify::scan_short_decimal(text.c_str(), d)) {
            continue;
        }
        memcpy(padded + ShapeBounds::before, text.c_str(), n + 1);
        const char* s = padded + ShapeBounds::before;
        shapes.note(s, n);
        ShapeBounds::Key key;
        bool shaped = false;
        if (!shapes.holds(s, n, key, shaped) || !shaped) {
            FUZZ_FAIL();
        }
        const float want = get_cont(text.c_str());
        if (n <= 8) {
            const float got = shapes.value(s, n, key);
            if (memcmp(&got, &want, sizeof got) != 0) {
                FUZZ_FAIL();
            }
        }
        noted.emplace_back(shape_of(text), want);
    }
    for (const std::string& text : record) {
        char padded[ShapeBounds::before + 17] = {};
        const size_t n = text.size();
        if (n - 1 >= 16) {
            continue;
        }
        memcpy(padded + ShapeBounds::before, text.c_str(), n + 1);
        ShapeBounds::Key key;
        bool shaped = false;
        if (!shapes.holds(padded + ShapeBounds::before, n, key, shaped)) {
            continue;
        }
        classify::ShortDecimal d;
        if (!classify::scan_short_decimal(text.c_str(), d)) {
            FUZZ_FAIL();
        }
        const float value = get_cont(text.c_str());
        bool below = false;
        bool above = false;
        for (const auto& other : noted) {
            if (other.first == shape_of(text)) {
                below = below || !(other.second > value);
                above = above || !(other.second < value);
            }
        }
        if (!below || !above) {
            FUZZ_FAIL();
        }
    }
}

Record texts_of(TokenLink* list) {
    Record r;
    for (TokenLink* t = list; t; t = t->next) {
        r.emplace_back(t->token);
    }
    return r;
}

char pick_separator(uint8_t b) {
    static const char choices[] = {'\t', 0, ',', ' ', ';', '|', ':', '\t'};
    return b < 0xF0 ? choices[b % 8] : static_cast<char>(b & 0x7F);
}

char pick_quote(uint8_t b) {
    static const char choices[] = {0, '"', '\'', 0};
    return b < 0xF0 ? choices[b % 4] : static_cast<char>(b & 0x7F);
}

const char* pick_tag(uint8_t b) {
    static const char* const choices[] = {nullptr, "NA", "", "nan"};
    return choices[b % 4];
}

FILE* open_bytes(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer on some systems; a one-byte buffer of
    // which nothing is visible stands in for it.
    static char empty[1];
    if (size == 0) {
        FILE* f = fmemopen(empty, 1, "r");
        if (f) {
            fgetc(f);
        }
        return f;
    }
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

// Reads every record of the stream and checks each one against the reference.
// With `freeze`, the first record's buffer is taken over and its texts must
// survive the rest of the file. With `twin`, a second stream over the same
// bytes is read in lockstep: the reader must keep the two apart.
void check_stream(const uint8_t* data, size_t size, char sep, char quote, const char* tag,
                  bool freeze, bool twin) {
    FILE* f = open_bytes(data, size);
    FILE* g = twin ? open_bytes(data, size) : nullptr;
    if (!f || (twin && !g)) {
        FUZZ_FAIL();
    }
    ReferenceReader ref(data, size, sep, quote);
    Record want;
    char* frozen = nullptr;
    TokenLink* frozen_list = nullptr;
    Record frozen_texts;
    for (int n = 0;; n++) {
        bool more = ref.read(want);
        TokenLink* got = readtokens(f);
        if ((got != nullptr) != more) {
            FUZZ_FAIL();
        }
        if (!got) {
            break;
        }
        if (texts_of(got) != want || length(got) != static_cast<int>(want.size())) {
            FUZZ_FAIL();
        }
        if (ftell(f) != static_cast<long>(ref.position())) {
            FUZZ_FAIL();
        }
        for (TokenLink* t = got; t; t = t->next) {
            check_classifiers(t->token, tag);
        }
        check_shapes(want);
        if (freeze && n == 0) {
            frozen = freezebuf();
            frozen_list = got;
            frozen_texts = want;
        } else {
            freetokens(got);
        }
        if (g) {
            TokenLink* other = readtokens(g);
            if (!other || texts_of(other) != want) {
                FUZZ_FAIL();
            }
            freetokens(other);
        }
    }
    if (frozen_list) {
        if (texts_of(frozen_list) != frozen_texts) {
            FUZZ_FAIL();
        }
        freetokens(frozen_list);
        delete[] frozen;
    }
    fclose(f);
    if (g) {
        fclose(g);
    }
}

int one_input(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    char sep = pick_separator(data[0]);
    char quote = pick_quote(data[1]);
    const char* tag = pick_tag(data[2]);
    bool freeze = data[2] & 4;
    bool twin = data[2] & 8;
    set_readtoken_separator_char(sep);
    set_readtoken_quote_delim(quote);
    set_readtoken_unknown_tag(tag);
    if (get_readtoken_separator_char() != sep || get_readtoken_quote_delim() != quote ||
        get_readtoken_unknown_tag() != tag) {
        FUZZ_FAIL();
    }
    check_stream(data + 3, size - 3, sep, quote, tag, freeze, twin);
    return 0;
}

void setup() {}

}  // namespace fuzz_readtokens

COLSIFT_FUZZ_ENTRY(fuzz_readtokens)

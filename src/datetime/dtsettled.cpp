#include "dtsettled.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "dtclock.h"
#include "dtforms.h"
#include "dtparse.h"

namespace {

constexpr int kFields = sizeof kPlainConversions / sizeof kPlainConversions[0];

// %y as strptime reads it: two digits, 69 to 99 in the 1900s, the others in
// the 2000s; what it sets is not `bias` away from the number.
constexpr PlainConversion kShortYear = {0, 99, 2, &tm::tm_year, 0, 9};

constexpr int short_year_field(int value) {
    return value >= 69 ? value : value + 100;
}

// The bytes a form's texts are laid out in: at each place a byte in
// [low, low + span]; each field's digits start at `at` (-1 for a field the
// form lacks); the year may be a %y. `fits` is false for a form that is not
// laid out so.
struct Layout {
    bool fits = true;
    int length = 0;
    unsigned char low[kFormSize] = {};
    unsigned char span[kFormSize] = {};
    int at[kFields] = {-1, -1, -1, -1, -1, -1};
    bool short_year = false;
};

constexpr int field_of(char letter) {
    for (int k = 0; k < kFields; k++) {
        if (kPlainLetters[k] == letter) {
            return k;
        }
    }
    return -1;
}

// The layout follows the direct parse, so that a text laid out along it is
// read by that parse over exactly the same bytes, giving the same fields:
// a two-digit conversion takes its full width when its first digit may be
// followed by another (a larger one ends the number early), a four-digit one
// when any three digits may be; a blank in the form matches a run of blanks,
// laid out as one space in front of something else.
constexpr Layout layout_of(const char* spec) {
    Layout layout;
    auto place = [&layout](unsigned char low, unsigned char span) {
        if (layout.length == kFormSize) {
            layout.fits = false;
            return;
        }
        layout.low[layout.length] = low;
        layout.span[layout.length] = span;
        layout.length++;
    };
    for (const char* f = spec; *f && layout.fits; f++) {
        if (*f == '%' && f[1] != '%') {
            bool short_year = *++f == 'y';
            int field = short_year ? 0 : field_of(*f);
            if (field < 0 || layout.at[field] >= 0) {
                layout.fits = false;
                break;
            }
            layout.short_year |= short_year;
            const PlainConversion& conversion = short_year ? kShortYear : kPlainConversions[field];
            bool two = conversion.width == 2;
            layout.fits = two || (conversion.width == 4 && conversion.room >= 999);
            layout.at[field] = layout.length;
            for (int k = 0; k < conversion.width; k++) {
                place('0', k == 0 && two && conversion.room < 9 ? conversion.room : 9);
            }
            continue;
        }
        if (*f == '%') {
            f++;
        } else if (is_parse_blank(*f) && (f[1] == '\0' || is_parse_blank(f[1]))) {
            layout.fits = false;
            break;
        }
        place(is_parse_blank(*f) ? ' ' : static_cast<unsigned char>(*f), 0);
    }
    return layout;
}

constexpr int text_length(const char* text) {
    int n = 0;
    while (text[n]) {
        n++;
    }
    return n;
}

// The layout's test of `width` bytes from `at` at once, for a little-endian
// word of them: each byte's low bound, and 0x7f less its highest value.
struct LayoutWord {
    int at = 0;
    uint64_t low = 0;
    uint64_t room = 0;
};

constexpr bool kWordwise = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Bytes past the width are 0 in the word and pass: a low bound of 0, a span of 0.
constexpr LayoutWord layout_word(const Layout& layout, int at, int width) {
    LayoutWord word;
    word.at = at;
    for (int k = 0; k < 8; k++) {
        uint64_t low = k < width ? layout.low[at + k] : 0;
        uint64_t high = k < width ? layout.low[at + k] + layout.span[at + k] : 0;
        word.low |= low << (8 * k);
        word.room |= (0x7f - high) << (8 * k);
    }
    return word;
}

inline uint64_t load_word(const unsigned char* s, int width) {
    if (width == 8) {
        uint64_t word;
        memcpy(&word, s, 8);
        return word;
    }
    uint32_t half;
    memcpy(&half, s, 4);
    return half;
}

// The high bit of each byte b of `word` outside [low, low + span]: one with
// its high bit set; or, of its low seven bits b7, one where b7 + 0x7f -
// (low + span) reaches 0x80, or b7 + 0x80 - low does not. Every bound is
// below 0x80, so no byte carries or borrows into the next.
constexpr uint64_t word_outside(uint64_t word, const LayoutWord& layout) {
    uint64_t low7 = word & ~kHighBits;
    uint64_t above = low7 + layout.room;
    uint64_t not_below = (low7 | kHighBits) - layout.low;
    return (word | above | ~not_below) & kHighBits;
}

// The reader of one form: Spec is its text, Bits its date and time bits.
template <const char* Spec, int Bits>
struct LaidOut {
    static constexpr Layout kLayout = layout_of(Spec);
    static_assert(kLayout.fits && kLayout.length > 0, "a form with a reader is laid out");
    static_assert(((Bits & DATETIME_DATE) ||
                   (kLayout.at[0] < 0 && kLayout.at[1] < 0 && kLayout.at[2] < 0)) &&
                      ((Bits & DATETIME_TIME) ||
                       (kLayout.at[3] < 0 && kLayout.at[4] < 0 && kLayout.at[5] < 0)),
                  "the bits name every field of the form");

    // Both walks stop at the first byte that differs, so neither reads past
    // the end of a shorter text.
    template <std::size_t... K>
    static bool same_form(const char* spec, std::index_sequence<K...>) {
        return ((spec[K] == Spec[K]) && ...) && spec[sizeof...(K)] == '\0';
    }
    template <std::size_t... K>
    static bool follows_layout(const unsigned char* s, std::index_sequence<K...>) {
        return ((static_cast<unsigned char>(s[K] - kLayout.low[K]) <= kLayout.span[K]) && ...);
    }

    // A field's number as the direct parse sets it. Its range needs no test
    // of its own: fields_cell rejects every value past it, and the reader's
    // bits name every field of its form.
    template <int Field>
    static int field(const unsigned char* s, int preset) {
        constexpr int at = kLayout.at[Field];
        if constexpr (at < 0) {
            return preset;
        } else {
            constexpr bool short_year = Field == 0 && kLayout.short_year;
            constexpr const PlainConversion& conversion =
                short_year ? kShortYear : kPlainConversions[Field];
            int value = (s[at] - '0') * 10 + (s[at + 1] - '0');
            if constexpr (conversion.width == 4) {
                value = value * 100 + (s[at + 2] - '0') * 10 + (s[at + 3] - '0');
            }
            return short_year ? short_year_field(value) : value - conversion.bias;
        }
    }

    // The cell of a text that follows the layout.
    static int cell_of_fields(const unsigned char* s) {
        const struct tm preset = clock_preset();
        return dtclock::fields_cell(Bits, field<0>(s, preset.tm_year), field<1>(s, preset.tm_mon),
                                    field<2>(s, preset.tm_mday), field<3>(s, preset.tm_hour),
                                    field<4>(s, preset.tm_min), field<5>(s, preset.tm_sec));
    }

    static int read(const char* str, const char* spec) {
        if (!spec || !same_form(spec, std::make_index_sequence<text_length(Spec)>())) {
            return SettledForm::kStale;
        }
        const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
        if (!follows_layout(s, std::make_index_sequence<kLayout.length>())) {
            return SettledForm::kNotLaidOut;
        }
        return cell_of_fields(s);
    }

    // follows_layout a word of the layout's bytes at a time: a text shorter
    // than the layout follows it nowhere, and no byte past the layout is read.
    static constexpr int kWord = kLayout.length >= 8 ? 8 : 4;
    static constexpr int kWords = (kLayout.length + kWord - 1) / kWord;
    static constexpr LayoutWord word_at(int k) {
        return layout_word(kLayout,
                           k * kWord < kLayout.length - kWord ? k * kWord : kLayout.length - kWord,
                           kWord);
    }
    template <std::size_t... K>
    static bool follows_layout_words(const unsigned char* s, std::index_sequence<K...>) {
        return (word_outside(load_word(s + word_at(K).at, kWord), word_at(K)) | ...) == 0;
    }

    static int read_sized(const char* str, size_t length) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
        if constexpr (kWordwise && kLayout.length >= 4) {
            if (length < static_cast<size_t>(kLayout.length) ||
                !follows_layout_words(s, std::make_index_sequence<kWords>())) {
                return SettledForm::kNotLaidOut;
            }
        } else if (length < static_cast<size_t>(kLayout.length) ||
                   !follows_layout(s, std::make_index_sequence<kLayout.length>())) {
            return SettledForm::kNotLaidOut;
        }
        return cell_of_fields(s);
    }
};

constexpr char kIsoDate[] = "%Y-%m-%d";
constexpr char kShortIsoDate[] = "%y-%m-%d";
constexpr char kShortMonthFirst[] = "%m/%d/%y";
constexpr char kShortDayFirst[] = "%d/%m/%y";
constexpr char kShortDotted[] = "%d.%m.%y";
constexpr char kMonthFirst[] = "%m/%d/%Y";
constexpr char kDayFirst[] = "%d/%m/%Y";
constexpr char kYearSlash[] = "%Y/%m/%d";
constexpr char kDotted[] = "%d.%m.%Y";
constexpr char kDayDash[] = "%d-%m-%Y";
constexpr char kSeconds[] = "%H:%M:%S";
constexpr char kMinutes[] = "%H:%M";
constexpr char kIsoSeconds[] = "%Y-%m-%d %H:%M:%S";
constexpr char kIsoMinutes[] = "%Y-%m-%d %H:%M";
constexpr char kIsoTSeconds[] = "%Y-%m-%dT%H:%M:%S";
constexpr char kIsoTMinutes[] = "%Y-%m-%dT%H:%M";
constexpr char kMonthFirstSeconds[] = "%m/%d/%Y %H:%M:%S";
constexpr char kMonthFirstMinutes[] = "%m/%d/%Y %H:%M";
constexpr char kDayFirstSeconds[] = "%d/%m/%Y %H:%M:%S";
constexpr char kDayFirstMinutes[] = "%d/%m/%Y %H:%M";
constexpr char kYearSlashSeconds[] = "%Y/%m/%d %H:%M:%S";
constexpr char kYearSlashMinutes[] = "%Y/%m/%d %H:%M";
constexpr char kDottedSeconds[] = "%d.%m.%Y %H:%M:%S";
constexpr char kDottedMinutes[] = "%d.%m.%Y %H:%M";
constexpr char kDayDashSeconds[] = "%d-%m-%Y %H:%M:%S";
constexpr char kDayDashMinutes[] = "%d-%m-%Y %H:%M";
constexpr char kShortMonthFirstSeconds[] = "%m/%d/%y %H:%M:%S";
constexpr char kShortMonthFirstMinutes[] = "%m/%d/%y %H:%M";
constexpr char kShortDayFirstSeconds[] = "%d/%m/%y %H:%M:%S";
constexpr char kShortDayFirstMinutes[] = "%d/%m/%y %H:%M";

struct ReaderEntry {
    const char* spec;
    int bits;
    int (*read)(const char* str, const char* spec);
    int (*read_sized)(const char* str, size_t length);
};

template <const char* Spec, int Bits>
constexpr ReaderEntry entry() {
    return {Spec, Bits, &LaidOut<Spec, Bits>::read, &LaidOut<Spec, Bits>::read_sized};
}

constexpr int kDate = DATETIME_DATE;
constexpr int kTime = DATETIME_TIME;
constexpr int kBoth = DATETIME_CLOCK_FORMS;

constexpr ReaderEntry kReaders[] = {
    entry<kIsoDate, kDate>(),
    entry<kMonthFirst, kDate>(),
    entry<kDayFirst, kDate>(),
    entry<kYearSlash, kDate>(),
    entry<kDotted, kDate>(),
    entry<kDayDash, kDate>(),
    entry<kShortIsoDate, kDate>(),
    entry<kShortMonthFirst, kDate>(),
    entry<kShortDayFirst, kDate>(),
    entry<kShortDotted, kDate>(),
    entry<kSeconds, kTime>(),
    entry<kMinutes, kTime>(),
    entry<kIsoSeconds, kBoth>(),
    entry<kIsoMinutes, kBoth>(),
    entry<kIsoTSeconds, kBoth>(),
    entry<kIsoTMinutes, kBoth>(),
    entry<kMonthFirstSeconds, kBoth>(),
    entry<kMonthFirstMinutes, kBoth>(),
    entry<kDayFirstSeconds, kBoth>(),
    entry<kDayFirstMinutes, kBoth>(),
    entry<kYearSlashSeconds, kBoth>(),
    entry<kYearSlashMinutes, kBoth>(),
    entry<kDottedSeconds, kBoth>(),
    entry<kDottedMinutes, kBoth>(),
    entry<kDayDashSeconds, kBoth>(),
    entry<kDayDashMinutes, kBoth>(),
    entry<kShortMonthFirstSeconds, kBoth>(),
    entry<kShortMonthFirstMinutes, kBoth>(),
    entry<kShortDayFirstSeconds, kBoth>(),
    entry<kShortDayFirstMinutes, kBoth>(),
};

}  // namespace

SettledForm::SettledForm(int bits, const char* spec) : bits_(bits), source_(spec) {
    // A reader stands for the direct parse, which number forms never reach.
    if (!spec || !parses_plain_forms_directly() || (bits & DATETIME_NUMBER_FORMS)) {
        return;
    }
    for (const ReaderEntry& entry : kReaders) {
        if ((bits & DATETIME_CLOCK_FORMS) == entry.bits && strcmp(spec, entry.spec) == 0) {
            reader_ = entry.read;
            sized_reader_ = entry.read_sized;
            reader_spec_ = entry.spec;
            return;
        }
    }
}

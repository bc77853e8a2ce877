// The number texts that a range partial has already taken, grouped by shape,
// so that most values of a column are passed over in a few operations
// without reading their number.
#ifndef COLSIFT_INFER_SHAPEBOUNDS_H
#define COLSIFT_INFER_SHAPEBOUNDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify.h"

// A shape: a length of 1 to 16 bytes and the places of a minus and a point
// in it, all other bytes being digits. Texts of one shape, compared byte by
// byte, order as their values do (the other way for negative ones), so a text
// that lies between two taken texts of its shape has a value between theirs.
// A range that only widens holds that value once it holds both, and a
// rounding to float, being monotonic, keeps it there: taking the text again
// changes nothing. Only texts of that form with at most 16 bytes are noted,
// each once the range holds its value.
//
// Texts are read as padded ones: the `before` bytes before their start may
// be read, whatever they hold.
class ShapeBounds {
  public:
    static const size_t before = 8;

    // A text as 16 bytes, its first byte the most significant.
    struct Key {
        uint64_t high = 0;
        uint64_t low = 0;
    };

    // Whether the padded text `s` of `n` bytes lies between two noted texts
    // of its shape; otherwise false, with `key` set when the text has the
    // shape of its slot, for widen.
    bool holds(const char* s, size_t n, Key& key, bool& shaped) const {
        // A slot holds a shape of 1 to 16 bytes, or none: past the length
        // test the text has its room.
        const Shape& e = slots[slot(s, n)];
        if (e.length != n) {
            shaped = false;
            return false;
        }
        // The digits become 0 to 9 and the minus and point 0: any other
        // byte gives a value above 9 or a set bit where the fixed ones are.
        const uint64_t tail = (load(s + n - 8) ^ e.tail_template) & e.tail_keep;
        uint64_t odd = over_nine(tail) | (tail & e.tail_fixed);
        key.high = 0;
        key.low = __builtin_bswap64(tail);
        if (n > 8) {
            const uint64_t lead = load(s) ^ e.lead_template;
            odd |= over_nine(lead) | (lead & e.lead_fixed);
            key.high = __builtin_bswap64(lead);
        }
        shaped = odd == 0;
        return shaped && !less(key, e.first) && !less(e.last, key);
    }

    // get_cont of the padded text `s` of at most 8 bytes, of the shape of its
    // slot, whose key holds gave: its digits as one number and the places
    // after its point, as classify's quick path reads them, to the same float.
    float value(const char* s, size_t n, const Key& key) const {
        const Shape& e = slots[slot(s, n)];
        // The last byte at the top, the minus and point bytes 0: the bytes
        // before the point move up by one over it.
        const uint64_t bytes = __builtin_bswap64(key.low);
        const uint64_t digits = bytes ^ ((bytes ^ (bytes << 8)) & e.below_point);
        return classify::quotient_float(eight_digits(digits), e.places, e.negative);
    }

    // Widens the bounds of the slot of `s` to a text of its shape whose key
    // holds gave, now in the range.
    void widen(const char* s, size_t n, const Key& key) {
        Shape& e = slots[slot(s, n)];
        e.first = less(key, e.first) ? key : e.first;
        e.last = less(e.last, key) ? key : e.last;
    }

    // Notes the padded text `s` of `n` bytes, 1 to 16 of them, which has the
    // form of the class's texts and whose value the range now holds: it
    // starts its shape's bounds when its slot held another shape.
    void note(const char* s, size_t n) {
        char templates[before + 16] = {};
        char fixed[before + 16] = {};
        for (size_t i = 0; i < n; i++) {
            const bool mark = s[i] == '-' || s[i] == '.';
            templates[before + i] = mark ? s[i] : '0';
            fixed[before + i] = mark ? '\xff' : '\0';
        }
        Shape fresh;
        fresh.length = n;
        fresh.tail_template = load(templates + before + n - 8);
        fresh.tail_fixed = load(fixed + before + n - 8);
        fresh.tail_keep = n >= 8 ? ~uint64_t(0) : ~uint64_t(0) << (8 * (8 - n));
        fresh.lead_template = n > 8 ? load(templates + before) : 0;
        fresh.lead_fixed = n > 8 ? load(fixed + before) : 0;
        const char* point = static_cast<const char*>(memchr(s, '.', n));
        const size_t at = point ? static_cast<size_t>(point - s) + 8 - n : 0;  // in the tail
        fresh.below_point = point && n <= 8 ? ~uint64_t(0) >> (56 - 8 * at) : 0;
        fresh.places = point ? static_cast<long>(s + n - point - 1) : 0;
        fresh.negative = s[0] == '-';
        Shape& e = slots[slot(s, n)];
        if (e.length != n || e.tail_template != fresh.tail_template ||
            e.lead_template != fresh.lead_template) {
            e = fresh;
        }
        Key key;
        bool shaped = false;
        holds(s, n, key, shaped);
        if (shaped) {
            widen(s, n, key);
        }
    }

  private:
    struct Shape {
        size_t length = ~size_t(0);  // none: no text's length
        uint64_t tail_template = 0, tail_fixed = 0, tail_keep = 0;
        uint64_t lead_template = 0, lead_fixed = 0;
        uint64_t below_point = 0;  // the tail's bytes to the point, with it
        long places = 0;
        bool negative = false;
        // The least and greatest keys noted; none while first is above last.
        Key first{~uint64_t(0), ~uint64_t(0)};
        Key last{0, 0};
        char room[24];  // to 128 bytes: a slot found with a shift
    };
    static_assert(sizeof(Shape) == 128, "a slot's size is a power of two");
    // A column's values mostly take a few lengths, each with and without a
    // minus: eight slots keep lengths four apart from meeting.
    Shape slots[8];

    static size_t slot(const char* s, size_t n) { return (2 * n + (s[0] == '-')) & 7; }

    // Eight bytes, the first in the lowest byte.
    static uint64_t load(const char* s) {
        uint64_t x;
        memcpy(&x, s, sizeof x);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        return x;
    }

    // The high bit of each byte above 9.
    static uint64_t over_nine(uint64_t x) {
        const uint64_t high_bits = 0x8080808080808080ull;
        // No byte carries into the next: below 0x80 plus 0x76 stays below 0x100.
        return (((x & ~high_bits) + 0x7676767676767676ull) | x) & high_bits;
    }

    // Eight digits, the first in the lowest byte, as one number.
    static uint64_t eight_digits(uint64_t x) {
        x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
        x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
        return (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
    }

    static bool less(const Key& a, const Key& b) {
#ifdef __SIZEOF_INT128__
        // One comparison with a borrow, not two branches.
        using Wide = unsigned __int128;
        return ((Wide(a.high) << 64) | a.low) < ((Wide(b.high) << 64) | b.low);
#else
        return a.high < b.high || (a.high == b.high && a.low < b.low);
#endif
    }
};

#endif

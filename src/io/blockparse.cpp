// The block reader's fast record parse: one separator character, the special
// bytes found through masks of 64-byte windows.
#include <cstring>

#include "blockreader.h"
#include "blockscan.h"

void BlockReader::mask_to(size_t upto) {
    size_t at = scan->masked;
    if (at < upto) {
        size_t count = (upto - at + 63) / 64;
        scan->masker(in.get() + at, count, scan->masks.get() + at / 64, scan->special);
        scan->masked = at + 64 * count;
    }
}

// The common case, one separator character (a run of spaces for the space) and
// no NUL byte in the record: the
// special bytes (separator, LF, CR, NUL, quote) come one after the other from
// the masks of 64-byte windows. The rules are those of parse; a NUL byte
// before the end of the data, whose passing over parse knows, leaves the
// record to it. The loop keeps few values at hand, so that they all stay in
// registers.
//
// The texts are written as a mirror of the record's bytes, 64 at a time as the
// windows are reached, each field's end byte then made a NUL; from the first
// field that is not its bytes alone (quoted, or after a separator and a CR)
// on, the fields are copied one by one.
BlockReader::Parsed BlockReader::parse_plain() {
    const unsigned sep = static_cast<unsigned char>(settings.separator);
    // The quote as a number no byte equals when there is none.
    const unsigned quote = settings.quote != 0 ? static_cast<unsigned char>(settings.quote) : 256;
    const uint64_t* const masks = scan->masks.get();
    const char* const buf = in.get();
    // text[k] mirrors buf[k] for k from `pos` on, the texts beginning at
    // texts()[0]; made through an integer, since it points before the buffer.
    // Both buffers have room for 64-byte copies from anywhere in the record.
    char* const text = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(texts()) - pos);
    memcpy(text + pos, buf + pos, 64);
    // The special bytes not yet taken: those in `bits` of the window at
    // `win`, then those of the windows after it.
    size_t win = window;
    uint64_t bits = window_bits;
    if (window_at != pos) {
        win = pos & ~size_t(63);
        bits = masks[win / 64] & (~uint64_t(0) << (pos - win));
    }
    // Takes the next special byte; the NUL at `hi` is the last one. Past the
    // masks made, it gives `hi` too, and the record is parsed again.
    auto take = [&]() __attribute__((always_inline)) {
        while (__builtin_expect(bits == 0, 0)) {
            win += 64;
            if (__builtin_expect(win >= scan->masked, 0)) {
                scan->short_masks = true;
                return hi;
            }
            bits = masks[win / 64];
            memcpy(text + win, buf + win, 64);
        }
        size_t at = win + static_cast<size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        return at;
    };
    auto byte = [buf](size_t at) __attribute__((always_inline)) {
        return static_cast<unsigned>(static_cast<unsigned char>(buf[at]));
    };
    char* w;  // where the next text goes
    bool mirror = true;
    // Runs are copied 32 bytes at a time, a little past their end.
    auto append = [&](size_t from, size_t n) __attribute__((always_inline)) {
        for (size_t k = 0; k < n; k += 32) {
            memcpy(w + k, buf + from + k, 32);
        }
        w += n;
    };
    TokenLink* node = nodes.data();
    TokenLink* room = node + nodes.size();
    // What the NUL at `at` means: the end of the stream, more bytes to come,
    // or a NUL byte in the data.
    auto at_nul = [this](size_t at) __attribute__((always_inline)) {
        return at != hi ? Parsed::general : eof ? Parsed::record : Parsed::more;
    };
    // `taken` tells that the special bytes before `at`, and none after, are taken.
    auto finish = [&](Parsed got, size_t at, bool taken) __attribute__((always_inline)) {
        window = win;
        window_bits = bits;
        window_at = taken && (got == Parsed::record || got == Parsed::none) ? at : npos;
        if (got == Parsed::record || got == Parsed::none) {
            pos = at;
            count = got == Parsed::record ? static_cast<size_t>(node - nodes.data()) : 0;
            text_end = w;
        }
        return got;
    };

    size_t o = pos;
    unsigned c = byte(o);
    if (c == '\r') {
        take();
        c = byte(++o);
    }
    w = text + o;
    if (c == 0) {
        Parsed got = at_nul(o);
        return finish(got == Parsed::record ? Parsed::none : got, o, true);
    }
    for (;;) {  // a field from `o` on, its first byte `c`; no special byte from `o` on is taken
        if (__builtin_expect(node == room, 0)) {
            size_t n = nodes.size();
            nodes.resize(2 * n + 16);
            node = nodes.data() + n;
            room = nodes.data() + nodes.size();
        }
        (node++)->token = w;
        if (__builtin_expect(c == quote, 0)) {
            mirror = false;
            take();
            size_t run = o + 1;
            for (;;) {
                size_t e = take();
                unsigned ch = byte(e);
                if (ch == quote) {
                    // A doubled quote stands for one; a NUL after the closing
                    // one is seen by the unquoted run.
                    if (byte(e + 1) == quote) {
                        take();
                        append(run, e + 1 - run);
                        run = e + 2;
                        continue;
                    }
                    append(run, e - run);
                    o = e + 1;
                    break;
                }
                if (ch == 0) {
                    Parsed got = at_nul(e);
                    if (got == Parsed::record) {
                        append(run, e - run);
                        *w++ = '\0';
                    }
                    return finish(got, e, false);
                }
                // A separator or line end inside the quotes is a plain byte.
            }
        }
        // The unquoted run, after a closing quote too: a quote is a plain byte here.
        size_t e = take();
        unsigned ch = byte(e);
        while (__builtin_expect(ch == quote, 0)) {
            e = take();
            ch = byte(e);
        }
        if (__builtin_expect(mirror, 1)) {
            w = text + e;
        } else {
            append(o, e - o);
        }
        *w++ = '\0';
        o = e + 1;
        if (__builtin_expect(ch == sep, 1)) {
            c = byte(o);
            if (sep == ' ') {
                // A run of spaces is one separator, and one before the line
                // end makes no empty last field.
                while (c == ' ') {
                    mirror = false;
                    take();
                    c = byte(++o);
                }
                if (c == '\r') {
                    mirror = false;
                    take();
                    c = byte(++o);
                }
                if (c == '\n') {
                    take();
                    return finish(Parsed::record, o + 1, true);
                }
                if (c == 0) {
                    return finish(at_nul(o), o, true);
                }
            } else if (__builtin_expect(c == '\r', 0)) {
                mirror = false;
                take();
                c = byte(++o);
            }
            continue;
        }
        if (ch == '\n') {
            return finish(Parsed::record, o, true);
        }
        if (ch == '\r') {
            c = byte(o);
            if (c == '\n') {
                take();
                return finish(Parsed::record, o + 1, true);
            }
            if (c == 0) {
                return finish(at_nul(o), o, true);
            }
            continue;  // a CR alone ends the field; the next begins after it
        }
        return finish(at_nul(e), e, false);
    }
}

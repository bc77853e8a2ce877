#include "blockreader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "blockscan.h"

ReaderSettings ReaderSettings::current() {
    ReaderSettings s;
    s.separator = global_separator_char;
    s.quote = global_quote_delim;
    s.unknown_tag = global_unknown_tag;
    return s;
}

namespace {

// Room past the data and past the texts for the block copies, the sentinel
// and the window masks that reach past it.
const size_t slack = 128;

}  // namespace

// The parse of one record over the buffered bytes. Reaching the end of the
// buffer before the end of the stream reads as the end of the stream but sets
// `more`: the record is then parsed again once more bytes are in.
struct BlockReader::Cursor {
    const char* begin;
    const char* p;
    const char* end;
    char* w;
    bool eof;
    bool more = false;
};

BlockReader::~BlockReader() = default;

BlockReader::BlockReader(const ReaderSettings& s, size_t block)
    : settings(s), special_separator(s.separator == 0 || s.separator == ' '), scan(new BlockScan) {
    // A separator or quote that is also a line-end byte, or a quote that is
    // the separator, leaves the rules' corner cases to the general parse.
    const char sep = s.separator;
    plain = sep != 0 && sep != '\n' && sep != '\r' && s.quote != sep && s.quote != '\n' &&
            s.quote != '\r';
    const char specials[] = {sep, '\n', '\r', '\0', s.quote};
    set_special_bytes(scan->special, specials, 5);
    scan->masker = best_special_masker();
    scan->copy = best_run_copier();
    if (s.separator == 0) {
        const char chars[] = {'\0', '\n', '\r', ' ', ',', ';', '\t'};
        set_run_stops(scan->field, chars, 7);
    } else {
        const char chars[] = {'\0', '\n', '\r', s.separator};
        set_run_stops(scan->field, chars, 4);
    }
    const char quote_chars[] = {'\0', s.quote};
    set_run_stops(scan->quoted, quote_chars, 2);
    in_cap = block < 16 ? 16 : block;
    // Zeroed: the window masks read a little past the data.
    in = AlignedBytes(in_cap + slack);
    scan->masks.reset(new uint64_t[(in_cap + slack) / 64 + 1]);
    make_texts();
    in[0] = 0;
}

void BlockReader::make_texts() {
    out_cap = 2 * in_cap + slack;
    out.reset(new char[field_before + out_cap]);
    // Set, so that reads before the first field see no unset byte.
    memset(out.get(), 0, field_before);
}

void BlockReader::reset_source() {
    base = 0;
    pos = 0;
    hi = 0;
    eof = false;
    read_failed = false;
    too_long = false;
    in[0] = 0;
    record_offset = 0;
    window_at = npos;
    scan->masked = 0;
}

void BlockReader::open_stream(FILE* f) {
    reset_source();
    stream = f;
    fd = -1;
    long at = ftell(f);
    bom_allowed = at >= 0;
    base = at >= 0 ? at : 0;
}

void BlockReader::open_file(int file, long begin) {
    reset_source();
    stream = nullptr;
    fd = file;
    base = begin;
    file_pos = begin;
    bom_allowed = true;
}

bool BlockReader::refill() {
    window_at = npos;
    scan->masked = 0;
    size_t keep = hi - pos;
    memmove(in.get(), in.get() + pos, keep);
    base += static_cast<long>(pos);
    hi = keep;
    pos = 0;
    if (hi == in_cap) {
        AlignedBytes bigger(2 * in_cap + slack);
        memcpy(bigger.get(), in.get(), hi);
        in = std::move(bigger);
        in_cap *= 2;
        scan->masks.reset(new uint64_t[(in_cap + slack) / 64 + 1]);
        make_texts();
    }
    size_t got = 0;
    size_t want = in_cap - hi;
    if (stream) {
        got = fread(in.get() + hi, 1, want, stream);
        if (got == 0 && ferror(stream)) {
            read_failed = true;
        }
    } else {
        ssize_t n;
        do {
            n = pread(fd, in.get() + hi, want, file_pos);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            read_failed = true;
            n = 0;
        }
        got = static_cast<size_t>(n);
        file_pos += static_cast<long>(got);
    }
    hi += got;
    in[hi] = 0;
    if (got == 0) {
        eof = true;
    }
    return got != 0;
}

bool BlockReader::read_more() {
    if (record_limit != 0 && hi - pos >= record_limit) {
        too_long = true;
        count = 0;
        return false;
    }
    refill();
    return true;
}

bool BlockReader::next() {
    for (;;) {
        record_offset = base + static_cast<long>(pos);
        if (plain && !(bom_allowed && record_offset == 0)) {
            // The masks run 4 to 16 KiB ahead, made between records and many
            // at a time, so that the parse loop calls nothing; a record
            // longer than that is parsed again once the whole buffer is masked.
            const size_t start = pos;
            if (scan->masked < std::min(pos + 4096, hi + 1)) {
                mask_to(std::min(pos + 16384, hi + 1));
            }
            Parsed got = parse_plain();
            if (scan->short_masks) {
                scan->short_masks = false;
                pos = start;
                window_at = npos;
                mask_to(hi + 1);
                got = parse_plain();
            }
            if (got == Parsed::record || got == Parsed::none) {
                return got == Parsed::record;
            }
            if (got == Parsed::more) {
                if (!read_more()) {
                    return false;
                }
                continue;
            }
        }
        Cursor k;
        k.begin = in.get() + pos;
        k.p = k.begin;
        k.end = in.get() + hi;
        k.w = texts();
        k.eof = eof;
        count = 0;
        record_offset = base + static_cast<long>(pos);
        bool got = parse(k);
        if (k.more) {
            if (!read_more()) {
                return false;
            }
            continue;
        }
        pos = static_cast<size_t>(k.p - in.get());
        text_end = k.w;
        if (!got) {
            count = 0;
        }
        return got;
    }
}

TokenLink* BlockReader::tokens() {
    if (count == 0) {
        return nullptr;
    }
    // The nodes stay linked one to the next; only the record's last link is
    // cut, and mended at the next record. Growing the nodes moves them all.
    const size_t n = nodes.size();
    if (linked != nodes.data()) {
        for (size_t i = 0; i + 1 < n; i++) {
            nodes[i].next = &nodes[i + 1];
        }
        linked = nodes.data();
    } else if (cut + 1 < n) {
        nodes[cut].next = &nodes[cut + 1];
    }
    cut = count - 1;
    nodes[cut].next = nullptr;
    return &nodes[0];
}

bool BlockReader::parse(Cursor& k) {
    const char sep = settings.separator;
    const char quote = settings.quote;
    const RunCopier copy = scan->copy;
    const RunStops& field = scan->field;
    const RunStops& quoted = scan->quoted;
    // The hot state in locals: stores of text bytes could alias any member.
    const char* p = k.p;
    char* w = k.w;
    const char* const end = k.end;
    const bool eof = k.eof;
    bool more = false;
    TokenLink* node = nodes.data();
    size_t n = 0;
    size_t room = nodes.size();
    // The next byte; NUL bytes are passed over, and 0 stands for the end.
    auto nextc = [&]() __attribute__((always_inline)) {
        for (;;) {
            char ch = *p;
            if (ch != 0) {
                p++;
                return ch;
            }
            if (p == end) {
                more = more || !eof;
                return '\0';
            }
            p++;
        }
    };
    auto finish = [&](bool got) {
        k.p = p;
        k.w = w;
        k.more = more;
        count = n;
        return got;
    };

    char c = nextc();
    if (bom_allowed && record_offset == 0 && p == k.begin + 1 &&
        static_cast<unsigned char>(c) == 0xEF) {
        if (end - p < 2 && !eof) {
            more = true;
            return finish(false);
        }
        if (end - p >= 2 && static_cast<unsigned char>(p[0]) == 0xBB &&
            static_cast<unsigned char>(p[1]) == 0xBF) {
            p += 2;
            c = nextc();
        }
    }
    // readsep in its general form; true when the record has ended.
    auto readsep = [&](bool first) {
        bool seen = first;
        if (sep == 0) {
            for (;; c = nextc()) {
                if (c != ' ') {
                    if (seen || (c != ',' && c != ';' && c != '\t')) {
                        break;
                    }
                    seen = true;
                }
            }
        } else if (!seen && c == sep) {
            if (sep == ' ') {
                do {
                    c = nextc();
                } while (c == ' ');
            } else {
                seen = true;
                c = nextc();
            }
        }
        if (c == '\r') {
            c = nextc();
        }
        return (c == 0 && (first || !seen)) || (c == '\n' && !seen);
    };
    auto readtoken = [&]() __attribute__((always_inline)) {
        if (n == room) {
            nodes.resize(2 * n + 16);
            node = nodes.data();
            room = nodes.size();
        }
        node[n++].token = w;
        if (quote != 0 && c == quote) {
            c = nextc();
            while (c != 0) {
                if (c == quote) {
                    c = nextc();
                    if (c != quote) {
                        break;
                    }
                }
                *w++ = c;
                size_t run = copy_run(p, w, quoted, copy);
                p += run;
                w += run;
                c = nextc();
            }
        }
        while (!field.table[static_cast<unsigned char>(c)]) {
            *w++ = c;
            size_t run = copy_run(p, w, field, copy);
            p += run;
            w += run;
            c = nextc();
        }
        *w++ = '\0';
    };
    if (readsep(true)) {
        return finish(false);
    }
    if (!special_separator) {
        // One separator character other than the space: the loop of
        // readtokens for that case, a separator, CR, line end or the end.
        for (;;) {
            readtoken();
            bool seen = c == sep;
            if (seen) {
                c = nextc();
            }
            if (c == '\r') {
                c = nextc();
            }
            if (!seen && (c == 0 || c == '\n')) {
                return finish(true);
            }
        }
    }
    do {
        readtoken();
    } while (!readsep(false));
    return finish(true);
}

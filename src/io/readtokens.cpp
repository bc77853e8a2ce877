#include "readtokens.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "intfloat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

char global_separator_char = '\t';
char global_quote_delim = 0;
const char* global_unknown_tag = nullptr;

namespace {

const size_t initial_buflen = 1024;
// Nodes given back by freetokens wait here for the next records; beyond this
// many they are released, so one very wide record does not pin its nodes.
const size_t max_pooled_nodes = 4096;

char* buf = nullptr;
size_t buflen = 0;
char* pos = nullptr;
TokenLink* worklist = nullptr;
// One character of look-ahead; 0 stands for the end of the stream.
char curr = 0;

TokenLink* pool = nullptr;
size_t pooled = 0;

// The next character of the stream; a NUL byte is passed over as if it were
// not there, so that 0 means only the end of the stream or a read error.
inline char nextchar(FILE* f) {
    int c;
    do {
        c = getc_unlocked(f);
    } while (c == 0);
    return c == EOF ? 0 : static_cast<char>(c);
}

inline void advance(FILE* f) {
    curr = nextchar(f);
}

// Passes over a UTF-8 byte-order mark at the very start of the stream; any
// other bytes are left to be read as they are.
void skip_byte_order_mark(FILE* f) {
    if (static_cast<unsigned char>(curr) != 0xEF || ftell(f) != 1) {
        return;
    }
    int second = getc_unlocked(f);
    if (second != 0xBB) {
        if (second != EOF) {
            ungetc(second, f);
        }
        return;
    }
    if (getc_unlocked(f) == 0xBF) {
        advance(f);
        return;
    }
    clearerr(f);
    fseek(f, 1, SEEK_SET);
}

void resetbuf(FILE* f) {
    if (!buf) {
        buf = new char[initial_buflen];
        buflen = initial_buflen;
    }
    pos = buf;
    advance(f);
    skip_byte_order_mark(f);
}

// Doubles the buffer, moving the texts of the record being read, the write
// position `p` and the start `q` of the field being read along with it.
void growbuf(char*& p, char*& q) {
    char* bigger = new char[2 * buflen];
    memcpy(bigger, buf, buflen);
    for (TokenLink* t = worklist; t; t = t->next) {
        t->token = bigger + (t->token - buf);
    }
    p = bigger + (p - buf);
    q = bigger + (q - buf);
    delete[] buf;
    buf = bigger;
    buflen *= 2;
}

inline void store(char c, char*& start) {
    *pos++ = c;
    if (pos == buf + buflen) {
        growbuf(pos, start);
    }
}

// The characters that end a run of a field: a lookup table, and the same set
// as at most four characters (repeated to fill four) for the block scan; a set
// of more characters is scanned through the table alone.
struct Stops {
    bool table[256];
    bool few;
#if defined(__SSE2__)
    __m128i chars[4];
#endif
};

void set_stops(Stops& stops, const char* chars, int count) {
    for (int c = 0; c < 256; c++) {
        stops.table[c] = false;
    }
    for (int k = 0; k < count; k++) {
        stops.table[static_cast<unsigned char>(chars[k])] = true;
    }
    stops.few = count <= 4;
#if defined(__SSE2__)
    for (int k = 0; k < 4; k++) {
        stops.chars[k] = _mm_set1_epi8(chars[k < count ? k : 0]);
    }
#endif
}

// The characters that end an unquoted field under the separator setting
// `sep`, end of stream included.
const Stops& field_stops(char sep) {
    static Stops stops;
    static int built_for = -1;
    if (built_for != static_cast<unsigned char>(sep)) {
        if (sep != 0) {
            const char chars[] = {'\0', '\n', '\r', sep};
            set_stops(stops, chars, 4);
        } else {
            const char chars[] = {'\0', '\n', '\r', ' ', ',', ';', '\t'};
            set_stops(stops, chars, 7);
        }
        built_for = static_cast<unsigned char>(sep);
    }
    return stops;
}

// The characters that end a run inside quotes: the quote character and NUL.
const Stops& quote_stops(char quote) {
    static Stops stops;
    static int built_for = -1;
    if (built_for != static_cast<unsigned char>(quote)) {
        const char chars[] = {'\0', quote};
        set_stops(stops, chars, 2);
        built_for = static_cast<unsigned char>(quote);
    }
    return stops;
}

#if defined(__GLIBC__) && defined(__SSE2__)
// The block scan of copy_buffered_run: 16 bytes at a time are copied to `p`
// whole and tested against the stops at once; the copy goes on past the
// stop, but only the bytes before it count. Leaves the last, partial block of
// the stream's buffer, and returns 0, when no stop was found before it; else
// 1, or 2 when the stop, not a NUL byte, was taken from the stream to `taken`.
inline int copy_buffered_blocks(FILE* f, const Stops& stops, char*& p, char*& start, char*& end,
                                char* taken) {
    const __m128i a = stops.chars[0];
    const __m128i b = stops.chars[1];
    const __m128i c = stops.chars[2];
    const __m128i d = stops.chars[3];
    const char* q = f->_IO_read_ptr;
    const char* last = f->_IO_read_end;
    int stopped = 0;
    while (last - q >= 16) {
        while (end - p <= 16) {
            growbuf(p, start);
            end = buf + buflen;
        }
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
        __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, c), _mm_cmpeq_epi8(block, d)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        unsigned n = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
        q += n;
        p += n;
        if (mask) {
            stopped = 1;
            if (taken && *q != '\0') {
                *taken = *q++;
                stopped = 2;
            }
            break;
        }
    }
    f->_IO_read_ptr = const_cast<char*>(q);
    return stopped;
}
#endif

// Copies the bytes that the stream holds buffered up to the next stop (or NUL
// byte) to `p`, taking them from the stream as getc would; the stream then
// stands at that stop or at the end of its buffer, so nextchar goes on there.
// Where `taken` is given, the stop may be taken from the stream too, as
// nextchar would: it is then stored there and true returned.
// This reads the same buffer fields that the getc_unlocked macro reads, byte
// runs at a time instead of byte by byte; other C libraries read byte by byte.
inline bool copy_buffered_run(FILE* f, const Stops& set, char*& p, char*& start, char*& end,
                              char* taken) {
#if defined(__GLIBC__)
#if defined(__SSE2__)
    int stopped = set.few ? copy_buffered_blocks(f, set, p, start, end, taken) : 0;
    if (stopped != 0) {
        return stopped == 2;
    }
#else
    (void)taken;
#endif
    const bool* stops = set.table;
    const char* from = f->_IO_read_ptr;
    const char* last = f->_IO_read_end;
    const char* q = from;
    while (last - q >= 4 &&
           !(stops[static_cast<unsigned char>(q[0])] | stops[static_cast<unsigned char>(q[1])] |
             stops[static_cast<unsigned char>(q[2])] | stops[static_cast<unsigned char>(q[3])])) {
        q += 4;
    }
    while (q != last && !stops[static_cast<unsigned char>(*q)]) {
        q++;
    }
    size_t n = static_cast<size_t>(q - from);
    if (n == 0) {
        return false;
    }
    while (static_cast<size_t>(end - p) <= n) {
        growbuf(p, start);
        end = buf + buflen;
    }
    memcpy(p, from, n);
    p += n;
    f->_IO_read_ptr += n;
#else
    (void)f;
    (void)set;
    (void)p;
    (void)start;
    (void)end;
    (void)taken;
#endif
    return false;
}

// Copies an unquoted run from the look-ahead `c` on up to the first stop
// character, which it returns; `p`, `start` and `end` follow the buffer as it
// grows.
inline char copy_unquoted_run(FILE* f, const Stops& stops, char c, char*& p, char*& start,
                              char*& end) {
    while (!stops.table[static_cast<unsigned char>(c)]) {
        *p++ = c;
        if (p == end) {
            growbuf(p, start);
            end = buf + buflen;
        }
        char taken;
        c = copy_buffered_run(f, stops, p, start, end, &taken) ? taken : nextchar(f);
    }
    return c;
}

// Passes over a separator; returns 1 when the record has ended.
inline int readsep(FILE* f, int first) {
    const char sep = global_separator_char;
    char c = curr;
    int seen = first;
    if (sep == 0) {
        for (;; c = nextchar(f)) {
            if (c != ' ') {
                if (seen || (c != ',' && c != ';' && c != '\t')) {
                    break;
                }
                seen = 1;
            }
        }
    } else if (!seen && c == sep) {
        // A space separator: a run of spaces is one separator and never
        // counts as seen, so trailing spaces make no empty last field.
        if (sep == ' ') {
            do {
                c = nextchar(f);
            } while (c == ' ');
        } else {
            seen = 1;
            c = nextchar(f);
        }
    }
    if (c == '\r') {
        c = nextchar(f);
    }
    curr = c;
    return (c == 0 && (first || !seen)) || (c == '\n' && !seen);
}

// Reads one field's text: quoted only when its first character is the quote
// character; a doubled quote inside stands for one.
char* readtoken(FILE* f) {
    const char sep = global_separator_char;
    const char quote = global_quote_delim;
    char* start = pos;
    if (quote != 0 && curr == quote) {
        advance(f);
        while (curr != 0) {
            if (curr == quote) {
                advance(f);
                if (curr != quote) {
                    break;
                }
            }
            store(curr, start);
            char* end = buf + buflen;
            copy_buffered_run(f, quote_stops(quote), pos, start, end, nullptr);
            advance(f);
        }
    }
    // The unquoted run is the hot loop: it works on local copies of the
    // look-ahead and the write position.
    char c = curr;
    char* p = pos;
    char* end = buf + buflen;
    const Stops& stops = field_stops(sep);
    c = copy_unquoted_run(f, stops, c, p, start, end);
    curr = c;
    pos = p;
    store('\0', start);
    return start;
}

TokenLink* newnode(char* text) {
    TokenLink* node = pool;
    if (node) {
        pool = node->next;
        pooled--;
    } else {
        node = new TokenLink;
    }
    node->token = text;
    node->next = nullptr;
    return node;
}

// The fields of a record, from its first on, when the separator is one
// character other than the space, the common case: readtoken and readsep in
// one loop that keeps the look-ahead and the write position in locals.
void read_separated_fields(FILE* f, TokenLink** tail) {
    const char sep = global_separator_char;
    const char quote = global_quote_delim;
    const Stops& stops = field_stops(sep);
    char c = curr;
    char* p = pos;
    char* end = buf + buflen;
    for (;;) {
        char* start = p;
        if (quote != 0 && c == quote) {
            curr = c;
            pos = p;
            start = readtoken(f);
            c = curr;
            p = pos;
            end = buf + buflen;
        } else {
            c = copy_unquoted_run(f, stops, c, p, start, end);
            *p++ = '\0';
            if (p == end) {
                growbuf(p, start);
                end = buf + buflen;
            }
        }
        *tail = newnode(start);
        tail = &(*tail)->next;
        bool seen = c == sep;
        if (seen) {
            c = nextchar(f);
        }
        if (c == '\r') {
            c = nextchar(f);
        }
        if (!seen && (c == 0 || c == '\n')) {
            break;
        }
    }
    curr = c;
    pos = p;
}

}  // namespace

TokenLink* readtokens(FILE* f) {
    worklist = nullptr;
    resetbuf(f);
    if (readsep(f, 1)) {
        return nullptr;
    }
    TokenLink** tail = &worklist;
    if (global_separator_char != 0 && global_separator_char != ' ') {
        read_separated_fields(f, tail);
    } else {
        do {
            char* text = readtoken(f);
            *tail = newnode(text);
            tail = &(*tail)->next;
        } while (!readsep(f, 0));
    }
    TokenLink* record = worklist;
    worklist = nullptr;
    return record;
}

char* freezebuf() {
    char* frozen = buf;
    buf = nullptr;
    buflen = 0;
    pos = nullptr;
    return frozen;
}

void freetokens(TokenLink* list) {
    if (!list) {
        return;
    }
    // The common case: the whole list joins the pool in one splice.
    TokenLink* last = list;
    size_t n = 1;
    for (; last->next; last = last->next) {
        n++;
    }
    if (pooled + n <= max_pooled_nodes) {
        last->next = pool;
        pool = list;
        pooled += n;
        return;
    }
    while (list) {
        TokenLink* next = list->next;
        if (pooled < max_pooled_nodes) {
            list->next = pool;
            pool = list;
            pooled++;
        } else {
            delete list;
        }
        list = next;
    }
}

int length(TokenLink* list) {
    int n = 0;
    for (; list; list = list->next) {
        n++;
    }
    return n;
}

void set_readtoken_separator_char(char c) {
    global_separator_char = c;
}
char get_readtoken_separator_char() {
    return global_separator_char;
}
void set_readtoken_quote_delim(char c) {
    global_quote_delim = c;
}
char get_readtoken_quote_delim() {
    return global_quote_delim;
}
void set_readtoken_unknown_tag(const char* tag) {
    global_unknown_tag = tag;
}
const char* get_readtoken_unknown_tag() {
    return global_unknown_tag;
}

// ---- classifiers ----

namespace {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a character as a decimal digit; above 9 for any other character.
inline unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

inline const char* skip_digits(const char* s) {
    while (is_digit(*s)) {
        s++;
    }
    return s;
}

// Reads a run of digits into `value` (shifted on by each digit; it wraps
// around past 19 digits, which the callers reject by the run's length).
inline const char* accumulate_digits(const char* s, uint64_t& value) {
    for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
        value = value * 10 + d;
    }
    return s;
}

// True when strtod reads the same number from `s` as sscanf's "%lf" does:
// plain decimal texts. Hexadecimal, infinity and not-a-number texts differ on
// some incomplete prefixes ("0x", "infinit"), so they are left to sscanf.
bool is_plain_decimal(const char* s) {
    while (isspace(static_cast<unsigned char>(*s))) {
        s++;
    }
    if (*s == '-' || *s == '+') {
        s++;
    }
    if (*s == '.') {
        return true;
    }
    return is_digit(*s) && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
}

}  // namespace

int is_posint(const char* s) {
    if (*s == '\0') {
        return 0;
    }
    return *skip_digits(s) == '\0' ? 1 : 0;
}

int is_negint(const char* s) {
    if (s[0] != '-' || s[1] == '\0') {
        return 0;
    }
    return *skip_digits(s + 1) == '\0' ? 1 : 0;
}

int is_cont(const char* s) {
    s += *s == '-';
    if (*s == '\0') {
        return 0;
    }
    s = skip_digits(s);
    if (*s == '.') {
        s++;
    }
    s = skip_digits(s);
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') {
            s++;
        }
        s = skip_digits(s);
    }
    return *s == '\0' ? 1 : 0;
}

int is_unknown(const char* s) {
    if (s[0] == '\0') {
        return 1;
    }
    if (s[1] == '\0' && (s[0] == '*' || s[0] == '-' || s[0] == '?')) {
        return 1;
    }
    // The first characters are compared before strcmp is called: most texts
    // differ from the tag at once.
    const char* tag = global_unknown_tag;
    return tag && tag[0] == s[0] && strcmp(s + 1, tag + 1) == 0 ? 1 : 0;
}

namespace {

// get_posint for the texts the quick path leaves, out of line like library_cont.
__attribute__((noinline)) int library_posint(const char* s) {
    char* stop;
    long long v = strtoll(s, &stop, 10);
    if (stop == s) {
        return -1;
    }
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

}  // namespace

int get_posint(const char* s) {
    // Up to 18 digits cannot overflow a 64-bit value: the common case needs no library call.
    uint64_t quick = 0;
    const char* end = accumulate_digits(s, quick);
    if (end != s && *end == '\0' && end - s <= 18) {
        return static_cast<int>(static_cast<uint32_t>(quick));
    }
    return library_posint(s);
}

namespace {

// The powers of ten that a double holds exactly.
const double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a plain decimal text (sign, digits, point, digits, exponent, as
// is_cont allows, and nothing after) when its digits, at most 19 past the
// leading zeros, read as an integer of at most 2^53 and the power of ten is a
// small one: both are then exact doubles, so one multiplication or division
// rounds as strtod does. False otherwise.
bool short_decimal_value(const char* s, double& value) {
    const uint64_t exact_integers = uint64_t(1) << 53;
    bool negative = *s == '-';
    s += negative;
    const char* start = s;
    while (*s == '0') {
        s++;
    }
    uint64_t digits = 0;
    const char* first = s;
    s = accumulate_digits(s, digits);
    long count = s - first;
    bool any = s != start;
    int scale = 0;
    if (*s == '.') {
        const char* fraction = ++s;
        s = accumulate_digits(s, digits);
        count += s - fraction;
        any = any || s != fraction;
        scale = -static_cast<int>(s - fraction);
    }
    if (!any || count > 19) {
        return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        bool down = *s == '-';
        s += *s == '-' || *s == '+';
        int exponent = 0;
        for (unsigned d; (d = digit_value(*s)) <= 9; s++) {
            exponent = exponent * 10 + static_cast<int>(d);
            if (exponent > 100) {
                return false;
            }
        }
        scale += down ? -exponent : exponent;
    }
    if (*s != '\0' || digits > exact_integers || scale < -22 || scale > 22) {
        return false;
    }
    double v = static_cast<double>(digits);
    v = scale < 0 ? v / exact_powers_of_ten[-scale] : v * exact_powers_of_ten[scale];
    value = negative ? -v : v;
    return true;
}

}  // namespace

namespace {

// get_cont for the texts the quick conversion leaves: kept out of line, so
// that the quick path needs no stack frame.
__attribute__((noinline)) float library_cont(const char* s) {
    // All bits set: read as a cell it is the missing value -1.
    static const intfloat i(-1);
    if (is_plain_decimal(s)) {
        char* stop;
        double v = strtod(s, &stop);
        return stop == s ? i.f : static_cast<float>(v);
    }
    double v;
    if (sscanf(s, "%lf", &v) == 1) {
        return static_cast<float>(v);
    }
    return i.f;
}

}  // namespace

float get_cont(const char* s) {
    double quick;
    if (short_decimal_value(s, quick)) {
        return static_cast<float>(quick);
    }
    return library_cont(s);
}

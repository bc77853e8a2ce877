#include "readtokens.h"

#include <cstring>

char global_separator_char = '\t';
char global_quote_delim = 0;
const char* global_unknown_tag = nullptr;
int global_thread_count = 1;
long global_chunk_size = 2L << 20;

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

// The characters that end an unquoted field under the separator setting
// `sep`, end of stream included, as a lookup table.
struct Stops {
    bool table[256];
};

const Stops& field_stops(char sep) {
    static Stops stops;
    static int built_for = -1;
    if (built_for != static_cast<unsigned char>(sep)) {
        for (bool& stop : stops.table) {
            stop = false;
        }
        const char chars[] = {'\0', '\n', '\r', sep ? sep : ' ', ',', ';', '\t'};
        for (int k = 0; k < (sep ? 4 : 7); k++) {
            stops.table[static_cast<unsigned char>(chars[k])] = true;
        }
        built_for = static_cast<unsigned char>(sep);
    }
    return stops;
}

// Copies an unquoted run from the look-ahead `c` on up to the first stop
// character, which it returns; `p`, `start` and `end` follow the buffer as it
// grows. The stream is read a character at a time through the standard
// buffered calls, so nothing past the record's end is ever taken from it.
inline char copy_unquoted_run(FILE* f, const Stops& stops, char c, char*& p, char*& start,
                              char*& end) {
    while (!stops.table[static_cast<unsigned char>(c)]) {
        *p++ = c;
        if (p == end) {
            growbuf(p, start);
            end = buf + buflen;
        }
        c = nextchar(f);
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

void set_readtoken_threads(int n) {
    global_thread_count = n < 1 ? 1 : n > 1024 ? 1024 : n;
}
int get_readtoken_threads() {
    return global_thread_count;
}
void set_readtoken_chunk_size(long bytes) {
    global_chunk_size = bytes < 1 ? 1 : bytes;
}
long get_readtoken_chunk_size() {
    return global_chunk_size;
}

// Writes a mixed comma-separated data file of about a given size, the same
// bytes for the same size and seed on every machine:
//
//   gen BYTES SEED [FILE]
//
// BYTES takes a suffix K, M or G (powers of 1000). The file is a header line
// and records of twelve columns: a unique integer id, a count from 0 to 20, a
// 0/1 flag, a probability, reals with negatives, prices, a category of 40
// values, mostly unique free text (some of it between double quotes), a date,
// a time, a date with a time and a 10-digit count of seconds. About 2 % of the
// fields after the id are empty. Writing stops behind the record that reaches
// BYTES.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A value in 0 … n-1.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
};

const char* const kCategories[40] = {
    "amber", "azure", "beige",   "black",  "blue",  "bronze", "brown", "coral",  "cream", "crimson",
    "cyan",  "ebony", "gold",    "gray",   "green", "indigo", "ivory", "jade",   "khaki", "lemon",
    "lilac", "lime",  "magenta", "maroon", "mint",  "navy",   "olive", "orange", "peach", "pearl",
    "pink",  "plum",  "purple",  "red",    "rose",  "ruby",   "sand",  "silver", "teal",  "violet"};

const char* const kWords[32] = {
    "river",  "stone",   "quiet",  "north",  "lamp",   "window",  "garden",  "market",
    "paper",  "cloud",   "harbor", "winter", "bridge", "candle",  "forest",  "letter",
    "mirror", "orchard", "pillow", "rocket", "saddle", "thunder", "valley",  "wagon",
    "yellow", "anchor",  "basket", "copper", "dragon", "feather", "glacier", "meadow"};

class Writer {
  public:
    explicit Writer(FILE* f) : out(f) {}
    ~Writer() { flush(); }
    void put(char c) {
        if (used == sizeof buf) {
            flush();
        }
        buf[used++] = c;
    }
    void put(const char* s) {
        while (*s) {
            put(*s++);
        }
    }
    void number(uint64_t v) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) {
            put(digits[--n]);
        }
    }
    // v with at least `width` digits, zeros in front.
    void padded(uint64_t v, int width) {
        uint64_t limit = 1;
        for (int k = 1; k < width; k++) {
            limit *= 10;
        }
        for (; limit > 1 && v < limit; limit /= 10) {
            put('0');
        }
        number(v);
    }
    long long written() const { return total + static_cast<long long>(used); }
    void flush() {
        fwrite(buf, 1, used, out);
        total += static_cast<long long>(used);
        used = 0;
    }

  private:
    FILE* out;
    char buf[1 << 16];
    size_t used = 0;
    long long total = 0;
};

long long parse_size(const char* text) {
    char* end = nullptr;
    double v = strtod(text, &end);
    switch (*end) {
        case 'K':
        case 'k':
            v *= 1e3;
            break;
        case 'M':
        case 'm':
            v *= 1e6;
            break;
        case 'G':
        case 'g':
            v *= 1e9;
            break;
        default:
            break;
    }
    return static_cast<long long>(v);
}

void date(Writer& w, Random& r) {
    w.number(1975 + r.below(60));
    w.put('-');
    w.padded(1 + r.below(12), 2);
    w.put('-');
    w.padded(1 + r.below(28), 2);
}

void clock(Writer& w, Random& r) {
    w.padded(r.below(24), 2);
    w.put(':');
    w.padded(r.below(60), 2);
    w.put(':');
    w.padded(r.below(60), 2);
}

void decimal(Writer& w, uint64_t whole, uint64_t fraction, int places) {
    w.number(whole);
    w.put('.');
    w.padded(fraction, places);
}

void free_text(Writer& w, Random& r) {
    bool quoted = r.below(10) == 0;
    if (quoted) {
        w.put('"');
    }
    int words = 2 + static_cast<int>(r.below(3));
    for (int k = 0; k < words; k++) {
        if (k > 0) {
            w.put(' ');
        }
        w.put(kWords[r.below(32)]);
        if (k == 0) {
            w.put(' ');
            w.number(r.below(1000000));
        }
    }
    if (quoted) {
        w.put('"');
    }
}

void field(Writer& w, Random& r, int column) {
    switch (column) {
        case 1:
            w.number(r.below(21));
            break;
        case 2:
            w.number(r.below(2));
            break;
        case 3:
            decimal(w, 0, r.below(10000), 4);
            break;
        case 4:
            if (r.below(2)) {
                w.put('-');
            }
            decimal(w, r.below(1000), r.below(1000), 3);
            break;
        case 5:
            decimal(w, 1 + r.below(999), r.below(100), 2);
            break;
        case 6:
            w.put(kCategories[r.below(40)]);
            break;
        case 7:
            free_text(w, r);
            break;
        case 8:
            date(w, r);
            break;
        case 9:
            clock(w, r);
            break;
        case 10:
            date(w, r);
            w.put(' ');
            clock(w, r);
            break;
        case 11:
            w.number(1000000000 + r.below(900000000));
            break;
    }
}

void record(Writer& w, Random& r, uint64_t id) {
    w.number(id);
    for (int column = 1; column < 12; column++) {
        w.put(',');
        // The second line sets up the columns: it has every field.
        if (id == 1 || r.below(50) != 0) {
            field(w, r, column);
        }
    }
    w.put('\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fputs("usage: gen BYTES SEED [FILE]\n", stderr);
        return 2;
    }
    long long bytes = parse_size(argv[1]);
    Random r{strtoull(argv[2], nullptr, 10)};
    FILE* f = argc == 4 ? fopen(argv[3], "w") : stdout;
    if (!f) {
        perror(argv[3]);
        return 1;
    }
    {
        Writer w(f);
        w.put("id,count,flag,probability,real,price,category,text,date,time,datetime,epoch\n");
        for (uint64_t id = 1; w.written() < bytes; id++) {
            record(w, r, id);
        }
    }
    if (f != stdout && fclose(f) != 0) {
        perror(argv[3]);
        return 1;
    }
    return 0;
}

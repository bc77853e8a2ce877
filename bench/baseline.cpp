// The floor a byte-by-byte reader can reach: reads a file with getc_unlocked
// and counts separators and newlines.
//
//   baseline FILE [SEPARATOR]
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fputs("usage: baseline FILE [SEPARATOR]\n", stderr);
        return 2;
    }
    const int separator = argc == 3 ? static_cast<unsigned char>(argv[2][0]) : ',';
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    long long separators = 0;
    long long lines = 0;
    for (int c; (c = getc_unlocked(f)) != EOF;) {
        separators += c == separator;
        lines += c == '\n';
    }
    fclose(f);
    printf("%lld separators, %lld lines\n", separators, lines);
    return 0;
}

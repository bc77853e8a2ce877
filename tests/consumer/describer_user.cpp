// Uses the library only through the consumer's own shared object, which has
// the static library linked into it.
#include <cstdio>

#include "describe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: describer_user <datafile>\n");
        return 2;
    }
    return describe(argv[1]);
}

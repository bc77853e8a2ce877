// Writes texts that share one 32-bit FNV-1a hash, and as many random texts of
// the same length, for timing the program on them:
//
//   collisions LEVELS DIR
//
// gives 2^LEVELS texts of each family, in a shuffled order, as
//   DIR/colliding.txt, DIR/random.txt    a data file of one column, a text a line
//   DIR/colliding.form, DIR/random.form  a format file of one "symbol:" line
//                                         listing them
//   DIR/colliding-one.txt, DIR/random-one.txt  a data file of one of them
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../tests/util/fnv_collisions.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

bool write_family(const std::string& dir, const std::string& name, std::vector<std::string> texts) {
    std::shuffle(texts.begin(), texts.end(), std::mt19937(7));
    std::string column;
    std::string line = "symbol:";
    for (const std::string& text : texts) {
        column += text + "\n";
        line += "\t" + text;
    }
    line += "\n";
    return write_file(dir + "/" + name + ".txt", column) &&
           write_file(dir + "/" + name + ".form", line) &&
           write_file(dir + "/" + name + "-one.txt", texts[0] + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1 || std::atoi(argv[1]) > 24) {
        std::fprintf(stderr, "usage: collisions LEVELS DIR (LEVELS from 1 to 24)\n");
        return 2;
    }
    std::vector<std::string> colliding = fnv_colliding_texts(std::atoi(argv[1]));
    std::vector<std::string> random = random_texts(colliding.size(), colliding[0].size());
    return write_family(argv[2], "colliding", colliding) && write_family(argv[2], "random", random)
               ? 0
               : 1;
}

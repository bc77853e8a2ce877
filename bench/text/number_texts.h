#ifndef COLSIFT_BENCH_NUMBER_TEXTS_H
#define COLSIFT_BENCH_NUMBER_TEXTS_H

// Texts shaped like a data file's number columns, for the benchmarks of the
// classifiers and of the kinds that read numbers.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace benchtext {

enum NumberShape { ID, COUNT, FLAG, PROB, MEASURE, PRICE, EPOCH, LONG, SHAPES };

inline const char* shape_name(int shape) {
    const char* names[] = {"id", "count", "flag", "prob", "measure", "price", "epoch", "long"};
    return names[shape];
}

// 4096 texts of one shape: ids counting up, counts 0 to 20, 0/1 flags,
// probabilities with 4 places, signed reals with 3, prices with 2, epoch
// seconds, and seventeen significant digits as a double's shortest text has.
inline const std::vector<std::string>& column_texts(int shape) {
    static std::vector<std::string> columns[SHAPES];
    std::vector<std::string>& texts = columns[shape];
    if (!texts.empty()) {
        return texts;
    }
    std::mt19937 gen(7 + shape);
    char text[64];
    for (unsigned k = 0; k < 4096; k++) {
        unsigned r = static_cast<unsigned>(gen());
        switch (shape) {
            case ID:
                snprintf(text, sizeof text, "%u", 100001 + k * 1117);
                break;
            case COUNT:
                snprintf(text, sizeof text, "%u", r % 21);
                break;
            case FLAG:
                snprintf(text, sizeof text, "%u", r % 2);
                break;
            case PROB:
                snprintf(text, sizeof text, "%.4f", (r % 10001) / 10000.0);
                break;
            case MEASURE:
                snprintf(text, sizeof text, "%.3f", (static_cast<int>(r % 256001) - 128000) / 1000.0);
                break;
            case PRICE:
                snprintf(text, sizeof text, "%.2f", (r % 900000) / 100.0);
                break;
            case EPOCH:
                snprintf(text, sizeof text, "%u", 1262304000u + r % 473385600u);
                break;
            default:
                snprintf(text, sizeof text, "%.17g", r / 3e9);
        }
        texts.emplace_back(text);
    }
    return texts;
}

}  // namespace benchtext

#endif

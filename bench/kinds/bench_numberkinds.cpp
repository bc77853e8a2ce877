// The kinds that read numbers, fed records in a data file's column order: each
// value goes through the virtual add, as inference calls it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../text/number_texts.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"

namespace {

void BM_NumberColumnsAdd(benchmark::State& state) {
    using namespace benchtext;
    // ID, PROB, MEASURE, PRICE and EPOCH all fall through to FormatSpecCont below, so five of the
    // seven columns are of that kind.
    const int shapes[] = {ID, COUNT, FLAG, PROB, MEASURE, PRICE, EPOCH};
    std::vector<std::unique_ptr<FormatSpec>> columns;
    std::vector<const std::vector<std::string>*> texts;
    for (int shape : shapes) {
        FormatSpec* column = shape == COUNT  ? static_cast<FormatSpec*>(new FormatSpecDiscr(nullptr))
                             : shape == FLAG ? static_cast<FormatSpec*>(new FormatSpecBinary(nullptr))
                                             : static_cast<FormatSpec*>(new FormatSpecCont(nullptr));
        columns.emplace_back(column);
        // Keeping a pointer is enough, as column_texts returns a reference to a static vector that
        // is not changed once filled.
        texts.push_back(&column_texts(shape));
    }
    // Every shape has 4096 texts, so the first column's count serves for all, and one pass makes
    // 4096 * 7 = 28672 adds.
    const size_t records = texts[0]->size();
    // The columns outlive each pass, so later passes add values they have already been given.
    for (auto _ : state) {
        for (size_t r = 0; r < records; r++) {
            for (size_t c = 0; c < columns.size(); c++) {
                columns[c]->add((*texts[c])[r].c_str());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records * columns.size()));
}

BENCHMARK(BM_NumberColumnsAdd);

}  // namespace

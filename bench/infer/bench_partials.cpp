// The partials of the number kinds fed records in a data file's column order,
// each value with its length as the block reader gives it: the per-value work
// of the one-thread whole-file inference. BM_NumberColumnsAdd (bench/kinds)
// times the columns' own add on the same texts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../text/number_texts.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "partial.h"

namespace {

void BM_NumberPartialsAdd(benchmark::State& state) {
    using namespace benchtext;
    const int shapes[] = {ID, COUNT, FLAG, PROB, MEASURE, PRICE, EPOCH};
    std::vector<std::unique_ptr<FormatSpec>> columns;
    std::vector<std::unique_ptr<ColumnPartial>> parts;
    std::vector<const std::vector<std::string>*> texts;
    for (int shape : shapes) {
        FormatSpec* column = shape == COUNT ? static_cast<FormatSpec*>(new FormatSpecDiscr(nullptr))
                             : shape == FLAG
                                 ? static_cast<FormatSpec*>(new FormatSpecBinary(nullptr))
                                 : static_cast<FormatSpec*>(new FormatSpecCont(nullptr));
        columns.emplace_back(column);
        parts.push_back(partial_maker(column)->make());
        texts.push_back(&column_texts(shape));
    }
    const size_t records = texts[0]->size();
    for (auto _ : state) {
        for (size_t r = 0; r < records; r++) {
            for (size_t c = 0; c < parts.size(); c++) {
                const std::string& text = (*texts[c])[r];
                parts[c]->add(text.c_str(), text.size());
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records * parts.size()));
}

BENCHMARK(BM_NumberPartialsAdd);

}  // namespace

// The number classifiers over texts shaped like a data file's number columns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../text/number_texts.h"
#include "classify.h"
#include "readtokens.h"

namespace {

// Runs `read` over the texts of the shape that the argument names.
template <class Read>
void run_shape(benchmark::State& state, Read read) {
    int shape = static_cast<int>(state.range(0));
    const std::vector<std::string>& texts = benchtext::column_texts(shape);
    for (auto _ : state) {
        float sum = 0;
        for (const std::string& text : texts) {
            sum += read(text.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    state.SetLabel(benchtext::shape_name(shape));
}

// The test and the conversion as two scans, as the kinds once called them.
void BM_IsContThenGetCont(benchmark::State& state) {
    run_shape(state, [](const char* s) { return is_cont(s) ? get_cont(s) : 0.0f; });
}

void BM_ReadCont(benchmark::State& state) {
    run_shape(state, [](const char* s) {
        float value = 0;
        return read_cont(s, value) ? value : 0.0f;
    });
}

void BM_GetInt32(benchmark::State& state) {
    run_shape(state, [](const char* s) {
        int value = 0;
        return static_cast<float>(get_int32(s, value) + value);
    });
}

BENCHMARK(BM_IsContThenGetCont)->DenseRange(0, benchtext::SHAPES - 1);
BENCHMARK(BM_ReadCont)->DenseRange(0, benchtext::SHAPES - 1);
BENCHMARK(BM_GetInt32)->Arg(benchtext::ID)->Arg(benchtext::COUNT)->Arg(benchtext::EPOCH);

}  // namespace

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formatsymbol.h"
#include "symbolline.h"
#include "table.h"

namespace {

// n distinct texts in scrambled order: multiplying by an odd constant is a
// bijection on 32 bits, so no text repeats and sorted insertion lands all over.
std::vector<std::string> distinct_texts(int n) {
    std::vector<std::string> texts;
    texts.reserve(n);
    char buf[16];
    for (unsigned k = 0; k < static_cast<unsigned>(n); k++) {
        snprintf(buf, sizeof buf, "s%08x", k * 2654435761u);
        texts.push_back(buf);
    }
    return texts;
}

void gather(FormatSpecSymbol& spec, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
        spec.add(t.c_str());
    }
}

void BM_SymbolAddDistinctThenSave(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> texts = distinct_texts(n);
    for (auto _ : state) {
        FormatSpecSymbol spec(nullptr);
        gather(spec, texts);
        FILE* f = tmpfile();
        spec.save(f);
        fclose(f);
        benchmark::DoNotOptimize(spec.num);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SymbolAddDistinctThenSave)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_SymbolSave(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FormatSpecSymbol spec(nullptr);
    gather(spec, distinct_texts(n));
    for (auto _ : state) {
        FILE* f = tmpfile();
        spec.save(f);
        fclose(f);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SymbolSave)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The fields of a settled line of a million symbols, on one thread and on
// several, into a file.
void BM_SymbolLineThreads(benchmark::State& state) {
    FormatSpecSymbol spec(nullptr);
    gather(spec, distinct_texts(1000000));
    spec.table->settle();
    SymbolLineSettings settings;
    settings.threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        FILE* f = tmpfile();
        write_symbol_fields(f, *spec.table, settings);
        fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SymbolLineThreads)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cells spread over the whole column, so each lookup is a fresh position.
void BM_SymbolRepresent(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FormatSpecSymbol spec(nullptr);
    gather(spec, distinct_texts(n));
    unsigned k = 0;
    for (auto _ : state) {
        k = k * 1103515245u + 12345u;
        benchmark::DoNotOptimize(spec.represent(intfloat(static_cast<int>(k % n))));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SymbolRepresent)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oLogN);

}  // namespace

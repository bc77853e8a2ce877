// The sort of a large symbol set by text, on one thread and on several.
// Most texts share their start, as free-text columns do, so a spread by the
// first bytes alone leaves one thread with most of the work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "table_store.h"

namespace {

const std::vector<std::string>& sentence_texts() {
    static const std::vector<std::string> texts = [] {
        static const char* const words[] = {"the", "purple", "wagon", "shines", "quickly", "by",
                                            "straight", "dog", "river", "fancy", "broad", "basket"};
        std::mt19937 rng(3);
        std::vector<std::string> t;
        for (int k = 0; k < 2000000; k++) {
            std::string text = rng() % 3 ? "the" : words[rng() % 12];
            for (int w = 0; w < 6; w++) {
                text += ' ';
                text += words[rng() % 12];
            }
            t.push_back(text + ' ' + std::to_string(k));
        }
        return t;
    }();
    return texts;
}

void BM_SortByText(benchmark::State& state) {
    const std::vector<std::string>& texts = sentence_texts();
    std::vector<const char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
    }
    std::vector<unsigned> entries(texts.size());
    for (auto _ : state) {
        for (unsigned e = 0; e < entries.size(); e++) {
            entries[e] = e;
        }
        sort_by_text(entries.data(), entries.data() + entries.size(), pointers.data(),
                     static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_SortByText)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The classifiers over field texts with the settings asked for on the command
// line off and on: trimming, and added missing-value texts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "readtokens.h"

namespace {

// Texts as a file's fields give them: numbers, words, dates, missing values,
// a few with blanks around them.
const std::vector<std::string>& sample_texts() {
    static std::vector<std::string> texts;
    if (texts.empty()) {
        std::mt19937 gen(3);
        const char* words[] = {"alpha", "NA", "2021-03-04", "?", "-", "bravo", "NaN", "x y"};
        for (int k = 0; k < 4096; k++) {
            std::string text;
            switch (gen() % 4) {
                case 0:
                    text = std::to_string(gen() % 100000);
                    break;
                case 1:
                    text = std::to_string((gen() % 100000) / 7.0);
                    break;
                default:
                    text = words[gen() % 8];
            }
            if (gen() % 16 == 0) {
                text = " " + text + " ";
            }
            texts.push_back(text);
        }
    }
    return texts;
}

// Argument 0: no settings; 1: trimming; 2: two added missing texts; 3: both.
void apply(int settings) {
    set_readtoken_trim(settings & 1);
    clear_readtoken_unknown_tags();
    if (settings & 2) {
        add_readtoken_unknown_tag("NA");
        add_readtoken_unknown_tag("NaN");
    }
}

void BM_ClassifyTexts(benchmark::State& state) {
    apply(static_cast<int>(state.range(0)));
    const std::vector<std::string>& texts = sample_texts();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : texts) {
            const char* s = text.c_str();
            found += is_unknown(s) + is_posint(s) + is_cont(s);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    apply(0);
}

BENCHMARK(BM_ClassifyTexts)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

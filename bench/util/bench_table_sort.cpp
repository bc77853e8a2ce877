// The sort of a large symbol set by text, on one thread and on several.
// Most texts share their start, as free-text columns do, so a spread by the
// first bytes alone leaves one thread with most of the work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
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

// The texts copied back to back in a random order, as a table holds them in
// order of first appearance, so that the sorted order visits them at random.
struct HeldTexts {
    TextArena arena;
    std::vector<const char*> pointers;
};

const HeldTexts& held_texts() {
    static HeldTexts held;
    if (held.pointers.empty()) {
        std::vector<const std::string*> order;
        for (const std::string& text : sentence_texts()) {
            order.push_back(&text);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(9));
        for (const std::string* text : order) {
            held.pointers.push_back(held.arena.copy(text->data(), text->size()));
        }
    }
    return held;
}

// The sort of texts that lie back to back in order of entry, as a table's
// waiting entries count up: their lengths come from where the next text
// begins.
void BM_SortHeldTexts(benchmark::State& state) {
    const std::vector<const char*>& texts = held_texts().pointers;
    std::vector<unsigned> entries(texts.size());
    for (auto _ : state) {
        std::iota(entries.begin(), entries.end(), 0u);
        sort_by_text(entries.data(), entries.data() + entries.size(), texts.data(),
                     static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_SortHeldTexts)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread's sort followed by what a symbol line does with each text: its
// length, then a copy into a buffer. Arg 0 walks the sorted order after the
// sort; arg 1 copies the texts as the sort gives them.
void BM_SortThenCopyTexts(benchmark::State& state) {
    const std::vector<const char*>& texts = held_texts().pointers;
    std::vector<unsigned> entries(texts.size());
    const size_t room = size_t{2} << 20;
    std::unique_ptr<char[]> buffer(new char[room]);
    size_t used = 0;
    auto copy = [&](const char* text, size_t length) {
        used = used + length + 1 > room ? 0 : used;
        buffer[used] = '\t';
        std::memcpy(&buffer[used + 1], text, length);
        used += length + 1;
    };
    for (auto _ : state) {
        std::iota(entries.begin(), entries.end(), 0u);
        if (state.range(0) == 0) {
            sort_by_text(entries.data(), entries.data() + entries.size(), texts.data(), 1);
            for (size_t k = 0; k < entries.size(); k++) {
                if (k + 16 < entries.size()) {
                    __builtin_prefetch(texts[entries[k + 16]]);
                }
                copy(texts[entries[k]], std::strlen(texts[entries[k]]));
            }
        } else {
            sort_by_text(
                entries.data(), entries.data() + entries.size(), texts.data(), 1,
                [&](const unsigned*, const char* const* given, const size_t* lengths, size_t n) {
                    for (size_t k = 0; k < n; k++) {
                        copy(given[k], lengths[k]);
                    }
                });
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_SortThenCopyTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The one-thread fold of two symbol columns, as a whole-file inference makes
// it: pieces of records whose texts go through the columns' partials to the
// fold, and the column's table taking the set at the end. One column has 40
// values, the other mostly distinct texts (about half of them new).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formatsymbol.h"
#include "partial.h"
#include "symbolfold.h"
#include "table.h"

namespace {

const char* const cities[40] = {
    "London", "Paris",  "Athens", "Copenhagen", "Lisbon",  "Madrid",  "Rome",   "Berlin",
    "Vienna", "Prague", "Oslo",   "Helsinki",   "Dublin",  "Warsaw",  "Riga",   "Vilnius",
    "Sofia",  "Zagreb", "Bern",   "Brussels",   "Tallinn", "Skopje",  "Tirana", "Valletta",
    "Nicosia", "Minsk", "Kyiv",   "Budapest",   "Bucharest", "Belgrade", "Sarajevo", "Podgorica",
    "Ljubljana", "Bratislava", "Reykjavik", "Luxembourg", "Monaco", "Andorra", "Vaduz",
    "San Marino"};
const char* const words[16] = {"Aaron", "Megan", "Kelly", "Dixon", "Powell", "the purple",
                               "wagon", "shines", "quickly", "by the", "ticket", "Lane",
                               "\"Adam\"", "Michael", "Q.", "river"};

// splitmix64: the same texts on every machine.
uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

char* put(char* out, const char* word) {
    size_t n = strlen(word);
    memcpy(out, word, n);
    return out + n;
}

// A text of four words and a number, from the text's number.
size_t name_text(uint64_t n, char* out) {
    uint64_t h = mix(n);
    char* w = out;
    for (int k = 0; k < 4; k++) {
        w = put(w, words[(h >> (4 * k)) & 15]);
        *w++ = ' ';
    }
    for (uint64_t v = n % 100000 + 100000; v > 1; v /= 10) {
        *w++ = static_cast<char>('0' + v % 10);
    }
    *w = '\0';
    return static_cast<size_t>(w - out);
}

void BM_SymbolFoldOneThread(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    const size_t piece = 18000;
    for (auto _ : state) {
        FormatSpecSymbol category("category");
        FormatSpecSymbol name("name");
        std::unique_ptr<PartialMaker> makers[2] = {partial_maker(&category),
                                                   partial_maker(&name)};
        SymbolFold folds[2] = {SymbolFold(&category, 1), SymbolFold(&name, 1)};
        uint64_t random = 1;
        char text[128];
        for (size_t r = 0; r < records;) {
            std::unique_ptr<ColumnPartial> parts[2];
            for (int c = 0; c < columns; c++) {
                parts[c] = makers[c]->make();
                folds[c].fold_as_read(*parts[c]);
            }
            for (size_t end = std::min(records, r + piece); r < end; r++) {
                random = mix(random);
                const char* city = cities[random % 40];
                size_t length = strlen(city);
                memcpy(text, city, length + 1);
                parts[0]->add(text, length);
                if (columns == 2) {
                    length = name_text((random >> 8) % (records * 2 / 3), text);
                    parts[1]->add(text, length);
                }
            }
            for (int c = 0; c < columns; c++) {
                folds[c].take(std::move(parts[c]));
            }
        }
        for (auto& fold : folds) {
            fold.finish();
        }
        benchmark::DoNotOptimize(name.table->length());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(columns * records));
}

// Both columns, and the column of 40 values alone.
BENCHMARK(BM_SymbolFoldOneThread)
    ->Args({9000000, 2})
    ->Args({9000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

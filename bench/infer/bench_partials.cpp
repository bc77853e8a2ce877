// The partials of the number kinds fed records in a data file's column order,
// each value with its length as the block reader gives it: the per-value work
// of the one-thread whole-file inference. BM_NumberColumnsAdd (bench/kinds)
// times the columns' own add on the same texts.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../text/number_texts.h"
#include "blockreader.h"
#include "formatbinary.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "partial.h"

namespace {

const int number_shapes[] = {benchtext::ID,      benchtext::COUNT, benchtext::FLAG,
                             benchtext::PROB,    benchtext::MEASURE, benchtext::PRICE,
                             benchtext::EPOCH};

FormatSpec* number_column(int shape) {
    if (shape == benchtext::COUNT) {
        return new FormatSpecDiscr(nullptr);
    }
    if (shape == benchtext::FLAG) {
        return new FormatSpecBinary(nullptr);
    }
    return new FormatSpecCont(nullptr);
}

void BM_NumberPartialsAdd(benchmark::State& state) {
    std::vector<std::unique_ptr<FormatSpec>> columns;
    std::vector<std::unique_ptr<ColumnPartial>> parts;
    std::vector<const std::vector<std::string>*> texts;
    for (int shape : number_shapes) {
        FormatSpec* column = number_column(shape);
        columns.emplace_back(column);
        parts.push_back(partial_maker(column)->make());
        texts.push_back(&benchtext::column_texts(shape));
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

// The same texts as the records of a comma-separated file, read by the block
// reader and handed over by add_fields to fresh partials, as the one-thread
// inference does for each piece: the reader's parse is in the time too;
// range(0) 0 times the parse alone.
void BM_NumberFieldsAdd(benchmark::State& state) {
    const size_t width = sizeof number_shapes / sizeof number_shapes[0];
    std::vector<std::unique_ptr<FormatSpec>> columns;
    std::vector<std::unique_ptr<PartialMaker>> makers;
    for (int shape : number_shapes) {
        columns.emplace_back(number_column(shape));
        makers.push_back(partial_maker(columns.back().get()));
    }
    FILE* file = tmpfile();
    if (!file) {
        state.SkipWithError("no temporary file");
        return;
    }
    const size_t records = benchtext::column_texts(number_shapes[0]).size();
    for (size_t r = 0; r < records; r++) {
        for (size_t c = 0; c < width; c++) {
            fputs(benchtext::column_texts(number_shapes[c])[r].c_str(), file);
            fputc(c + 1 < width ? ',' : '\n', file);
        }
    }
    fflush(file);
    ReaderSettings settings;
    settings.separator = ',';
    settings.quote = '"';
    BlockReader reader(settings);
    const bool add = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ColumnPartial>> parts;
        for (const auto& maker : makers) {
            parts.push_back(maker->make());
        }
        reader.open_file(fileno(file), 0);
        while (reader.next()) {
            if (add) {
                add_fields(parts.data(), reader.size(), reader);
            }
        }
        benchmark::ClobberMemory();
    }
    fclose(file);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records * width));
}

BENCHMARK(BM_NumberFieldsAdd)->Arg(1)->Arg(0);

}  // namespace

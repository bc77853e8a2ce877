// Cost of date/time recognition and of converting values to cells and back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dtcalendar.h"
#include "dtsettled.h"
#include "formattime.h"
#include "partial.h"

namespace {

// One text per way through the recognition: early and late forms of each
// group, both orders, a number form and a text that is no date at all.
const char* const kTexts[] = {"10:30",      "10:30 PM",         "2021-03-04",
                              "12/31/2021", "2021-03-04 10:30", "10:30:15.250 Mar 04 2021",
                              "1600000000", "hello world"};

void BM_CheckDatetime(benchmark::State& state) {
    const char* text = kTexts[state.range(0)];
    state.SetLabel(text);
    for (auto _ : state) {
        int bits = 0;
        const char* form = nullptr;
        benchmark::DoNotOptimize(check_datetime(text, 27, bits, form));
        delete[] form;
    }
}
BENCHMARK(BM_CheckDatetime)->DenseRange(0, sizeof kTexts / sizeof kTexts[0] - 1);

FormatSpecDatetime* column(int bits, const char* form) {
    auto* col = new FormatSpecDatetime(nullptr);
    col->dtformbits = bits;
    if (form) {
        char* copy = new char[strlen(form) + 1];
        strcpy(copy, form);
        col->dtformspec = copy;
    }
    col->unset = 0;
    return col;
}

void BM_InterpretDate(benchmark::State& state) {
    FormatSpecDatetime* col = column(2, "%Y-%m-%d");
    for (auto _ : state) {
        benchmark::DoNotOptimize(col->interpret("2021-03-04").i);
    }
    delete col;
}
BENCHMARK(BM_InterpretDate);

// A settled date-and-time column over changing texts, as a data file gives them.
void BM_InterpretDatetime(benchmark::State& state) {
    FormatSpecDatetime* col = column(3, "%Y-%m-%d %H:%M:%S");
    const char* const texts[] = {"2031-11-04 21:13:35", "1977-07-01 18:21:33",
                                 "1990-07-07 02:59:32", "2026-02-09 13:43:07"};
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(col->interpret(texts[k++ % 4]).i);
    }
    delete col;
}
BENCHMARK(BM_InterpretDatetime);

void BM_InterpretSeconds(benchmark::State& state) {
    FormatSpecDatetime* col = column(16, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(col->interpret("1600000000501").i);
    }
    delete col;
}
BENCHMARK(BM_InterpretSeconds);

void BM_RepresentDatetime(benchmark::State& state) {
    FormatSpecDatetime* col = column(3, "%Y-%m-%d %H:%M:%S");
    int cell = 2145916799;
    for (auto _ : state) {
        benchmark::DoNotOptimize(col->represent(intfloat(cell)));
    }
    delete col;
}
BENCHMARK(BM_RepresentDatetime);

// Texts for three settled columns (date, time, date and time) in turn, as
// the records of a data file give them, one value in fifty missing.
std::vector<std::string> interleaved_texts() {
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int k = 0; k < 3 * 4096; k++) {
        char text[40] = "";
        int y = 2000 + rng() % 25, m = 1 + rng() % 12, d = 1 + rng() % 28;
        int h = rng() % 24, mi = rng() % 60, s = rng() % 60;
        if (rng() % 50 != 0) {
            if (k % 3 == 0) {
                snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
            } else if (k % 3 == 1) {
                snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
            } else {
                snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, m, d, h, mi);
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// The three columns, each with a first value.
std::vector<std::unique_ptr<FormatSpecDatetime>> interleaved_columns() {
    std::vector<std::unique_ptr<FormatSpecDatetime>> cols;
    cols.emplace_back(column(2, "%Y-%m-%d"));
    cols.emplace_back(column(1, "%H:%M:%S"));
    cols.emplace_back(column(3, "%Y-%m-%d %H:%M"));
    const char* const firsts[] = {"2010-01-01", "12:00:00", "2010-01-01 12:00"};
    for (size_t k = 0; k < cols.size(); k++) {
        cols[k]->add(firsts[k]);
    }
    return cols;
}

// The columns take turns on the same code, as they do in a whole-file pass.
void BM_AddInterleavedColumns(benchmark::State& state) {
    std::vector<std::unique_ptr<FormatSpecDatetime>> cols = interleaved_columns();
    std::vector<std::string> texts = interleaved_texts();
    size_t k = 0;
    for (auto _ : state) {
        cols[k % 3]->add(texts[k].c_str());
        k = k + 1 == texts.size() ? 0 : k + 1;
    }
    benchmark::DoNotOptimize(cols[0]->last.i);
}
BENCHMARK(BM_AddInterleavedColumns);

// The same through the columns' partials, with the lengths that the record
// reader gives, as the whole-file pass adds them.
void BM_AddInterleavedPartials(benchmark::State& state) {
    std::vector<std::unique_ptr<FormatSpecDatetime>> cols = interleaved_columns();
    std::vector<std::unique_ptr<ColumnPartial>> parts;
    for (auto& col : cols) {
        parts.push_back(partial_maker(col.get())->make());
    }
    std::vector<std::string> texts = interleaved_texts();
    size_t k = 0;
    for (auto _ : state) {
        parts[k % 3]->add(texts[k].c_str(), texts[k].size());
        k = k + 1 == texts.size() ? 0 : k + 1;
    }
    parts[0]->merge(cols[0].get());
    benchmark::DoNotOptimize(cols[0]->last.i);
}
BENCHMARK(BM_AddInterleavedPartials);

// The same texts through the forms' readers alone, told their lengths.
void BM_ReadInterleavedSized(benchmark::State& state) {
    const SettledForm forms[] = {SettledForm(DATETIME_DATE, "%Y-%m-%d"),
                                 SettledForm(DATETIME_TIME, "%H:%M:%S"),
                                 SettledForm(DATETIME_CLOCK_FORMS, "%Y-%m-%d %H:%M")};
    std::vector<std::string> texts = interleaved_texts();
    size_t k = 0;
    int sum = 0;
    for (auto _ : state) {
        sum += forms[k % 3].laid_out_cell(texts[k].c_str(), texts[k].size());
        k = k + 1 == texts.size() ? 0 : k + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadInterleavedSized);

// A settled form's cells through the general parse and through the form's
// reader, for a form the direct parse reads and one only strptime reads.
const char* const kCellForms[] = {"%Y-%m-%d %H:%M", "%m/%d/%y"};
const char* const kCellTexts[] = {"2000-05-30 14:31", "05/30/00"};

void BM_CellGeneralParse(benchmark::State& state) {
    const char* form = kCellForms[state.range(0)];
    const char* text = kCellTexts[state.range(0)];
    state.SetLabel(form);
    int bits = state.range(0) == 0 ? DATETIME_CLOCK_FORMS : DATETIME_DATE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(datetime_cell(text, bits, form));
    }
}
BENCHMARK(BM_CellGeneralParse)->DenseRange(0, 1);

void BM_CellSettledReader(benchmark::State& state) {
    const char* form = kCellForms[state.range(0)];
    const char* text = kCellTexts[state.range(0)];
    state.SetLabel(form);
    int bits = state.range(0) == 0 ? DATETIME_CLOCK_FORMS : DATETIME_DATE;
    SettledForm settled(bits, form);
    for (auto _ : state) {
        benchmark::DoNotOptimize(settled.cell(text, bits, form));
    }
}
BENCHMARK(BM_CellSettledReader)->DenseRange(0, 1);

}  // namespace

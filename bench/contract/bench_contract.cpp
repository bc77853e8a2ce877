#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "format.h"
#include "formatcheck.h"
#include "formatmerge.h"

namespace {

std::string temp_path() {
    std::string path = (std::filesystem::temp_directory_path() / "colsift_bench_XXXXXX").string();
    close(mkstemp(&path[0]));
    return path;
}

// A data file of `rows` records under a header: a continuous column, an
// integer column, a 0/1 column, a symbol column and a date, starting at `from`.
std::string make_data_file(int rows, int from) {
    std::string path = temp_path();
    FILE* f = fopen(path.c_str(), "w");
    fputs("height\tcount\tflag\tcity\twhen\n", f);
    for (int r = from; r < from + rows; r++) {
        fprintf(f, "%.2f\t%d\t%d\tc%d\t2020-%02d-%02d\n", 1.5 + (r % 100) * 0.01, r % 37, r % 2,
                r % 50, r % 12 + 1, r % 28 + 1);
    }
    fclose(f);
    return path;
}

// Checking a data file against its own format file next to inferring it: the
// same reader, one test per value instead of one absorption.
void BM_CheckAgainstFormat(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::string data = make_data_file(rows, 0);
    std::string form_path = temp_path();
    global_format_quiet = 1;
    Format inferred;
    inferred.construct(data.c_str());
    inferred.save(form_path.c_str());
    Format form;
    form.read(form_path.c_str());
    for (auto _ : state) {
        FormatCheckResult result;
        benchmark::DoNotOptimize(format_check(form, data.c_str(), result));
    }
    global_format_quiet = 0;
    state.SetItemsProcessed(state.iterations() * rows * 5);
    unlink(data.c_str());
    unlink(form_path.c_str());
}
BENCHMARK(BM_CheckAgainstFormat)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Merging format files whose symbol columns hold many symbols each.
void BM_MergeFormatFiles(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    std::string a = temp_path();
    std::string b = temp_path();
    for (const std::string* path : {&a, &b}) {
        FILE* f = fopen(path->c_str(), "w");
        fputs("cont:\t1\t2\nsymbol:", f);
        for (int k = 0; k < symbols; k++) {
            fprintf(f, "\ts%d", path == &a ? 2 * k : 2 * k + 1);
        }
        fputs("\n", f);
        fclose(f);
    }
    for (auto _ : state) {
        MergedFormat merged;
        std::string error;
        merged.merge(a.c_str(), error);
        benchmark::DoNotOptimize(merged.merge(b.c_str(), error));
    }
    state.SetItemsProcessed(state.iterations() * symbols * 2);
    unlink(a.c_str());
    unlink(b.c_str());
}
BENCHMARK(BM_MergeFormatFiles)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "format.h"

namespace {

// A data file of `rows` records under a header: a continuous column, an
// integer column that stays undecided, a 0/1 column, a symbol column and a date.
std::string make_data_file(int rows) {
    std::string path = (std::filesystem::temp_directory_path() / "colsift_bench_XXXXXX").string();
    int fd = mkstemp(&path[0]);
    FILE* f = fdopen(fd, "w");
    fputs("height\tcount\tflag\tcity\twhen\n", f);
    const char* cities[] = {"paris", "rome", "oslo", "lima", "bern"};
    for (int r = 0; r < rows; r++) {
        fprintf(f, "%.2f\t%d\t%d\t%s\t2020-%02d-%02d\n", 1.5 + (r % 100) * 0.01, r % 37, r % 2,
                cities[r % 5], r % 12 + 1, r % 28 + 1);
    }
    fclose(f);
    return path;
}

void BM_ConstructFromNothing(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::string path = make_data_file(rows);
    global_format_quiet = 1;
    for (auto _ : state) {
        Format form;
        benchmark::DoNotOptimize(form.construct(path.c_str()));
    }
    global_format_quiet = 0;
    state.SetItemsProcessed(state.iterations() * rows * 5);
    unlink(path.c_str());
}
BENCHMARK(BM_ConstructFromNothing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

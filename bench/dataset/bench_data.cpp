// Reading a large data file into the in-memory data set, and scanning the same
// file sequentially through the file-backed one. The file (100 MB unless
// COLSIFT_BENCH_DATA_MB says otherwise) is written to the temporary directory
// once and removed at exit. Run one benchmark at a time (--benchmark_filter)
// for a meaningful peak_rss_MB: it is the peak of the whole process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data.h"
#include "datafile.h"
#include "format.h"

namespace {

const char* const cities[] = {"paris", "rome", "oslo", "lima", "bern", "kyiv", "riga"};

// Writes a header and rows until the file holds `bytes`: a number, a count, a
// 0/1 flag, a city and a date.
std::string write_data_file(long long bytes, const char* tag) {
    std::string path =
        (std::filesystem::temp_directory_path() / (std::string("colsift_bench_") + tag + "_XXXXXX"))
            .string();
    int fd = mkstemp(&path[0]);
    FILE* f = fdopen(fd, "w");
    long long written = fprintf(f, "height\tcount\tflag\tcity\twhen\n");
    for (long long r = 0; written < bytes; r++) {
        written +=
            fprintf(f, "%.2f\t%lld\t%lld\t%s\t20%02lld-%02lld-%02lld\n", 1.5 + (r % 100) * 0.01,
                    r % 37, r % 2, cities[r % 7], 10 + r % 15, r % 12 + 1, r % 28 + 1);
    }
    fclose(f);
    return path;
}

struct BenchFile {
    std::string path;
    long long bytes = 0;
    std::unique_ptr<Format> form;
};

void remove_bench_file();

// The large file, and a format inferred from a small sample of the same shape.
BenchFile& bench_file() {
    static BenchFile file;
    if (file.path.empty()) {
        const char* mb = getenv("COLSIFT_BENCH_DATA_MB");
        file.path = write_data_file((mb ? atoll(mb) : 100) * 1000000LL, "data");
        struct stat st;
        stat(file.path.c_str(), &st);
        file.bytes = st.st_size;
        std::string sample = write_data_file(100000, "sample");
        file.form = std::make_unique<Format>();
        file.form->construct(sample.c_str());
        unlink(sample.c_str());
        atexit(remove_bench_file);
    }
    return file;
}

void remove_bench_file() {
    unlink(bench_file().path.c_str());
}

double peak_rss_mb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void report(benchmark::State& state, const BenchFile& file, int rows) {
    state.SetBytesProcessed(state.iterations() * file.bytes);
    state.counters["rows"] = rows;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_DataObjectRead(benchmark::State& state) {
    BenchFile& file = bench_file();
    int rows = 0;
    for (auto _ : state) {
        DataObject ds(file.form.get(), file.path.c_str());
        rows = ds.size();
        benchmark::DoNotOptimize(ds[rows - 1]);
    }
    report(state, file, rows);
}

void BM_DataFileObjectScan(benchmark::State& state) {
    BenchFile& file = bench_file();
    int rows = 0;
    for (auto _ : state) {
        DataFileObject ds(file.form.get(), file.path.c_str());
        int k = 0;
        while (intfloat* row = ds[k]) {
            benchmark::DoNotOptimize(row[0].i);
            k++;
        }
        rows = k;
    }
    report(state, file, rows);
}

BENCHMARK(BM_DataObjectRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataFileObjectScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

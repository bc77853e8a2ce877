// Token reader throughput on a generated file, and the number conversions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "blockreader.h"
#include "readtokens.h"

namespace {

// A delimited file of about `megabytes` MB: ten fields a line, numbers,
// words, dates and an occasional missing value; one per separator, made at
// first use and removed at exit.
const std::string& sample_file(char sep, int megabytes) {
    // The map is keyed by separator alone, so the size counts only on the first call for a
    // separator; a later call with another size gets the existing file back.
    static std::map<char, std::string> paths;
    std::string& path = paths[sep];
    if (!path.empty()) {
        return path;
    }
    // The process id keeps simultaneous runs apart and the character code keeps the separators
    // apart: tab gives a name ending in -9.txt, comma one ending in -44.txt.
    path = (std::filesystem::temp_directory_path() /
            ("colsift-bench-" + std::to_string(getpid()) + "-" +
             std::to_string(static_cast<unsigned char>(sep)) + ".txt"))
               .string();
    // The lookup above has already added this entry, so the size is 1 only for the first
    // separator. The handler is thus registered once, and as it walks the static map at exit, it
    // also removes files added later.
    if (paths.size() == 1) {
        atexit([] {
            for (const auto& entry : paths) {
                std::remove(entry.second.c_str());
            }
        });
    }
    FILE* f = fopen(path.c_str(), "w");
    // The fixed seed makes a given build write the same records in every run, so timings can be
    // compared.
    std::mt19937 gen(7);
    auto pick = [&gen](unsigned n) { return static_cast<unsigned>(gen() % n); };
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    // The shift turns megabytes into bytes: 100 becomes 104857600. The loop stops at the first
    // line that reaches this, so the file runs over by less than one line.
    const size_t target = static_cast<size_t>(megabytes) << 20;
    size_t written = 0;
    char line[512];
    while (written < target) {
        // snprintf returns the full length even when it truncates, so n is a valid count for
        // fwrite only while a line fits. The longest possible here is 87 characters, well under
        // 512. Days stop at 28, which every month has.
        int n = snprintf(
            line, sizeof line, "%u%c%.3f%c%s%c2021-%02u-%02u%c%u%c%s%c%u%c-%.2f%c%c%c%s\n",
            pick(100000), sep, pick(100000) / 7.0, sep, words[pick(6)], sep, 1 + pick(12),
            1 + pick(28), sep, pick(2), sep, words[pick(6)], sep, pick(1000), sep,
            pick(10000) / 3.0, sep, pick(9) ? 'x' : '?', sep, "some longer free text here");
        fwrite(line, 1, static_cast<size_t>(n), f);
        written += static_cast<size_t>(n);
    }
    fclose(f);
    return path;
}

// The separator and quote are set through calls that outlast this function, so they are set before
// the timed loop and put back after it. The sample file is also made before the loop, which keeps
// its writing out of the time.
void read_whole_file(benchmark::State& state, char sep, char quote) {
    const int megabytes = static_cast<int>(state.range(0));
    const std::string& path = sample_file(sep, megabytes);
    size_t bytes = std::filesystem::file_size(path);
    set_readtoken_separator_char(sep);
    set_readtoken_quote_delim(quote);
    for (auto _ : state) {
        // Each pass reopens the file to start again from its first record, so opening and closing
        // are part of the measured time.
        FILE* f = fopen(path.c_str(), "r");
        long fields = 0;
        while (TokenLink* record = readtokens(f)) {
            fields += length(record);
            freetokens(record);
        }
        fclose(f);
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // Without this, the comma run would leave its separator in force for whatever benchmark uses
    // the token reader next.
    set_readtoken_separator_char('\t');
    set_readtoken_quote_delim(0);
}

void BM_ReadTokens(benchmark::State& state) {
    read_whole_file(state, '\t', 0);
}
BENCHMARK(BM_ReadTokens)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadTokensComma(benchmark::State& state) {
    read_whole_file(state, ',', 0);
}
BENCHMARK(BM_ReadTokensComma)->Arg(100)->Unit(benchmark::kMillisecond);

// This reads the same tab file as BM_ReadTokens, and that file holds no quote characters, so the
// difference between the two is the cost of having quoting switched on.
void BM_ReadTokensQuoting(benchmark::State& state) {
    read_whole_file(state, '\t', '"');
}
BENCHMARK(BM_ReadTokensQuoting)->Arg(100)->Unit(benchmark::kMillisecond);

// The same files through the block reader: large blocks, the fields copied
// by block runs, one thread.
void read_in_blocks(benchmark::State& state, char sep, char quote) {
    const std::string& path = sample_file(sep, static_cast<int>(state.range(0)));
    size_t bytes = std::filesystem::file_size(path);
    ReaderSettings settings;
    settings.separator = sep;
    settings.quote = quote;
    // One reader serves all passes and is handed a fresh stream in each, so its construction is
    // not timed. Its settings arrive through the constructor, so there is nothing to put back
    // afterwards.
    BlockReader reader(settings);
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "r");
        reader.open_stream(f);
        long fields = 0;
        while (reader.next()) {
            fields += reader.size();
        }
        fclose(f);
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_BlockReader(benchmark::State& state) {
    read_in_blocks(state, '\t', 0);
}
BENCHMARK(BM_BlockReader)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BlockReaderComma(benchmark::State& state) {
    read_in_blocks(state, ',', 0);
}
BENCHMARK(BM_BlockReaderComma)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BlockReaderQuoting(benchmark::State& state) {
    read_in_blocks(state, '\t', '"');
}
BENCHMARK(BM_BlockReaderQuoting)->Arg(100)->Unit(benchmark::kMillisecond);

// Shared by the get_cont, sscanf and get_posint benchmarks so that their rates compare; it mixes
// plain numbers with texts that are numbers only in part, such as 5kg, or not at all.
const std::vector<std::string> number_texts = {"42",      "1.75",     "-3.25e4", "0.001",
                                               "123456",  "70.5",     "5kg",     "abc",
                                               "2021-03", "-0.00012", "1e",      "."};

void BM_GetCont(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& t : number_texts) {
            benchmark::DoNotOptimize(get_cont(t.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * number_texts.size()));
}
BENCHMARK(BM_GetCont);

// What a real-number column does with each value: the missing-value test,
// the shape test and the conversion, on texts such columns hold.
void BM_ContColumnValue(benchmark::State& state) {
    const std::vector<std::string> texts = {"463.360",
                                            "0.5070",
                                            "1365622255",
                                            "-999.993",
                                            "?",
                                            "237.16",
                                            "6.02e23",
                                            "-0.00012",
                                            "1e-3",
                                            "12345.67",
                                            "0.1000000000000000055"};
    for (auto _ : state) {
        for (const std::string& t : texts) {
            const char* s = t.c_str();
            // The order matters: a text found unknown skips both the shape test and the
            // conversion, yet still counts as an item below.
            if (!is_unknown(s) && is_cont(s)) {
                benchmark::DoNotOptimize(get_cont(s));
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_ContColumnValue);

void BM_SscanfDouble(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& t : number_texts) {
            // sscanf leaves v untouched when nothing matches, as with abc, so it needs a value of
            // its own each time.
            double v = 0;
            benchmark::DoNotOptimize(sscanf(t.c_str(), "%lf", &v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * number_texts.size()));
}
BENCHMARK(BM_SscanfDouble);

void BM_GetPosint(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& t : number_texts) {
            benchmark::DoNotOptimize(get_posint(t.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * number_texts.size()));
}
BENCHMARK(BM_GetPosint);

}  // namespace

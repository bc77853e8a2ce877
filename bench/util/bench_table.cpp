#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "../../tests/util/fnv_collisions.h"
#include "../../tests/util/table_reference.h"
#include "table.h"

namespace {

// n distinct texts in random order: numbers, like an identifier column, or
// addresses sharing a long suffix.
std::vector<std::string> shuffled_keys(int n, bool addresses) {
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    std::vector<std::string> keys;
    keys.reserve(n);
    for (int v : order) {
        keys.push_back(addresses ? "user" + std::to_string(v) + "@example.org" : std::to_string(v));
    }
    return keys;
}

template <class Table>
void insert_then_read(benchmark::State& state, bool addresses) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = shuffled_keys(n, addresses);
    for (auto _ : state) {
        Table t;
        for (const std::string& key : keys) {
            t.insert(key.c_str());
        }
        for (int i = 0; i < n; i++) {
            benchmark::DoNotOptimize(t.nth(i));
        }
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_InsertThenNth(benchmark::State& state) {
    insert_then_read<IndexTable>(state, false);
}
BENCHMARK(BM_InsertThenNth)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_InsertThenNthAddresses(benchmark::State& state) {
    insert_then_read<IndexTable>(state, true);
}
BENCHMARK(BM_InsertThenNthAddresses)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

long long comparisons = 0;
int counting_strcmp(const char* a, const char* b) {
    comparisons++;
    return std::strcmp(a, b);
}

// Key comparisons per sorted insertion: the growth of the work itself, apart
// from the cache misses that dominate the time of large tables.
void BM_InsertComparisons(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = shuffled_keys(n, false);
    for (auto _ : state) {
        IndexTable t;
        t.sort(counting_strcmp, 0);
        comparisons = 0;
        for (const std::string& key : keys) {
            t.insert(key.c_str());
        }
        // Waiting keys are placed when the chain is next asked for.
        benchmark::DoNotOptimize(t.nth(0));
    }
    state.counters["per_key"] = static_cast<double>(comparisons) / n;
}
BENCHMARK(BM_InsertComparisons)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The chain-walking model, for comparison; quadratic, so small sizes only.
void BM_InsertThenNthChainWalk(benchmark::State& state) {
    insert_then_read<ReferenceTable>(state, false);
}
BENCHMARK(BM_InsertThenNthChainWalk)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The symbol column's path: append every value, then look each one up.
void BM_AppendThenGet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = shuffled_keys(n, true);
    for (auto _ : state) {
        IndexTable t;
        for (const std::string& key : keys) {
            t.insert_last(key.c_str());
        }
        for (const std::string& key : keys) {
            benchmark::DoNotOptimize(t.get(key.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Just below and just above a growth of the bucket array: four keys a bucket
// and half a key.
BENCHMARK(BM_AppendThenGet)->Arg(1000000)->Arg(1100000)->Unit(benchmark::kMillisecond);

// Heap bytes in use, mapped chunks included: a large table's blocks are.
size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes a table holds per key, key text included.
void BM_MemoryPerKey(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = shuffled_keys(n, false);
    double per_key = 0;
    for (auto _ : state) {
        size_t before = heap_in_use();
        IndexTable* t = new IndexTable();
        for (const std::string& key : keys) {
            t->insert(key.c_str());
        }
        per_key = static_cast<double>(heap_in_use() - before) / n;
        delete t;
    }
    state.counters["bytes_per_key"] = per_key;
}
BENCHMARK(BM_MemoryPerKey)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// 2^17 texts sharing one FNV-1a hash against as many random texts of the
// same length: sorted insertion as inference does it, then the walk that
// writes them. The keyed hash should keep the two within a factor of two.
const std::vector<std::string>& colliding_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t = fnv_colliding_texts(17);
        std::shuffle(t.begin(), t.end(), std::mt19937(7));
        return t;
    }();
    return texts;
}

void insert_then_walk(benchmark::State& state, const std::vector<std::string>& texts) {
    for (auto _ : state) {
        IndexTable t;
        for (const std::string& text : texts) {
            t.insert(text.c_str());
        }
        t.reset();
        while (const char* key = t.next()) {
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_CollidingInsertWalk(benchmark::State& state) {
    insert_then_walk(state, colliding_texts());
}
BENCHMARK(BM_CollidingInsertWalk)->Unit(benchmark::kMillisecond);

void BM_RandomInsertWalk(benchmark::State& state) {
    static const std::vector<std::string> texts =
        random_texts(colliding_texts().size(), colliding_texts()[0].size());
    insert_then_walk(state, texts);
}
BENCHMARK(BM_RandomInsertWalk)->Unit(benchmark::kMillisecond);

}  // namespace

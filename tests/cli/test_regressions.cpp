// Replays every kept fuzz finding, and the fuzz targets' seed inputs, through
// the fuzz targets' own checks. A finding lives in
// tests/data/regressions/<target>/, named after what it showed; a check that
// fails aborts with a message naming the broken property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#define COLSIFT_FUZZ_NO_ENTRY
#include "../../fuzz/contract/fuzz_contract.cpp"
#include "../../fuzz/format/fuzz_construct.cpp"
#include "../../fuzz/dataset/fuzz_dataset.cpp"
#include "../../fuzz/datetime/fuzz_datetime.cpp"
#include "../../fuzz/format/fuzz_formatfile.cpp"
#include "../../fuzz/io/fuzz_readtokens.cpp"

namespace fs = std::filesystem;

namespace {

// One fuzz target as the replay needs it. The name doubles as the name of the folder its inputs
// lie in, and the two functions come from the fuzz sources included above.
struct Target {
    const char* name;
    void (*setup)();
    int (*one_input)(const uint8_t*, size_t);
};

// A target added to the fuzz sources is replayed only once it has a row here. Each Replay keeps a
// pointer into this array, which lives as long as the program does.
const Target kTargets[] = {
    {"fuzz_readtokens", fuzz_readtokens::setup, fuzz_readtokens::one_input},
    {"fuzz_datetime", fuzz_datetime::setup, fuzz_datetime::one_input},
    {"fuzz_formatfile", fuzz_formatfile::setup, fuzz_formatfile::one_input},
    {"fuzz_construct", fuzz_construct::setup, fuzz_construct::one_input},
    {"fuzz_dataset", fuzz_dataset::setup, fuzz_dataset::one_input},
    {"fuzz_contract", fuzz_contract::setup, fuzz_contract::one_input},
};

struct Replay {
    const Target* target;
    std::string path;
};

std::vector<Replay> inputs_under(const std::string& root) {
    std::vector<Replay> found;
    for (const Target& t : kTargets) {
        fs::path dir = fs::path(root) / t.name;
        // A target without a folder contributes no inputs; directory_iterator would throw on it.
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                found.push_back({&t, entry.path().string()});
            }
        }
    }
    // The directory yields its entries in no fixed order. Sorting by path makes each run replay
    // alike, and puts fuzz_construct before fuzz_readtokens whatever their order in the table.
    std::sort(found.begin(), found.end(),
              [](const Replay& a, const Replay& b) { return a.path < b.path; });
    return found;
}

void replay(const Replay& r) {
    // Static, so that a target's setup runs once in the process, before its first input, even when
    // both tests below replay it.
    static std::vector<const Target*> ready;
    if (std::find(ready.begin(), ready.end(), r.target) == ready.end()) {
        r.target->setup();
        ready.push_back(r.target);
    }
    std::string bytes = read_bytes(r.path);
    r.target->one_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Passes when there are no findings, unlike the seed test.
TEST(Regressions, KeptFindingsPassTheirChecks) {
    std::vector<Replay> findings = inputs_under(TEST_DATA_DIR "/regressions");
    for (const Replay& r : findings) {
        SCOPED_TRACE(r.path);
        replay(r);
    }
}

TEST(Regressions, SeedInputsPassTheirChecks) {
    std::vector<Replay> seeds = inputs_under(COLSIFT_SOURCE_DIR "/fuzz/corpus");
    // An empty list means that the corpus was not found, and the loop would then pass without
    // checking anything.
    ASSERT_FALSE(seeds.empty());
    for (const Replay& r : seeds) {
        SCOPED_TRACE(r.path);
        replay(r);
    }
}

}  // namespace

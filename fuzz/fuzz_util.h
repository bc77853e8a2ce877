// Small file helpers shared by the fuzz targets.
#ifndef COLSIFT_FUZZ_UTIL_H
#define COLSIFT_FUZZ_UTIL_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Ends the run when a checked property does not hold, naming the check.
#define FUZZ_FAIL() fuzz_fail(__FILE__, __LINE__)

[[noreturn]] inline void fuzz_fail(const char* file, int line) {
    fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
    fflush(stderr);
    abort();
}

// A fresh directory for this process's files; every one made is removed when
// the process calls exit (the test suite does; libFuzzer ends with _Exit, so
// a fuzzing run leaves its one small directory behind, as a crash does).
inline std::string fuzz_temp_dir() {
    static std::vector<std::string> made;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/colsift-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        FUZZ_FAIL();
    }
    if (made.empty()) {
        atexit([] {
            for (const std::string& dir : made) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        });
    }
    made.push_back(pattern);
    return pattern;
}

inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        FUZZ_FAIL();
    }
}

inline void write_bytes(const std::string& path, const std::string& text) {
    write_bytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline std::string read_bytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        FUZZ_FAIL();
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    fclose(f);
    return text;
}

// The layout the whole-run and data-set targets share: byte 0 picks the
// separator and quote, byte 1 the missing-value tag and whether a format file
// comes first; then, with a format file, bytes 2 and 3 give its length.
struct FuzzInput {
    char separator;
    char quote;
    const char* unknown_tag;
    bool with_format;
    uint8_t extra;  // the high bits of byte 1, for the target's own use
};

inline FuzzInput fuzz_input(const uint8_t* data) {
    static const char separators[] = {'\t', ',', 0, ' ', ';', '\t', ',', '|'};
    static const char quotes[] = {0, '"', '\'', 0};
    static const char* const tags[] = {nullptr, "NA", nullptr, "x"};
    return {separators[data[0] % 8], quotes[(data[0] >> 3) % 4], tags[data[1] % 4],
            (data[1] & 4) != 0, static_cast<uint8_t>(data[1] >> 3)};
}

// Writes the data file, and the format file before it when the input has one.
// Returns false when the input is too short to say the format file's length.
// A data file that starts with the gzip magic is read as compressed data, so
// a round trip through such a text does not hold; the data-source tests cover
// that path.
inline bool starts_like_gzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

inline bool write_input_files(const FuzzInput& input, const uint8_t* data, size_t size,
                              const std::string& format_path, const std::string& data_path) {
    size_t at = 2;
    if (input.with_format) {
        if (size < 4) {
            return false;
        }
        size_t n = data[2] | (data[3] << 8);
        at = 4;
        if (n > size - at) {
            n = size - at;
        }
        write_bytes(format_path, data + at, n);
        at += n;
    }
    const std::string text(reinterpret_cast<const char*>(data + at), size - at);
    if (starts_like_gzip(text)) {
        return false;
    }
    write_bytes(data_path, data + at, size - at);
    return true;
}

// Saving what was read back must reach a fixed point after one cycle: the
// second and third saves are byte-identical.
inline void expect_same_saves(const std::string& second, const std::string& third) {
    std::string a = read_bytes(second);
    std::string b = read_bytes(third);
    if (a != b) {
        fprintf(stderr, "second save:\n%s\nthird save:\n%s\n", a.c_str(), b.c_str());
        FUZZ_FAIL();
    }
}

// The libFuzzer entry points of a target whose checks live in namespace NS
// (setup() and one_input()); the regression replay includes the targets with
// COLSIFT_FUZZ_NO_ENTRY defined and calls the checks itself.
#ifndef COLSIFT_FUZZ_NO_ENTRY
#define COLSIFT_FUZZ_ENTRY(NS)                                                \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
        NS::setup();                                                          \
        return 0;                                                             \
    }                                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return NS::one_input(data, size);                                     \
    }
#else
#define COLSIFT_FUZZ_ENTRY(NS)
#endif

#endif

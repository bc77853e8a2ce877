#include "runscan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define COLSIFT_HAVE_AVX2_PATH 1
#endif

void set_run_stops(RunStops& stops, const char* chars, int count) {
    for (bool& stop : stops.table) {
        stop = false;
    }
    for (int k = 0; k < count; k++) {
        stops.table[static_cast<unsigned char>(chars[k])] = true;
    }
    stops.few = count <= 4;
    for (int k = 0; k < 4; k++) {
        stops.chars[k] = static_cast<unsigned char>(chars[k < count ? k : 0]);
#if defined(__SSE2__)
        stops.vectors[k] = _mm_set1_epi8(static_cast<char>(stops.chars[k]));
#endif
    }
}

namespace {

size_t copy_run_portable(const char* p, char* w, const RunStops& stops) {
#if defined(__SSE2__)
    return copy_run_sse2(p, w, stops);
#else
    return copy_run_table(p, w, stops);
#endif
}

#if defined(COLSIFT_HAVE_AVX2_PATH)
__attribute__((target("avx2,bmi"))) size_t copy_run_avx2(const char* p, char* w,
                                                         const RunStops& stops) {
    if (!stops.few) {
        return copy_run_table(p, w, stops);
    }
    const __m256i a = _mm256_set1_epi8(static_cast<char>(stops.chars[0]));
    const __m256i b = _mm256_set1_epi8(static_cast<char>(stops.chars[1]));
    const __m256i c = _mm256_set1_epi8(static_cast<char>(stops.chars[2]));
    const __m256i d = _mm256_set1_epi8(static_cast<char>(stops.chars[3]));
    for (size_t done = 0;; done += 32) {
        __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + done), block);
        __m256i hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, a), _mm256_cmpeq_epi8(block, b)),
            _mm256_or_si256(_mm256_cmpeq_epi8(block, c), _mm256_cmpeq_epi8(block, d)));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask) {
            return done + static_cast<unsigned>(__builtin_ctz(mask));
        }
    }
}
#endif

}  // namespace

RunCopier best_run_copier() {
#if defined(COLSIFT_HAVE_AVX2_PATH)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    if (avx2) {
        return copy_run_avx2;
    }
#endif
    return copy_run_portable;
}

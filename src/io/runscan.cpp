/*
 * Finds the first stop byte of a run while copying it, and marks special bytes in 64-byte windows,
 * each in table, SSE2 and AVX2 forms. The two set functions fill a byte set as a table and as
 * repeated-byte vectors, and must run before the set is handed to a copier or masker. The two best
 * functions then pick a function pointer from what the build and the processor allow. Forms of one
 * kind give the same result, so callers may hold whichever pointer they get.
 */
#include "runscan.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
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
        // Unused slots repeat the first byte, so their compares add no false hits: two stops x and
        // y become x, y, x, x. This reads chars[0] even for a count of 0, so at least one byte
        // must be given.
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
    // With more than four stops the `chars` slots hold only the first four, and the block compare
    // would run past the others.
    if (!stops.few) {
        return copy_run_table(p, w, stops);
    }
    const __m256i a = _mm256_set1_epi8(static_cast<char>(stops.chars[0]));
    const __m256i b = _mm256_set1_epi8(static_cast<char>(stops.chars[1]));
    const __m256i c = _mm256_set1_epi8(static_cast<char>(stops.chars[2]));
    const __m256i d = _mm256_set1_epi8(static_cast<char>(stops.chars[3]));
    for (size_t done = 0;; done += 32) {
        __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
        // The block is stored before it is tested, so bytes from the stop onward also reach `w`;
        // only the returned length counts as copied. No length bounds the loop, so a stop byte
        // must follow `p`.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + done), block);
        __m256i hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, a), _mm256_cmpeq_epi8(block, b)),
            _mm256_or_si256(_mm256_cmpeq_epi8(block, c), _mm256_cmpeq_epi8(block, d)));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask) {
            // The lowest set bit is the earliest stop. For a stop at p[37] the first block gives
            // no hit, the second has bit 5 lowest, and 32 + 5 is returned.
            return done + static_cast<unsigned>(__builtin_ctz(mask));
        }
    }
}
#endif

void special_mask_table(const char* p, size_t count, uint64_t* masks, const SpecialBytes& special) {
    for (size_t i = 0; i < count; i++, p += 64) {
        uint64_t mask = 0;
        for (int k = 0; k < 64; k++) {
            // Widened before the shift, since k reaches 63.
            mask |= static_cast<uint64_t>(special.table[static_cast<unsigned char>(p[k])]) << k;
        }
        masks[i] = mask;
    }
}

#if defined(__SSE2__)
void special_mask_sse2(const char* p, size_t count, uint64_t* masks, const SpecialBytes& special) {
    const __m128i a = special.vectors[0];
    const __m128i b = special.vectors[1];
    const __m128i c = special.vectors[2];
    const __m128i d = special.vectors[3];
    const __m128i e = special.vectors[4];
    for (size_t i = 0; i < count; i++, p += 64) {
        uint64_t mask = 0;
        for (int k = 0; k < 4; k++) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, c), _mm_cmpeq_epi8(x, d)),
                                          _mm_cmpeq_epi8(x, e)));
            // Each 16-byte step yields 16 bits, moved to its quarter of the window: a hit at byte
            // 5 of step 2 becomes bit 37.
            mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                    << (16 * k);
        }
        masks[i] = mask;
    }
}
#endif

#if defined(COLSIFT_HAVE_AVX2_PATH)
__attribute__((target("avx2"), always_inline)) inline uint64_t special_hits_avx2(const char* p,
                                                                                 const __m256i* v) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i h = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, v[0]), _mm256_cmpeq_epi8(x, v[1])),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, v[2]), _mm256_cmpeq_epi8(x, v[3])),
                        _mm256_cmpeq_epi8(x, v[4])));
    // The movemask result is a negative int when byte 31 hits. Without the unsigned cast, widening
    // would set the upper 32 bits and report false hits in the window's second half.
    return static_cast<uint32_t>(_mm256_movemask_epi8(h));
}

__attribute__((target("avx2"))) void special_mask_avx2(const char* p, size_t count, uint64_t* masks,
                                                       const SpecialBytes& special) {
    __m256i v[5];
    for (int k = 0; k < 5; k++) {
        v[k] = _mm256_broadcastsi128_si256(special.vectors[k]);
    }
    for (size_t i = 0; i < count; i++, p += 64) {
        masks[i] = special_hits_avx2(p, v) | special_hits_avx2(p + 32, v) << 32;
    }
}
#endif

#if defined(COLSIFT_HAVE_AVX2_PATH)
bool has_avx2() {
    // Tested once and kept. BMI is required too because copy_run_avx2 is compiled for both.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return avx2;
}
#endif

}  // namespace

void set_special_bytes(SpecialBytes& special, const char* chars, int count) {
    for (bool& stop : special.table) {
        stop = false;
    }
    for (int k = 0; k < 5; k++) {
        special.chars[k] = static_cast<unsigned char>(chars[k < count ? k : 0]);
        // The table is filled from the same five slots as the vectors, so every masker sees the
        // same set.
        special.table[special.chars[k]] = true;
#if defined(__SSE2__)
        special.vectors[k] = _mm_set1_epi8(static_cast<char>(special.chars[k]));
#endif
    }
}

// Ordered from slowest to fastest, which best_special_masker relies on when it takes the last; the
// table form keeps the list from being empty.
std::vector<SpecialMasker> special_maskers() {
    std::vector<SpecialMasker> all{special_mask_table};
#if defined(__SSE2__)
    all.push_back(special_mask_sse2);
#endif
#if defined(COLSIFT_HAVE_AVX2_PATH)
    if (has_avx2()) {
        all.push_back(special_mask_avx2);
    }
#endif
    return all;
}

SpecialMasker best_special_masker() {
    return special_maskers().back();
}

RunCopier best_run_copier() {
#if defined(COLSIFT_HAVE_AVX2_PATH)
    if (has_avx2()) {
        return copy_run_avx2;
    }
#endif
    return copy_run_portable;
}

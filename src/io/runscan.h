// The block reader's inner loops: where the bytes a record parse stops at lie
// in 64-byte windows (as bit masks), and copying a run of field bytes up to
// the first of a few stop bytes. The SSE2 forms are the x86-64 baseline; AVX2
// forms are taken only when the processor reports it at run time; other
// machines use a table scan.
#ifndef COLSIFT_IO_RUNSCAN_H
#define COLSIFT_IO_RUNSCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Up to four stop bytes, one of them the NUL that ends every buffer, and the
// same set as a table. Both sides of a copy must have 32 bytes of room past
// the run: the block forms copy whole blocks.
struct RunStops {
#if defined(__SSE2__)
    __m128i vectors[4];  // `chars`, each in every byte
#endif
    unsigned char chars[4];
    bool few;  // the set fits in `chars`
    bool table[256];
};

void set_run_stops(RunStops& stops, const char* chars, int count);

// Copies from `p` to `w` up to the first stop byte; returns the bytes before it.
using RunCopier = size_t (*)(const char* p, char* w, const RunStops& stops);

// The best copier this processor runs.
RunCopier best_run_copier();

inline size_t copy_run_table(const char* p, char* w, const RunStops& stops) {
    const char* q = p;
    while (!(stops.table[static_cast<unsigned char>(q[0])] |
             stops.table[static_cast<unsigned char>(q[1])] |
             stops.table[static_cast<unsigned char>(q[2])] |
             stops.table[static_cast<unsigned char>(q[3])])) {
        q += 4;
    }
    while (!stops.table[static_cast<unsigned char>(*q)]) {
        q++;
    }
    size_t n = static_cast<size_t>(q - p);
    memcpy(w, p, n);
    return n;
}

#if defined(__SSE2__)
inline size_t copy_run_sse2(const char* p, char* w, const RunStops& stops) {
    if (!stops.few) {
        return copy_run_table(p, w, stops);
    }
    const __m128i a = stops.vectors[0];
    const __m128i b = stops.vectors[1];
    const __m128i c = stops.vectors[2];
    const __m128i d = stops.vectors[3];
    for (size_t done = 0;; done += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + done), block);
        __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, c), _mm_cmpeq_epi8(block, d)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask) {
            return done + static_cast<unsigned>(__builtin_ctz(mask));
        }
    }
}
#endif

// The copy of a run as the reader calls it: the first block inline, since
// most fields are short, and the rest by `rest`.
inline size_t copy_run(const char* p, char* w, const RunStops& stops, RunCopier rest) {
#if defined(__SSE2__)
    if (stops.few) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, stops.vectors[0]),
                                                       _mm_cmpeq_epi8(block, stops.vectors[1])),
                                          _mm_or_si128(_mm_cmpeq_epi8(block, stops.vectors[2]),
                                                       _mm_cmpeq_epi8(block, stops.vectors[3])));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask) {
            return static_cast<unsigned>(__builtin_ctz(mask));
        }
        return 16 + rest(p + 16, w + 16, stops);
    }
#endif
    return rest(p, w, stops);
}

// Up to five bytes that stop a record parse (a set of fewer repeats its
// first); the NUL that ends every buffer is one of them.
struct SpecialBytes {
#if defined(__SSE2__)
    __m128i vectors[5];  // `chars`, each in every byte
#endif
    unsigned char chars[5];
    bool table[256];
};

void set_special_bytes(SpecialBytes& special, const char* chars, int count);

// The masks of the `count` windows of 64 bytes from `p` on: bit k of
// masks[i] set when p[64 * i + k] is special.
using SpecialMasker = void (*)(const char* p, size_t count, uint64_t* masks,
                               const SpecialBytes& special);

// The fastest masker this processor runs, and every one it runs (the
// portable one first), for the tests.
SpecialMasker best_special_masker();
std::vector<SpecialMasker> special_maskers();

#endif

// Searches for the first of a few bytes, sixteen at a time.
#pragma once

#include <emmintrin.h>

#include <cstring>

namespace yarl::parser {

// The first byte in [p, end) equal to a or b, or end.
inline const char* find_first_of(const char* p, const char* end, char a, char b) noexcept {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    while (p < end && *p != a && *p != b) ++p;
    return p;
}

// The first byte in [p, end) equal to a, b or c, or end.
inline const char* find_first_of(const char* p, const char* end, char a, char b,
                                 char c) noexcept {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, va),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, vb),
                                                 _mm_cmpeq_epi8(chunk, vc)));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    while (p < end && *p != a && *p != b && *p != c) ++p;
    return p;
}

// The first byte in [p, end) equal to a, or end.
inline const char* find_byte(const char* p, const char* end, char a) noexcept {
    const void* hit = std::memchr(p, a, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace yarl::parser

// SHA-256 compression through the x86 SHA extensions, chosen at run time when the processor
// has them; the portable compression otherwise. Both give the same words for every block.
#include <immintrin.h>

#include <utility>

#include "orvik_hash/sha.h"

namespace orvik::hash {

namespace {

#define ORVIK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline

// Group J of the sixteen groups of four rounds, the message words of block J being in m[J % 4].
// Slot s holds the words of block k (k % 4 == s) until they become msg1(W[k], W[k+1]), the
// first half of block k + 4's schedule, which is finished once block k + 3 is known.
template <int J>
ORVIK_SHA_TARGET void sha_group(__m128i& s0, __m128i& s1, __m128i (&m)[4]) {
    __m128i t = _mm_add_epi32(m[J % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(&kK256[4 * J])));
    s1 = _mm_sha256rnds2_epu32(s1, s0, t);
    t = _mm_shuffle_epi32(t, 0x0E);
    s0 = _mm_sha256rnds2_epu32(s0, s1, t);
    if constexpr (J >= 3 && J <= 14) {
        m[(J + 1) % 4] = _mm_sha256msg2_epu32(
            _mm_add_epi32(m[(J + 1) % 4], _mm_alignr_epi8(m[J % 4], m[(J + 3) % 4], 4)), m[J % 4]);
    }
    if constexpr (J >= 1 && J <= 12) m[(J + 3) % 4] = _mm_sha256msg1_epu32(m[(J + 3) % 4], m[J % 4]);
}

template <int... J>
ORVIK_SHA_TARGET void sha_groups(__m128i& s0, __m128i& s1, __m128i (&m)[4], std::integer_sequence<int, J...>) {
    (sha_group<J>(s0, s1, m), ...);
}

__attribute__((target("sha,sse4.1,ssse3"))) void sha256_blocks_ni(std::array<uint32_t, 8>& h, const uint8_t* data,
                                                                     size_t count) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0]));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);        // CDAB
    s1 = _mm_shuffle_epi32(s1, 0x1B);          // EFGH
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);       // CDGH
    for (size_t n = 0; n < count; ++n, data += 64) {
        const __m128i abef = s0;
        const __m128i cdgh = s1;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
        sha_groups(s0, s1, m, std::make_integer_sequence<int, 16>());
        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    tmp = _mm_shuffle_epi32(s0, 0x1B);    // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);  // DCBA
    s1 = _mm_alignr_epi8(s1, tmp, 8);     // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), s1);
}

#undef ORVIK_SHA_TARGET

}  // namespace

bool sha256_uses_sha_extensions() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    }();
    return has;
}

void sha256_blocks(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count) {
    if (sha256_uses_sha_extensions()) {
        sha256_blocks_ni(h, blocks, count);
    } else {
        sha256_blocks_portable(h, blocks, count);
    }
}

}  // namespace orvik::hash

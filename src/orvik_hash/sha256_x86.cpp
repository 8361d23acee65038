// SHA-256 compression through the x86 SHA extensions, chosen at run time when the processor
// has them; the portable compression otherwise. Both give the same words for every block.
#include <immintrin.h>

#include <utility>

#include "orvik_hash/sha.h"

namespace orvik::hash {

namespace {

alignas(16) constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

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

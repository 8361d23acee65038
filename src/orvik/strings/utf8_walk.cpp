#include "orvik/strings/utf8_walk.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace orvik {

namespace {

bool is_start(char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }

// The character starts among the 16 bytes at `p`: one bit per byte whose signed value is above
// -65 (every byte but the continuation bytes 0x80 to 0xBF).
uint32_t start_mask(const char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(block, _mm_set1_epi8(-65))));
}

// The set bits of a 16-bit block mask, without a call into the compiler's runtime (the
// baseline instruction set has no popcount); an all-starts block answers at once.
uint32_t mask_bits(uint32_t m) {
    if (m == 0xFFFF) return 16;
    m = m - ((m >> 1) & 0x5555);
    m = (m & 0x3333) + ((m >> 2) & 0x3333);
    m = (m + (m >> 4)) & 0x0F0F;
    return (m + (m >> 8)) & 0x1F;
}

}  // namespace

uint64_t utf8_count(const char* text, size_t length) {
    uint64_t n = 0;
    size_t pos = 0;
    const __m128i continuation_max = _mm_set1_epi8(-65);
    const __m128i zero = _mm_setzero_si128();
    // Per-byte counters of starts (each compare gives -1 for a start), summed before they can
    // reach 256.
    while (pos + 16 <= length) {
        __m128i counts = zero;
        const size_t blocks = std::min<size_t>((length - pos) / 16, 255);
        for (size_t b = 0; b < blocks; ++b, pos += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
            counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(block, continuation_max));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
    }
    for (; pos < length; ++pos) n += is_start(text[pos]);
    return n;
}

size_t utf8_advance(const char* text, size_t length, size_t from, uint64_t k) {
    size_t pos = from;
    // Whole blocks while they hold no more than k starts; the block holding the k-th start after
    // `from` (counting `from` itself as the 0-th) answers from its mask.
    while (pos + 16 <= length) {
        uint32_t mask = start_mask(text + pos);
        const auto starts = static_cast<uint64_t>(mask_bits(mask));
        if (starts <= k) {
            k -= starts;
            pos += 16;
            continue;
        }
        for (; k > 0; --k) mask &= mask - 1;
        return pos + static_cast<size_t>(std::countr_zero(mask));
    }
    for (; pos < length; ++pos) {
        if (!is_start(text[pos])) continue;
        if (k == 0) return pos;
        --k;
    }
    return length;
}

size_t utf8_tail_offset(const char* text, size_t length, size_t n) {
    if (n == 0) return 0;
    size_t end = length;
    // Whole blocks of 16 bytes before the current end.
    while (end >= 16) {
        uint32_t mask = start_mask(text + end - 16);
        const auto starts = static_cast<size_t>(mask_bits(mask));
        if (starts < n) {
            n -= starts;
            end -= 16;
            continue;
        }
        if (starts == 16) return length - end + n;
        // The n-th start from the block's end: drop the n - 1 highest starts.
        for (size_t k = 1; k < n; ++k) mask &= ~(1u << (31 - std::countl_zero(mask)));
        const int position = 31 - std::countl_zero(mask);
        return length - end + (16 - static_cast<size_t>(position));
    }
    size_t pos = end;
    while (n > 0 && pos > 0) {
        --pos;
        if (is_start(text[pos])) --n;
    }
    return length - pos;
}

}  // namespace orvik

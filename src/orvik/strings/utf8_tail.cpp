#include "orvik/strings/utf8_tail.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace orvik {

size_t utf8_tail_offset(const char* text, size_t length, size_t n) {
    if (n == 0) return 0;
    size_t end = length;
    // Whole blocks of 16 bytes before the current end: a character starts at every byte that is
    // not a continuation byte (signed value above -65).
    const __m128i continuation_max = _mm_set1_epi8(-65);
    while (end >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end - 16));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(block, continuation_max)));
        const auto starts = static_cast<size_t>(std::popcount(mask));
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
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) --n;
    }
    return length - pos;
}

}  // namespace orvik

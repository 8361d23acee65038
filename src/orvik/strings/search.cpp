#include "orvik/strings/search.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvik {

namespace {

// How common a byte is in ordinary text (higher is more common): English letters by their
// frequency, the space and the newline most of all, the bytes of UTF-8 sequences in between.
// The searches look for the needle's least common byte first.
constexpr std::array<uint8_t, 256> kByteCommonness = [] {
    std::array<uint8_t, 256> rank{};
    for (unsigned b = 0; b < 0x20; ++b) rank[b] = 10;
    for (unsigned b = 0x20; b < 0x7F; ++b) rank[b] = 60;  // punctuation
    for (unsigned b = '0'; b <= '9'; ++b) rank[b] = 120;
    constexpr std::string_view lower = "etaoinshrdlcumwfgypbvkjxqz";
    for (size_t i = 0; i < lower.size(); ++i) {
        rank[static_cast<unsigned char>(lower[i])] = static_cast<uint8_t>(250 - 6 * i);
        rank[static_cast<unsigned char>(lower[i] - 'a' + 'A')] = static_cast<uint8_t>(140 - 3 * i);
    }
    rank[' '] = 255;
    rank['\n'] = 200;
    rank['\t'] = 90;
    rank['_'] = 100;
    rank['.'] = 110;
    rank[','] = 110;
    for (unsigned b = 0x80; b < 0xC0; ++b) rank[b] = 95;  // continuation bytes
    for (unsigned b = 0xC0; b < 0x100; ++b) rank[b] = 80;  // lead bytes
    rank[0xC3] = 105;
    rank[0xCE] = 100;
    rank[0xCF] = 100;
    rank[0xD0] = 100;
    rank[0xD1] = 100;
    rank[0xE2] = 100;
    return rank;
}();

// The offset of the needle's least common byte (the last of equals).
size_t rare_byte_offset(std::string_view needle) {
    size_t best = needle.size() - 1;
    for (size_t i = needle.size() - 1; i-- > 0;)
        if (kByteCommonness[static_cast<unsigned char>(needle[i])] <
            kByteCommonness[static_cast<unsigned char>(needle[best])])
            best = i;
    return best;
}

// A candidate costs a memchr call and a comparison: once candidates come more often than one
// in this many bytes scanned, the general search does better.
constexpr uint64_t kCandidateSpacing = 32;
constexpr uint64_t kCandidatesBeforeJudging = 8;

size_t memmem_from(std::string_view hay, size_t from, std::string_view needle) {
    const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
}

// Knuth-Morris-Pratt over the reversed texts: the rightmost occurrence ending at or before
// `end`, in time linear in `end` plus the needle.
size_t rfind_kmp(std::string_view hay, size_t end, std::string_view needle) {
    const size_t m = needle.size();
    auto rn = [&](size_t i) { return needle[m - 1 - i]; };
    std::vector<size_t> fail(m, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && rn(i) != rn(k)) k = fail[k - 1];
        if (rn(i) == rn(k)) ++k;
        fail[i] = k;
    }
    size_t k = 0;
    for (size_t j = 0; j < end; ++j) {
        const char c = hay[end - 1 - j];
        while (k > 0 && c != rn(k)) k = fail[k - 1];
        if (c == rn(k)) ++k;
        if (k == m) return end - 1 - j;
    }
    return std::string_view::npos;
}

}  // namespace

size_t text_find(std::string_view hay, std::string_view needle) {
    const size_t m = needle.size();
    if (m == 0) return 0;
    if (m > hay.size()) return std::string_view::npos;
    if (m == 1) {
        const void* p = std::memchr(hay.data(), needle[0], hay.size());
        return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
    }
    // Candidates by the needle's least common byte (memchr runs many bytes a cycle), each
    // compared whole. When candidates come too often, or the comparisons have cost more than
    // twice the haystack, the rest goes to glibc's memmem (the two-way algorithm: linear for
    // every needle), so the whole search stays linear.
    const size_t off = rare_byte_offset(needle);
    const char rare = needle[off];
    const size_t last_start = hay.size() - m;  // windows start at or before this
    uint64_t budget = 2 * static_cast<uint64_t>(hay.size()) + 4096;
    uint64_t candidates = 0;
    size_t start = 0;  // the first window not yet ruled out
    while (start <= last_start) {
        const void* p = std::memchr(hay.data() + start + off, rare, last_start - start + 1);
        if (!p) return std::string_view::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(p) - hay.data()) - off;
        if (std::memcmp(hay.data() + at, needle.data(), m) == 0) return at;
        start = at + 1;
        ++candidates;
        if (budget < m || (candidates >= kCandidatesBeforeJudging && candidates * kCandidateSpacing > start))
            return memmem_from(hay, start, needle);
        budget -= m;
    }
    return std::string_view::npos;
}

size_t text_rfind(std::string_view hay, std::string_view needle) {
    const size_t m = needle.size();
    if (m == 0) return hay.size();
    if (m > hay.size()) return std::string_view::npos;
    // Candidates by the needle's least common byte, from the right; after a budget of compared
    // bytes proportional to the haystack the rest goes to the linear search.
    const size_t off = rare_byte_offset(needle);
    const char rare = needle[off];
    size_t limit = hay.size() - m + 1;  // windows start below this
    uint64_t budget = 2 * static_cast<uint64_t>(hay.size()) + 4096;
    while (limit > 0) {
        const void* p = memrchr(hay.data() + off, rare, limit);
        if (!p) return std::string_view::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(p) - hay.data()) - off;
        if (std::memcmp(hay.data() + at, needle.data(), m) == 0) return at;
        if (budget < m) return rfind_kmp(hay, at + m - 1, needle);
        budget -= m;
        limit = at;
    }
    return std::string_view::npos;
}

}  // namespace orvik

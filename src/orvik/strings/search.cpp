#include "orvik/strings/search.h"

#include <cstring>
#include <vector>

namespace orvik {

size_t text_find(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > hay.size()) return std::string_view::npos;
    if (needle.size() == 1) {
        const void* p = std::memchr(hay.data(), needle[0], hay.size());
        return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
    }
    // glibc's memmem runs the two-way algorithm: linear in the haystack for every needle.
    const void* p = memmem(hay.data(), hay.size(), needle.data(), needle.size());
    return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
}

namespace {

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

size_t text_rfind(std::string_view hay, std::string_view needle) {
    const size_t m = needle.size();
    if (m == 0) return hay.size();
    if (m > hay.size()) return std::string_view::npos;
    const char first = needle[0];
    // Candidates by the needle's first byte, from the right; after a budget of compared bytes
    // proportional to the haystack the rest goes to the linear search.
    size_t limit = hay.size() - m + 1;  // candidates lie below this
    uint64_t budget = 2 * static_cast<uint64_t>(hay.size()) + 4096;
    while (limit > 0) {
        const void* p = memrchr(hay.data(), first, limit);
        if (!p) return std::string_view::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(p) - hay.data());
        size_t k = 1;
        while (k < m && hay[at + k] == needle[k]) ++k;
        if (k == m) return at;
        if (budget < k) return rfind_kmp(hay, at + m - 1, needle);
        budget -= k;
        limit = at;
    }
    return std::string_view::npos;
}

}  // namespace orvik

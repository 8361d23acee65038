#include "yarl_python_parser/identifier.h"

#include <emmintrin.h>


#include "ucd/ucd.h"

namespace yarl::parser {

namespace {

constexpr std::string_view kHardKeywords[] = {
    "False", "None",   "True",    "and",      "as",       "assert", "async",  "await", "break",
    "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",      "while",  "with",   "yield",
};

constexpr std::string_view kFutureFeatures[] = {
    "nested_scopes",  "generators",       "division",       "absolute_import", "with_statement",
    "print_function", "unicode_literals", "barry_as_FLUFL", "generator_stop",  "annotations",
};

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

size_t ascii_identifier_run(const char* data, size_t size) {
    size_t i = 0;
    // Sixteen bytes at a time: a byte at or above 0x80 is negative as a signed byte and so
    // below '0'.
    const __m128i below_digit = _mm_set1_epi8('0' - 1), above_digit = _mm_set1_epi8('9' + 1);
    const __m128i below_upper = _mm_set1_epi8('A' - 1), above_upper = _mm_set1_epi8('Z' + 1);
    const __m128i below_lower = _mm_set1_epi8('a' - 1), above_lower = _mm_set1_epi8('z' + 1);
    const __m128i underscore = _mm_set1_epi8('_');
    auto between = [](__m128i v, __m128i below, __m128i above) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    };
    for (; i + 16 <= size; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i name = _mm_or_si128(
            _mm_or_si128(between(v, below_digit, above_digit), between(v, below_upper, above_upper)),
            _mm_or_si128(between(v, below_lower, above_lower), _mm_cmpeq_epi8(v, underscore)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(name));
        if (mask != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~mask));
    }
    while (i < size && kIdentifierByte[static_cast<unsigned char>(data[i])]) ++i;
    return i;
}

bool is_identifier(std::string_view text) {
    if (text.empty()) return false;
    size_t i = 0;
    auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) {
        if (!is_ascii_letter(first) && first != '_') return false;
        ++i;
    } else if (!ucd::is_xid_start(ucd::decode_utf8(text, i))) {
        return false;
    }
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (!kIdentifierByte[c]) return false;
            ++i;
        } else if (!ucd::is_xid_continue(ucd::decode_utf8(text, i))) {
            return false;
        }
    }
    for (std::string_view keyword : kHardKeywords)
        if (keyword == text) return false;
    return true;
}

bool is_future_feature(std::string_view name) {
    for (std::string_view feature : kFutureFeatures) {
        if (feature.size() == name.size() && feature == name) return true;
    }
    return false;
}

}  // namespace yarl::parser

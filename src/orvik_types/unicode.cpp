#include "orvik_types/unicode.h"

#include <algorithm>
#include <iterator>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik::types {

namespace {

struct CaseMapping {
    uint32_t from;
    uint32_t to;
};

#include "orvik_types/case_tables.inc"

template <size_t N>
char32_t map_case(const CaseMapping (&table)[N], char32_t c) {
    auto it = std::lower_bound(std::begin(table), std::end(table), static_cast<uint32_t>(c),
                               [](const CaseMapping& m, uint32_t key) { return m.from < key; });
    if (it != std::end(table) && it->from == c) return it->to;
    return c;
}

}  // namespace

// The categories of the Unicode version the interpreter's unicodedata answers from, so that a
// character's repr agrees with what unicodedata says of it.
bool is_repr_nonprintable(char32_t c) {
    using ucd::GeneralCategory;
    switch (ucd::unicode_16().general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
        case GeneralCategory::Zs:
            return true;
        default:
            return false;
    }
}

bool is_combining(char32_t c) {
    auto cat = ucd::latest().general_category(c);
    return cat == ucd::GeneralCategory::Mn || cat == ucd::GeneralCategory::Me;
}

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return map_case(kLowerCase, c);
}

char32_t simple_upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    return map_case(kUpperCase, c);
}

std::optional<char32_t> decode_utf8(std::string_view text, size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t len;
    char32_t c;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - pos < len) return std::nullopt;
    for (size_t i = 1; i < len; ++i) {
        uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    pos += len;
    return c;
}

char32_t decode_utf8_valid(std::string_view text, size_t& pos) {
    auto c = decode_utf8(text, pos);
    ORVIK_ASSERT_MSG(c.has_value(), "text is not valid UTF-8 at byte {}", pos);
    return *c;
}

size_t encode_utf8(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

bool is_valid_utf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<uint8_t>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_utf8(text, pos)) return false;
    }
    return true;
}

}  // namespace orvik::types

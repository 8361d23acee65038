#include "yarl_annotate_snippets/text.h"

#include <algorithm>
#include <array>

#include "ucd/ucd.h"

namespace yarl::annotate_snippets {
namespace {

struct Replacement {
    char32_t c;
    std::string_view with;
};

// Sorted by character, looked up by binary search.
constexpr std::array<Replacement, 42> kReplacements = {{
    {0x00, "\u2400"}, {0x01, "\u2401"}, {0x02, "\u2402"}, {0x03, "\u2403"},
    {0x04, "\u2404"}, {0x05, "\u2405"}, {0x06, "\u2406"}, {0x07, "\u2407"},
    {0x08, "\u2408"}, {0x09, "    "},   {0x0B, "\u240B"}, {0x0C, "\u240C"},
    {0x0D, "\u240D"}, {0x0E, "\u240E"}, {0x0F, "\u240F"}, {0x10, "\u2410"},
    {0x11, "\u2411"}, {0x12, "\u2412"}, {0x13, "\u2413"}, {0x14, "\u2414"},
    {0x15, "\u2415"}, {0x16, "\u2416"}, {0x17, "\u2417"}, {0x18, "\u2418"},
    {0x19, "\u2419"}, {0x1A, "\u241A"}, {0x1B, "\u241B"}, {0x1C, "\u241C"},
    {0x1D, "\u241D"}, {0x1E, "\u241E"}, {0x1F, "\u241F"}, {0x7F, "\u2421"},
    {0x200D, ""},     {0x202A, "\uFFFD"}, {0x202B, "\uFFFD"}, {0x202C, "\uFFFD"},
    {0x202D, "\uFFFD"}, {0x202E, "\uFFFD"}, {0x2066, "\uFFFD"}, {0x2067, "\uFFFD"},
    {0x2068, "\uFFFD"}, {0x2069, "\uFFFD"},
}};

const Replacement* find_replacement(char32_t c) {
    auto it = std::lower_bound(kReplacements.begin(), kReplacements.end(), c,
                               [](const Replacement& r, char32_t x) { return r.c < x; });
    return it != kReplacements.end() && it->c == c ? &*it : nullptr;
}

bool is_bidi_control(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the byte at text[i] starts a character of the table (a quick byte test; the table
// lookup decides for the three-byte ones starting with E2).
bool may_need_replacement(unsigned char b) {
    return (b < 0x20 && b != '\n') || b == 0x7F || b == 0xE2;
}

}  // namespace

char32_t next_char(std::string_view text, size_t& i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    return ucd::decode_utf8(text, i);
}

ReplacedText replace_controls(std::string_view text) {
    size_t first = 0;
    for (; first < text.size(); ++first) {
        unsigned char b = static_cast<unsigned char>(text[first]);
        if (!may_need_replacement(b)) continue;
        if (b != 0xE2) break;
        size_t j = first;
        if (find_replacement(ucd::decode_utf8(text, j))) break;
    }
    if (first == text.size()) return ReplacedText(text);
    std::string out;
    out.reserve(text.size() + 8);
    out.append(text.substr(0, first));
    size_t i = first;
    while (i < text.size()) {
        size_t at = i;
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (!may_need_replacement(b)) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t c = next_char(text, i);
        if (const Replacement* r = find_replacement(c)) {
            out.append(r->with);
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return ReplacedText(std::move(out));
}

uint64_t char_width(char32_t c) {
    if (c == '\t') return 4;
    if (c < 0xA0 || is_bidi_control(c)) return 1;
    return static_cast<uint64_t>(ucd::latest().display_width(c));
}

uint64_t text_width(std::string_view text) {
    uint64_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            width += b == '\t' ? 4 : 1;
            ++i;
            continue;
        }
        width += char_width(ucd::decode_utf8(text, i));
    }
    return width;
}

uint64_t number_width(uint64_t n) {
    uint64_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return ucd::latest().is_white_space(c);
}

}  // namespace yarl::annotate_snippets

#include "yarl_unicode_names2/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "yarl_unicode_names2/tables.h"

namespace yarl::unicode_names2 {

namespace {

using namespace tables;

constexpr size_t kMaxName = 89;  // the longest stored name has 88 characters
constexpr std::string_view kHangulPrefix = "HANGUL SYLLABLE ";
constexpr std::string_view kCjkPrefix = "CJK UNIFIED IDEOGRAPH-";

struct CjkRange {
    char32_t first, last;
};
constexpr CjkRange kCjkRanges[] = {
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0x20000, 0x2A6DF}, {0x2A700, 0x2B73F},
    {0x2B740, 0x2B81D}, {0x2B820, 0x2CEAD}, {0x2CEB0, 0x2EBE0}, {0x2EBF0, 0x2EE5D},
    {0x30000, 0x3134A}, {0x31350, 0x33479},
};

bool is_cjk_unified(char32_t c) {
    return std::any_of(std::begin(kCjkRanges), std::end(kCjkRanges),
                       [&](const CjkRange& r) { return c >= r.first && c <= r.last; });
}

// The jamo short names of Hangul syllables.
constexpr std::string_view kLeading[19] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                           "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
constexpr std::string_view kVowels[21] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO",
                                          "YE", "O",  "WA", "WAE", "OE", "YO", "U",
                                          "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
constexpr std::string_view kTrailing[28] = {"",  "G",  "GG", "GS", "N",  "NJ", "NH",
                                            "D", "L",  "LG", "LM", "LB", "LS", "LT",
                                            "LP", "LH", "M", "B",  "BS", "S",  "SS",
                                            "NG", "J", "C",  "K",  "T",  "P",  "H"};
constexpr char32_t kHangulBase = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;

template <size_t N>
int index_of(const std::string_view (&table)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == text) return static_cast<int>(i);
    return -1;
}

bool is_vowel_letter(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'W' || c == 'Y'; }

std::optional<char32_t> hangul_by_name(std::string_view rest) {
    // Leading consonant: one letter, or a doubled one; none means ieung.
    size_t i = 0;
    while (i < rest.size() && !is_vowel_letter(rest[i])) ++i;
    int leading = index_of(kLeading, rest.substr(0, i));
    if (leading < 0) return std::nullopt;
    size_t v = i;
    while (i < rest.size() && is_vowel_letter(rest[i])) ++i;
    int vowel = index_of(kVowels, rest.substr(v, i - v));
    if (vowel < 0) return std::nullopt;
    int trailing = index_of(kTrailing, rest.substr(i));
    if (trailing < 0) return std::nullopt;
    return kHangulBase + static_cast<char32_t>((leading * 21 + vowel) * 28 + trailing);
}

std::optional<char32_t> cjk_by_name(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(d);
    }
    if (!is_cjk_unified(value)) return std::nullopt;
    return value;
}

// The phrase book, decoded from its base64 form on first use.
const std::vector<uint8_t>& phrase_book() {
    static const std::vector<uint8_t> book = [] {
        std::array<int8_t, 256> value{};
        value.fill(-1);
        constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < alphabet.size(); ++i) value[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
        std::vector<uint8_t> out;
        out.reserve(kPhraseBookSize);
        uint32_t bits = 0;
        int count = 0;
        for (const char* p = kPhraseBookBase64; *p != '\0'; ++p) {
            int8_t v = value[static_cast<uint8_t>(*p)];
            if (v < 0) continue;  // padding
            bits = (bits << 6) | static_cast<uint32_t>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out.push_back(static_cast<uint8_t>(bits >> count));
            }
        }
        return out;
    }();
    return book;
}

std::string_view word(uint32_t index) {
    uint32_t start = kWordOffsets[index];
    uint32_t end = index + 1 < kWordCount ? kWordOffsets[index + 1] : kLexiconSize;
    return std::string_view(kLexicon + start, end - start);
}

// Walks the stored name that starts at `position`, handing each piece ("LATIN", " ", "-")
// to `piece`; stops early when it returns false. Returns whether the walk completed.
template <class F>
bool walk_stored_name(uint32_t position, F&& piece) {
    const std::vector<uint8_t>& book = phrase_book();
    bool previous_word = false;
    while (true) {
        uint8_t b = book[position++];
        uint8_t v = b & 0x7F;
        if (v == 127) {
            if (!piece(std::string_view("-"))) return false;
            previous_word = false;
        } else {
            uint32_t index = v < kShortWords ? v : (static_cast<uint32_t>(v - 56) << 8) | book[position++];
            if (previous_word && !piece(std::string_view(" "))) return false;
            if (!piece(word(index))) return false;
            previous_word = true;
        }
        if (b & 0x80) return true;
    }
}

uint32_t stored_name_position(char32_t c) {
    if (c >= 0x110000) return 0;
    uint16_t block = kBlockIndex[c / 128];
    return kNameOffsets[block * 128u + c % 128];
}

// Whether the stored name of the code point equals `name` exactly.
bool stored_name_equals(char32_t c, std::string_view name) {
    uint32_t position = stored_name_position(c);
    if (position == 0) return false;
    size_t at = 0;
    bool complete = walk_stored_name(position, [&](std::string_view piece) {
        if (name.substr(at, piece.size()) != piece) return false;
        at += piece.size();
        return true;
    });
    return complete && at == name.size();
}

uint64_t fnv1a(std::string_view text) {
    uint64_t h = 0x2c59ff09c9dad07full;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    return h;
}

}  // namespace

std::optional<char32_t> character_by_alias(std::string_view upper_name) {
    const Alias* begin = kAliases;
    const Alias* end = kAliases + kAliasCount;
    const Alias* hit = std::lower_bound(begin, end, upper_name, [](const Alias& a, std::string_view key) {
        return std::string_view(a.text) < key;
    });
    if (hit != end && std::string_view(hit->text) == upper_name) return hit->code_point;
    return std::nullopt;
}

std::optional<char32_t> character_by_name(std::string_view name) {
    if (name.size() > kMaxName) return std::nullopt;
    char buffer[kMaxName];
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::string_view upper(buffer, name.size());
    if (upper.starts_with(kHangulPrefix)) {
        std::string_view rest = upper.substr(kHangulPrefix.size());
        if (rest.empty()) return std::nullopt;
        return hangul_by_name(rest);
    }
    if (upper.size() > kCjkPrefix.size() && upper.starts_with(kCjkPrefix)) {
        return cjk_by_name(upper.substr(kCjkPrefix.size()));
    }
    uint64_t h = fnv1a(upper);
    uint32_t g = static_cast<uint32_t>(h & 0x1FFFFF);
    uint32_t f1 = static_cast<uint32_t>((h >> 21) & 0x1FFFFF);
    uint32_t f2 = static_cast<uint32_t>((h >> 42) & 0x1FFFFF);
    uint32_t bucket = g % kBucketCount;
    uint32_t d1 = kDisplacements[2 * bucket];
    uint32_t d2 = kDisplacements[2 * bucket + 1];
    uint32_t slot = (f2 + d2 + f1 * d1) % kStoredNames;
    char32_t candidate = kSlots[slot];
    if (stored_name_equals(candidate, upper)) return candidate;
    return character_by_alias(upper);
}

std::optional<std::string> character_name(char32_t code_point) {
    if (uint32_t position = stored_name_position(code_point); position != 0) {
        std::string name;
        walk_stored_name(position, [&](std::string_view piece) {
            name.append(piece);
            return true;
        });
        return name;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (is_cjk_unified(code_point)) {
        std::string name(kCjkPrefix);
        int digits = code_point > 0xFFFF ? 5 : 4;
        for (int i = digits - 1; i >= 0; --i) name.push_back(kHex[(code_point >> (4 * i)) & 0xF]);
        return name;
    }
    if (code_point >= kHangulBase && code_point <= kHangulLast) {
        uint32_t s = code_point - kHangulBase;
        std::string name(kHangulPrefix);
        name.append(kLeading[s / 588]);
        name.append(kVowels[(s / 28) % 21]);
        name.append(kTrailing[s % 28]);
        return name;
    }
    return std::nullopt;
}

TableSizes table_sizes() { return TableSizes{kStoredNames, kWordCount, kAliasCount}; }

}  // namespace yarl::unicode_names2

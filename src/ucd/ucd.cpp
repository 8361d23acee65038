#include "ucd/ucd.h"

#include <algorithm>
#include <cstddef>

namespace ucd {
namespace {

constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

bool is_hangul_syllable(char32_t c) { return c >= kSBase && c < kSBase + kSCount; }

}  // namespace

char32_t decode_utf8(std::string_view text, size_t& i) noexcept {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || i + len > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string to_utf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += decode_utf8(text, i);
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::u32string UnicodeData::decompose(std::u32string_view text, bool compat) const {
    std::u32string out;
    out.reserve(text.size());
    const Decomposition* first = t_->decompositions;
    const Decomposition* last = first + t_->decomposition_count;
    for (char32_t c : text) {
        if (is_hangul_syllable(c)) {
            char32_t s = c - kSBase;
            out += kLBase + s / kNCount;
            out += kVBase + (s % kNCount) / kTCount;
            if (s % kTCount != 0) out += kTBase + s % kTCount;
            continue;
        }
        const Decomposition* d = std::lower_bound(
            first, last, c, [](const Decomposition& e, char32_t v) { return e.code_point < v; });
        if (d == last || d->code_point != c) {
            out += c;
            continue;
        }
        uint32_t offset = compat ? d->compat_offset : d->canonical_offset;
        uint32_t length = compat ? d->compat_length : d->canonical_length;
        if (length == 0) {
            out += c;
        } else {
            out.append(t_->decomposition_pool + offset, t_->decomposition_pool + offset + length);
        }
    }
    // Canonical ordering: each run of non-starters sorted stably by combining class.
    for (size_t i = 0; i < out.size();) {
        if (combining_class(out[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < out.size() && combining_class(out[j]) != 0) ++j;
        std::stable_sort(out.begin() + static_cast<ptrdiff_t>(i),
                         out.begin() + static_cast<ptrdiff_t>(j), [&](char32_t a, char32_t b) {
                             return combining_class(a) < combining_class(b);
                         });
        i = j;
    }
    return out;
}

char32_t UnicodeData::compose_pair(char32_t a, char32_t b) const {
    if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
        return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    }
    if (is_hangul_syllable(a) && (a - kSBase) % kTCount == 0 && b > kTBase &&
        b < kTBase + kTCount) {
        return a + (b - kTBase);
    }
    const Composition* first = t_->compositions;
    const Composition* last = first + t_->composition_count;
    const Composition* it = std::lower_bound(first, last, std::pair{a, b},
                                             [](const Composition& e, std::pair<char32_t, char32_t> v) {
                                                 return e.first != v.first ? e.first < v.first
                                                                           : e.second < v.second;
                                             });
    if (it != last && it->first == a && it->second == b) return it->composite;
    return 0;
}

void UnicodeData::compose(std::u32string& text) const {
    size_t out = 0;
    size_t starter = SIZE_MAX;
    int last_class = -1;  // class of the last character kept after the starter; -1: none
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        int cls = combining_class(c);
        if (starter != SIZE_MAX && (last_class == -1 || (last_class != 0 && last_class < cls))) {
            if (char32_t composite = compose_pair(text[starter], c)) {
                text[starter] = composite;
                continue;
            }
        }
        if (cls == 0) {
            starter = out;
            last_class = -1;
        } else {
            last_class = cls;
        }
        text[out++] = c;
    }
    text.resize(out);
}

std::u32string UnicodeData::nfd(std::u32string_view text) const { return decompose(text, false); }
std::u32string UnicodeData::nfkd(std::u32string_view text) const { return decompose(text, true); }

std::u32string UnicodeData::nfc(std::u32string_view text) const {
    std::u32string out = decompose(text, false);
    compose(out);
    return out;
}

std::u32string UnicodeData::nfkc(std::u32string_view text) const {
    std::u32string out = decompose(text, true);
    compose(out);
    return out;
}

std::string UnicodeData::nfc(std::string_view text) const {
    if (is_nfc(text)) return std::string(text);
    return to_utf8(nfc(to_utf32(text)));
}

std::string UnicodeData::nfkc(std::string_view text) const {
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(text);
    return to_utf8(nfkc(to_utf32(text)));
}

bool UnicodeData::is_nfc(std::string_view text) const {
    bool maybe = false;
    uint8_t last_class = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = decode_utf8(text, i);
        const Record& r = record(c);
        if (r.combining_class != 0 && last_class > r.combining_class) return false;
        if (r.flags & Flag::NfcQuickCheckNo) return false;
        if (r.flags & Flag::NfcQuickCheckMaybe) maybe = true;
        last_class = r.combining_class;
    }
    if (!maybe) return true;
    std::u32string cps = to_utf32(text);
    return nfc(std::u32string_view(cps)) == cps;
}

int UnicodeData::display_width(char32_t c) const noexcept {
    // Below U+0300 the only format character is the soft hyphen, which shows as a hyphen.
    if (c < 0x300) return 1;
    // Hangul_Syllable_Type V and T: the jamo that continue a syllable.
    if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7C6) ||
        (c >= 0xD7CB && c <= 0xD7FB))
        return 0;
    const Record& r = record(c);
    switch (static_cast<GeneralCategory>(r.general_category)) {
        case GeneralCategory::Mn:
        case GeneralCategory::Me:
        case GeneralCategory::Cf:
            return 0;
        default:
            break;
    }
    auto eaw = static_cast<EastAsianWidth>(r.east_asian_width);
    return eaw == EastAsianWidth::W || eaw == EastAsianWidth::F ? 2 : 1;
}

const UnicodeData& latest() noexcept {
    static const UnicodeData data(unicode_17_0_0());
    return data;
}

const UnicodeData& unicode_16() noexcept {
    static const UnicodeData data(unicode_16_0_0());
    return data;
}

}  // namespace ucd

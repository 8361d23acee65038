// Unicode character properties and normalisation, from tables generated out of the Unicode
// Character Database (generate.py). Each generated version is a `Tables` set; `UnicodeData`
// answers questions about one set, and the free functions answer them for the newest one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ucd/tables.h"

namespace ucd {

// Values fixed by generate.py.
enum class GeneralCategory : uint8_t {
    Cn, Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps,
    Pe, Pi, Pf, Po, Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co,
};

enum class GraphemeClusterBreak : uint8_t {
    Other, CR, LF, Control, Extend, ZWJ, RegionalIndicator, Prepend,
    SpacingMark, L, V, T, LV, LVT,
};

// Values fixed by generate.py.
enum class EastAsianWidth : uint8_t { N, A, H, W, F, Na };

// Bits of Record::flags.
namespace Flag {
inline constexpr uint8_t XidStart = 0x01;
inline constexpr uint8_t XidContinue = 0x02;
inline constexpr uint8_t DefaultIgnorable = 0x04;
inline constexpr uint8_t WhiteSpace = 0x08;
inline constexpr uint8_t NfcQuickCheckNo = 0x10;
inline constexpr uint8_t NfcQuickCheckMaybe = 0x20;
inline constexpr uint8_t NfkcQuickCheckNo = 0x40;
inline constexpr uint8_t NfkcQuickCheckMaybe = 0x80;
}  // namespace Flag

// Bits of Record::quick_check: the decomposing forms' quick checks (No, else Yes).
namespace QuickCheck {
inline constexpr uint8_t NfdNo = 0x01;
inline constexpr uint8_t NfkdNo = 0x02;
}  // namespace QuickCheck

class UnicodeData {
public:
    explicit constexpr UnicodeData(const Tables& tables) : t_(&tables) {}

    std::string_view version() const noexcept { return t_->version; }

    // The record of a code point; code points above U+10FFFF read as unassigned.
    const Record& record(char32_t c) const noexcept {
        if (c >= 0x110000) c = 0xFFFF;  // a noncharacter: never assigned
        uint32_t block = t_->stage1[c / t_->block_size];
        return t_->records[t_->stage2[block * t_->block_size + c % t_->block_size]];
    }

    bool is_xid_start(char32_t c) const noexcept { return record(c).flags & Flag::XidStart; }
    bool is_xid_continue(char32_t c) const noexcept {
        return record(c).flags & Flag::XidContinue;
    }
    bool is_default_ignorable(char32_t c) const noexcept {
        return record(c).flags & Flag::DefaultIgnorable;
    }
    bool is_white_space(char32_t c) const noexcept {
        return record(c).flags & Flag::WhiteSpace;
    }
    GeneralCategory general_category(char32_t c) const noexcept {
        return static_cast<GeneralCategory>(record(c).general_category);
    }
    GraphemeClusterBreak grapheme_cluster_break(char32_t c) const noexcept {
        return static_cast<GraphemeClusterBreak>(record(c).grapheme_break);
    }
    uint8_t combining_class(char32_t c) const noexcept { return record(c).combining_class; }
    EastAsianWidth east_asian_width(char32_t c) const noexcept {
        return static_cast<EastAsianWidth>(record(c).east_asian_width);
    }

    // The columns a character takes in a terminal, outside East Asian contexts (ambiguous
    // characters are narrow): 0 for nonspacing and enclosing marks, format characters other
    // than the soft hyphen, and the conjoining Hangul vowels and final consonants (they join
    // the syllable before them); 2 for wide and fullwidth characters; 1 for every other one,
    // controls included (callers that draw controls decide for themselves).
    int display_width(char32_t c) const noexcept;

    // The quick-check values of the four forms (UAX 15): whether a character cannot occur in
    // the form at all (No), or may occur depending on its neighbours (Maybe: NFC and NFKC only).
    bool nfc_quick_check_no(char32_t c) const noexcept { return record(c).flags & Flag::NfcQuickCheckNo; }
    bool nfc_quick_check_maybe(char32_t c) const noexcept {
        return record(c).flags & Flag::NfcQuickCheckMaybe;
    }
    bool nfkc_quick_check_no(char32_t c) const noexcept { return record(c).flags & Flag::NfkcQuickCheckNo; }
    bool nfkc_quick_check_maybe(char32_t c) const noexcept {
        return record(c).flags & Flag::NfkcQuickCheckMaybe;
    }
    bool nfd_quick_check_no(char32_t c) const noexcept { return record(c).quick_check & QuickCheck::NfdNo; }
    bool nfkd_quick_check_no(char32_t c) const noexcept { return record(c).quick_check & QuickCheck::NfkdNo; }

    // Normalisation of UTF-8 text. Invalid UTF-8 is read as U+FFFD per bad byte.
    std::string nfc(std::string_view text) const;
    std::string nfkc(std::string_view text) const;
    bool is_nfc(std::string_view text) const;

    // The same over code points.
    std::u32string nfd(std::u32string_view text) const;
    std::u32string nfkd(std::u32string_view text) const;
    std::u32string nfc(std::u32string_view text) const;
    std::u32string nfkc(std::u32string_view text) const;

private:
    std::u32string decompose(std::u32string_view text, bool compat) const;
    void compose(std::u32string& text) const;
    char32_t compose_pair(char32_t first, char32_t second) const;

    const Tables* t_;
};

// The newest generated version (17.0.0).
const UnicodeData& latest() noexcept;
// The 16.0.0 set (the interpreter's unicodedata module answers from it).
const UnicodeData& unicode_16() noexcept;

inline bool is_xid_start(char32_t c) noexcept { return latest().is_xid_start(c); }
inline bool is_xid_continue(char32_t c) noexcept { return latest().is_xid_continue(c); }
inline std::string nfkc(std::string_view text) { return latest().nfkc(text); }

// UTF-8 helpers shared by the normalisers and their callers.
// Decodes the character at text[i], advancing i; a malformed sequence yields U+FFFD and
// advances by one byte.
char32_t decode_utf8(std::string_view text, size_t& i) noexcept;
void append_utf8(std::string& out, char32_t c);
std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);

}  // namespace ucd

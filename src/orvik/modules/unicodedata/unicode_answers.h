// What the unicodedata module answers, over the Unicode 16.0.0 tables of `ucd` and the character
// names of `yarl_unicode_names2` (names never change between versions; a code point unassigned
// in 16.0 has none): general categories, combining classes, names both ways, the four
// normalisation forms and the test whether a text is already in one of them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik {

enum class NormalizationForm : uint8_t { NFC = 0, NFD = 1, NFKC = 2, NFKD = 3 };

// "NFC", "NFD", "NFKC" or "NFKD", exactly; anything else is ValueError "invalid normalization
// form".
std::expected<NormalizationForm, RunError> parse_normalization_form(std::string_view text);

// The two-letter general category ("Lu", ..., "Cn" for unassigned code points).
std::string_view unicode_category(char32_t c);
// The canonical combining class (0 for characters without one).
uint8_t unicode_combining(char32_t c);
// The character's name; none for code points without one (unassigned, controls, surrogates,
// private use, and the ideographs named only through a range, such as Tangut's).
std::optional<std::string> unicode_name(char32_t c);
// The character a name or alias stands for, matched without regard to the case of ASCII
// letters; the names made by rule ("HANGUL SYLLABLE GA", "CJK UNIFIED IDEOGRAPH-4E00") only in
// upper case.
std::optional<char32_t> unicode_lookup(std::string_view name);

// The form of a text, piece by piece: each piece is the form of a run of the text that nothing
// before or after the run changes (a run is cut before a character that begins with a starter
// which cannot compose with what precedes it), so no more than a few hundred characters of the
// text are normalised at once, whatever its length.
class NormalizedPieces {
public:
    NormalizedPieces(NormalizationForm form, std::string_view text) : form_(form), text_(text) {}
    // The next piece (replacing `piece`); false at the end of the text.
    bool next(std::u32string& piece);

private:
    NormalizationForm form_;
    std::string_view text_;
    size_t position_ = 0;
};

// The form of a text (UTF-8 in, code points out), all pieces joined.
std::u32string unicode_normalize(NormalizationForm form, std::string_view text);
// Whether the text is already in the form: the quick check of UAX 15 (a character that cannot
// occur in the form, or a combining mark out of canonical order, says no), and where it cannot
// decide (NFC and NFKC's Maybe), the comparison with the text's normalisation.
bool unicode_is_normalized(NormalizationForm form, std::string_view text);
// Whether the pieces hold exactly the code points of the UTF-8 text, in order, and end with it.
bool text_equals_normalized(std::string_view text, NormalizedPieces& pieces);

}  // namespace orvik

#include "orvik/modules/unicodedata/unicode_answers.h"

#include "ucd/ucd.h"
#include "yarl_unicode_names2/names.h"

namespace orvik {

namespace {

const ucd::UnicodeData& data() { return ucd::unicode_16(); }

// The abbreviations in the order of ucd::GeneralCategory.
constexpr std::string_view kCategories[] = {
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps",
    "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co",
};

bool assigned(char32_t c) { return data().general_category(c) != ucd::GeneralCategory::Cn; }

bool has_ascii_lowercase(std::string_view text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view upper_prefix) {
    if (text.size() < upper_prefix.size()) return false;
    for (size_t i = 0; i < upper_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_prefix[i]) return false;
    }
    return true;
}

// The aliases Unicode 17.0 added to characters that 16.0 already had: the name tables know them,
// 16.0 does not.
constexpr std::string_view kAliasesAfter16[] = {
    "BAMUM LETTER PHASE-B NGGOM",
    "BAMUM LETTER PHASE-B PUNGGAAM",
    "BAMUM LETTER PHASE-C SHETFON",
    "BAMUM LETTER PHASE-E NGGOP",
};

bool equals_ascii_nocase(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() && starts_with_ascii_nocase(text, upper);
}

}  // namespace

std::expected<NormalizationForm, RunError> parse_normalization_form(std::string_view text) {
    if (text == "NFC") return NormalizationForm::NFC;
    if (text == "NFD") return NormalizationForm::NFD;
    if (text == "NFKC") return NormalizationForm::NFKC;
    if (text == "NFKD") return NormalizationForm::NFKD;
    return std::unexpected(RunError::exc(ExcType::ValueError, "invalid normalization form"));
}

std::string_view unicode_category(char32_t c) { return kCategories[static_cast<uint8_t>(data().general_category(c))]; }

uint8_t unicode_combining(char32_t c) { return data().combining_class(c); }

std::optional<std::string> unicode_name(char32_t c) {
    if (!assigned(c)) return std::nullopt;
    return yarl::unicode_names2::character_name(c);
}

std::optional<char32_t> unicode_lookup(std::string_view name) {
    // The names made by rule are matched only as written in upper case; the stored names and
    // aliases in any case.
    if ((starts_with_ascii_nocase(name, "HANGUL SYLLABLE ") || starts_with_ascii_nocase(name, "CJK UNIFIED IDEOGRAPH-")) &&
        has_ascii_lowercase(name))
        return std::nullopt;
    for (std::string_view alias : kAliasesAfter16)
        if (equals_ascii_nocase(name, alias)) return std::nullopt;
    std::optional<char32_t> c = yarl::unicode_names2::character_by_name(name);
    if (!c || !assigned(*c)) return std::nullopt;
    return c;
}

namespace {

bool is_compat(NormalizationForm form) { return form == NormalizationForm::NFKC || form == NormalizationForm::NFKD; }
bool composes(NormalizationForm form) { return form == NormalizationForm::NFC || form == NormalizationForm::NFKC; }

// Whether a run may end before c: c is a starter whose decomposition begins with a starter, and
// in the composing forms that starter cannot be the second of a composition.
bool starts_run(const ucd::UnicodeData& db, NormalizationForm form, char32_t c) {
    if (c < 0x80) return true;
    if (db.combining_class(c) != 0) return false;
    char32_t first = c;
    if (is_compat(form) ? db.nfkd_quick_check_no(c) : db.nfd_quick_check_no(c)) {
        const std::u32string one(1, c);
        first = (is_compat(form) ? db.nfkd(one) : db.nfd(one)).front();
        if (db.combining_class(first) != 0) return false;
    }
    if (composes(form) && (is_compat(form) ? db.nfkc_quick_check_maybe(first) : db.nfc_quick_check_maybe(first)))
        return false;
    return true;
}

// Runs of at least this many characters are normalised together.
constexpr size_t kRunLength = 256;

}  // namespace

bool NormalizedPieces::next(std::u32string& piece) {
    piece.clear();
    if (position_ >= text_.size()) return false;
    const ucd::UnicodeData& db = data();
    std::u32string run;
    while (position_ < text_.size()) {
        size_t at = position_;
        const char32_t c = ucd::decode_utf8(text_, at);
        if (run.size() >= kRunLength && starts_run(db, form_, c)) break;
        run.push_back(c);
        position_ = at;
    }
    switch (form_) {
        case NormalizationForm::NFC: piece = db.nfc(std::u32string_view(run)); break;
        case NormalizationForm::NFD: piece = db.nfd(run); break;
        case NormalizationForm::NFKC: piece = db.nfkc(std::u32string_view(run)); break;
        case NormalizationForm::NFKD: piece = db.nfkd(run); break;
    }
    return true;
}

std::u32string unicode_normalize(NormalizationForm form, std::string_view text) {
    std::u32string out;
    std::u32string piece;
    NormalizedPieces pieces(form, text);
    while (pieces.next(piece)) out += piece;
    return out;
}

bool unicode_is_normalized(NormalizationForm form, std::string_view text) {
    const ucd::UnicodeData& db = data();
    bool maybe = false;
    uint8_t previous_class = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = ucd::decode_utf8(text, i);
        if (c < 0x80) {
            // Class 0 and Yes in every form: it ends any run of combining marks.
            previous_class = 0;
            continue;
        }
        const uint8_t combining_class = db.combining_class(c);
        if (combining_class != 0 && combining_class < previous_class) return false;
        previous_class = combining_class;
        switch (form) {
            case NormalizationForm::NFC:
                if (db.nfc_quick_check_no(c)) return false;
                maybe = maybe || db.nfc_quick_check_maybe(c);
                break;
            case NormalizationForm::NFKC:
                if (db.nfkc_quick_check_no(c)) return false;
                maybe = maybe || db.nfkc_quick_check_maybe(c);
                break;
            case NormalizationForm::NFD:
                if (db.nfd_quick_check_no(c)) return false;
                break;
            case NormalizationForm::NFKD:
                if (db.nfkd_quick_check_no(c)) return false;
                break;
        }
    }
    if (!maybe) return true;
    NormalizedPieces pieces(form, text);
    return text_equals_normalized(text, pieces);
}

bool text_equals_normalized(std::string_view text, NormalizedPieces& pieces) {
    std::u32string piece;
    size_t next = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = ucd::decode_utf8(text, i);
        while (next == piece.size()) {
            if (!pieces.next(piece)) return false;
            next = 0;
        }
        if (piece[next] != c) return false;
        ++next;
    }
    if (next != piece.size()) return false;
    while (pieces.next(piece))
        if (!piece.empty()) return false;
    return true;
}

}  // namespace orvik

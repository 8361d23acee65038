#include "yarl_python_parser/lexer.h"

#include <array>
#include <cstring>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"
#include "yarl_python_parser/byte_search.h"
#include "yarl_python_parser/identifier.h"

namespace yarl::parser {
namespace {

// Keywords of 2 to 8 bytes through a perfect hash: the name's bytes packed into a word with
// the first byte lowest, shifted so that the name fills the high bytes; a mask per length
// rejects first bytes (modulo 64) that start no keyword of that length.
struct KeywordSlot {
    uint64_t key = 0;
    TokenKind kind = TokenKind::Identifier;
};

constexpr uint64_t kKeywordMultiplier = 0x100660B05040103ull;

constexpr uint64_t keyword_key(std::string_view name) {
    uint64_t word = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
    return word << (8 * (8 - name.size()));
}

constexpr unsigned keyword_slot(uint64_t key) {
    return static_cast<unsigned>((key * kKeywordMultiplier) >> 58);
}

struct KeywordTable {
    std::array<KeywordSlot, 64> slots{};
    std::array<uint64_t, 9> first_byte_masks{};
};

// The keyword texts, in kind order (source_text is not constexpr).
constexpr std::string_view kKeywordTexts[] = {
    "and",    "as",     "assert", "async",  "await",  "break", "class",    "continue",
    "def",    "del",    "elif",   "else",   "except", "False", "finally",  "for",
    "from",   "global", "if",     "import", "in",     "is",    "lambda",   "None",
    "nonlocal", "not",  "or",     "pass",   "raise",  "return", "True",    "try",
    "while",  "with",   "yield",  "case",   "lazy",   "match", "type",
};
static_assert(std::size(kKeywordTexts) ==
              static_cast<size_t>(TokenKind::Type) - static_cast<size_t>(TokenKind::And) + 1);

constexpr KeywordTable kKeywordTable = [] {
    KeywordTable table;
    for (size_t i = 0; i < std::size(kKeywordTexts); ++i) {
        std::string_view text = kKeywordTexts[i];
        uint64_t key = keyword_key(text);
        KeywordSlot& slot = table.slots[keyword_slot(key)];
        if (slot.key != 0) throw "keyword hash collision";
        slot.key = key;
        slot.kind = static_cast<TokenKind>(static_cast<unsigned>(TokenKind::And) + i);
        table.first_byte_masks[text.size()] |= uint64_t{1} << (static_cast<unsigned char>(text[0]) % 64);
    }
    return table;
}();

// A name of 2 to 8 bytes at [start, start + len); `avail` bytes may be read from start.
inline TokenKind keyword_or_identifier(const char* start, size_t len, size_t avail) {
    if (!((kKeywordTable.first_byte_masks[len] >> (static_cast<unsigned char>(start[0]) % 64)) & 1)) {
        return TokenKind::Identifier;
    }
    uint64_t word = 0;
    if (avail >= 8) {
        std::memcpy(&word, start, 8);
    } else {
        std::memcpy(&word, start, len);
    }
    uint64_t key = word << (8 * (8 - len));
    const KeywordSlot& slot = kKeywordTable.slots[keyword_slot(key)];
    return slot.key == key ? slot.kind : TokenKind::Identifier;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_radix_digit(char c, int radix) {
    switch (radix) {
        case 16: return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        case 8: return c >= '0' && c <= '7';
        default: return c == '0' || c == '1';
    }
}

// The prefix flags of a one- or two-letter name before a quote, or none.
std::optional<TokenFlags> string_prefix(const char* s, size_t len) {
    auto single = [](char c) -> std::optional<TokenFlags> {
        switch (c) {
            case 'b': case 'B': return TokenFlags::BYTE_STRING;
            case 'f': case 'F': return TokenFlags::F_STRING;
            case 't': case 'T': return TokenFlags::T_STRING;
            case 'u': case 'U': return TokenFlags::UNICODE_STRING;
            case 'r': return TokenFlags::RAW_STRING_LOWERCASE;
            case 'R': return TokenFlags::RAW_STRING_UPPERCASE;
            default: return std::nullopt;
        }
    };
    if (len == 1) return single(s[0]);
    if (len != 2) return std::nullopt;
    auto a = single(s[0]);
    auto b = single(s[1]);
    if (!a || !b) return std::nullopt;
    TokenFlags both = *a | *b;
    TokenFlags raw = both & TokenFlags::RAW_STRING;
    TokenFlags kind = both.without(TokenFlags::RAW_STRING);
    // Exactly one r or R with one of f, t or b.
    if (raw != TokenFlags::RAW_STRING_LOWERCASE && raw != TokenFlags::RAW_STRING_UPPERCASE) {
        return std::nullopt;
    }
    if (kind != TokenFlags::F_STRING && kind != TokenFlags::T_STRING &&
        kind != TokenFlags::BYTE_STRING) {
        return std::nullopt;
    }
    return both;
}

}  // namespace

std::optional<std::strong_ordering> IndentMeasure::compare(IndentMeasure other) const noexcept {
    std::strong_ordering by_column = column <=> other.column;
    std::strong_ordering by_character = character <=> other.character;
    if (by_column != by_character) return std::nullopt;
    return by_column;
}

InterpolatedStringKind OpenInterpolatedString::kind() const noexcept {
    if (flags.contains(TokenFlags::F_STRING)) return InterpolatedStringKind::FString;
    if (flags.contains(TokenFlags::T_STRING)) return InterpolatedStringKind::TString;
    ORVIK_UNREACHABLE("Can only be constructed when f-string or t-string flag is present");
}

Lexer::Lexer(std::string_view source, Mode mode, TextSize start_offset)
    : base_(source.data()), end_(source.data() + source.size()), mode_(mode) {
    if (source.size() > UINT32_MAX) {
        orvik::platform::panic("Lexer only supports files with a size up to 4GB");
    }
    assert_char_boundary(start_offset.raw);
    pos_ = base_ + start_offset.raw;
    token_start_ = pos_;
    if (start_offset.raw == 0 && source.starts_with("\xEF\xBB\xBF")) pos_ += 3;
    if (mode == Mode::ParenthesizedExpression) {
        nesting_ = 1;
        state_ = LinePosition::Other;
    } else {
        nesting_ = 0;
        state_ = LinePosition::AtLineStart;
    }
    start_nesting_ = nesting_;
    current_range_ = TextRange::empty(start_offset);
}

TokenKind Lexer::lex_next_token() {
    current_flags_ = TokenFlags();
    TokenKind kind = lex_token();
    current_kind_ = kind;
    if (kind != TokenKind::Unknown) current_range_ = range_of(token_start_, pos_);
    return kind;
}

TokenKind Lexer::unknown(LexicalError error) {
    current_range_ = error.range;
    errors_.push_back(std::move(error));
    return TokenKind::Unknown;
}

bool Lexer::eat_line_break() noexcept {
    if (pos_ == end_) return false;
    if (*pos_ == '\n') {
        ++pos_;
        return true;
    }
    if (*pos_ == '\r') {
        ++pos_;
        eat('\n');
        return true;
    }
    return false;
}

TokenKind Lexer::lex_token() {
    if (!interpolated_strings_.empty()) {
        if (!interpolated_strings_.back().in_replacement_field(nesting_)) {
            if (auto kind = lex_interpolated_string_text_or_end()) return *kind;
        }
    } else if (dedent_target_) [[unlikely]] {
        if (auto kind = pending_dedent()) return *kind;
    }

    if (state_ == LinePosition::AtLineStart) {
        if (auto kind = read_indentation()) return *kind;
    } else if (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == '\f' || *pos_ == '\\')) {
        if (auto kind = skip_blanks()) return *kind;
    }

    token_start_ = pos_;
    if (pos_ == end_) [[unlikely]] return lex_end_of_text();
    char c = *pos_;
    if (static_cast<unsigned char>(c) >= 0x80) [[unlikely]] {
        size_t i = static_cast<size_t>(pos_ - base_);
        char32_t cp = ucd::decode_utf8(source(), i);
        if (ucd::is_xid_start(cp)) {
            pos_ = base_ + i;
            return lex_non_ascii_name(token_start_);
        }
        return lex_unexpected_character(pos_);
    }
    ++pos_;
    switch (c) {
        case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h':
        case 'i': case 'j': case 'k': case 'l': case 'm': case 'n': case 'o': case 'p':
        case 'q': case 'r': case 's': case 't': case 'u': case 'v': case 'w': case 'x':
        case 'y': case 'z': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
        case 'G': case 'H': case 'I': case 'J': case 'K': case 'L': case 'M': case 'N':
        case 'O': case 'P': case 'Q': case 'R': case 'S': case 'T': case 'U': case 'V':
        case 'W': case 'X': case 'Y': case 'Z': case '_':
            return lex_name_or_keyword();
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        case '8': case '9':
            return lex_number(c);
        case '"': case '\'':
            return lex_string(c);
        case '\n': case '\r':
            return lex_line_break(c);
        case '#':
            return lex_comment();
        default:
            if (mode_ == Mode::Ipython && at_ipython_escape_start(c)) {
                return lex_ipython_escape_command();
            }
            return lex_operator(c);
    }
}

std::optional<TokenKind> Lexer::pending_dedent() {
    IndentMeasure target = *dedent_target_;
    dedent_target_.reset();
    token_start_ = pos_;
    IndentMeasure top = indentations_.empty() ? IndentMeasure{} : indentations_.back();
    auto order = top.compare(target);
    if (!order) return unknown(LexicalError::simple(LexicalErrorKind::UnindentMismatch, range_of(pos_, pos_)));
    if (*order != std::strong_ordering::greater) return std::nullopt;
    dedent_target_ = target;
    indentations_.pop();
    IndentMeasure new_top = indentations_.empty() ? IndentMeasure{} : indentations_.back();
    auto next = target.compare(new_top);
    if (!next || *next == std::strong_ordering::greater) {
        return unknown(LexicalError::simple(LexicalErrorKind::UnindentMismatch, range_of(pos_, pos_)));
    }
    return TokenKind::Dedent;
}

std::optional<TokenKind> Lexer::read_indentation() {
    const char* line_start = pos_;
    IndentMeasure level;
    while (pos_ < end_) {
        char c = *pos_;
        if (c == ' ') {
            level.add_space();
            ++pos_;
        } else if (c == '\t') {
            level.add_tab();
            ++pos_;
        } else if (c == '\f') {
            level = IndentMeasure{};
            ++pos_;
        } else if (c == '\\') {
            const char* backslash = pos_++;
            if (!eat_line_break()) {
                token_start_ = backslash;
                return unknown(LexicalError::simple(LexicalErrorKind::BadLineContinuation,
                                                    range_of(backslash, backslash + 1)));
            }
            if (pos_ == end_) {
                return unknown(LexicalError::simple(LexicalErrorKind::UnexpectedEof,
                                                    range_of(line_start, end_)));
            }
            // Past the first column, the blanks of the continued line do not count.
            if (!level.is_zero()) {
                while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == '\f')) ++pos_;
            }
        } else {
            break;
        }
    }
    if (pos_ == end_) return std::nullopt;
    char c = *pos_;
    if (c == '\n' || c == '\r' || c == '#' || c == '\0') return std::nullopt;  // a blank line

    state_ = LinePosition::InsideLine;
    token_start_ = line_start;
    IndentMeasure top = indentations_.empty() ? IndentMeasure{} : indentations_.back();
    auto order = level.compare(top);
    if (!order) {
        return unknown(LexicalError::simple(LexicalErrorKind::UnindentMismatch,
                                            range_of(line_start, pos_)));
    }
    if (*order == std::strong_ordering::equal) return std::nullopt;
    if (*order == std::strong_ordering::greater) {
        indentations_.push(level);
        return TokenKind::Indent;
    }
    dedent_target_ = level;
    indentations_.pop();
    IndentMeasure new_top = indentations_.empty() ? IndentMeasure{} : indentations_.back();
    auto next = level.compare(new_top);
    if (!next || *next == std::strong_ordering::greater) {
        return unknown(LexicalError::simple(LexicalErrorKind::UnindentMismatch,
                                            range_of(line_start, pos_)));
    }
    token_start_ = pos_;
    return TokenKind::Dedent;
}

std::optional<TokenKind> Lexer::skip_blanks() {
    const char* blanks_start = pos_;
    while (pos_ < end_) {
        char c = *pos_;
        if (c == ' ' || c == '\t' || c == '\f') {
            ++pos_;
        } else if (c == '\\') {
            const char* backslash = pos_++;
            if (!eat_line_break()) {
                return unknown(LexicalError::simple(LexicalErrorKind::BadLineContinuation,
                                                    range_of(backslash, backslash + 1)));
            }
            if (pos_ == end_) {
                return unknown(LexicalError::simple(LexicalErrorKind::UnexpectedEof,
                                                    range_of(blanks_start, end_)));
            }
        } else {
            break;
        }
    }
    return std::nullopt;
}

TokenKind Lexer::lex_end_of_text() {
    while (!interpolated_strings_.empty()) {
        const OpenInterpolatedString& open = interpolated_strings_.back();
        nesting_ = open.nesting;
        push_error(LexicalError::interpolated(open.kind() == InterpolatedStringKind::TString,
                                              InterpolationErrorKind::UnterminatedText,
                                              range_of(end_, end_)));
        interpolated_strings_.pop();
    }
    if (nesting_ > start_nesting_) {
        nesting_ = 0;
        return unknown(LexicalError::simple(LexicalErrorKind::UnexpectedEof, range_of(end_, end_)));
    }
    if (state_ == LinePosition::AfterAssignSign || state_ == LinePosition::Other) {
        state_ = LinePosition::AtLineStart;
        return TokenKind::Newline;
    }
    if (!indentations_.empty()) {
        indentations_.pop();
        return TokenKind::Dedent;
    }
    return TokenKind::EndOfFile;
}

TokenKind Lexer::lex_name_or_keyword() {
    const char* start = pos_ - 1;
    pos_ += ascii_identifier_run(pos_, static_cast<size_t>(end_ - pos_));
    size_t len = static_cast<size_t>(pos_ - start);
    if (pos_ < end_) {
        char next = *pos_;
        if ((next == '"' || next == '\'') && len <= 2) {
            if (auto prefix = string_prefix(start, len)) {
                current_flags_ = *prefix;
                ++pos_;
                if (prefix->is_interpolated_string()) return lex_interpolated_string_start(next);
                return lex_string(next);
            }
        } else if (static_cast<unsigned char>(next) >= 0x80) {
            size_t i = static_cast<size_t>(pos_ - base_);
            if (ucd::is_xid_continue(ucd::decode_utf8(source(), i))) {
                pos_ = base_ + i;
                return lex_non_ascii_name(start);
            }
        }
    }
    state_ = LinePosition::Other;
    if (len >= 2 && len <= 8) {
        return keyword_or_identifier(start, len, static_cast<size_t>(end_ - start));
    }
    return TokenKind::Identifier;
}

TokenKind Lexer::lex_non_ascii_name(const char* /*start*/) {
    // The part read so far belongs to the name; go on up to the first character that
    // continues no identifier.
    while (pos_ < end_) {
        unsigned char b = static_cast<unsigned char>(*pos_);
        if (b < 0x80) {
            if (!kIdentifierByte[b]) break;
            ++pos_;
            continue;
        }
        size_t i = static_cast<size_t>(pos_ - base_);
        if (!ucd::is_xid_continue(ucd::decode_utf8(source(), i))) break;
        pos_ = base_ + i;
    }
    current_flags_ = TokenFlags::NON_ASCII_IDENTIFIER;
    state_ = LinePosition::Other;
    return TokenKind::Identifier;
}

TokenKind Lexer::lex_unexpected_character(const char* start) {
    size_t i = static_cast<size_t>(start - base_);
    char32_t c = ucd::decode_utf8(source(), i);
    pos_ = base_ + i;
    state_ = LinePosition::Other;
    return unknown(LexicalError::unexpected_character(c, range_of(start, pos_)));
}

TokenKind Lexer::lex_number(char first) {
    const char* start = pos_ - 1;
    state_ = LinePosition::Other;
    if (first == '0') {
        char letter = static_cast<char>(peek() | 0x20);
        int radix = letter == 'x' ? 16 : letter == 'o' ? 8 : letter == 'b' ? 2 : 0;
        if (radix != 0) {
            ++pos_;
            bool any = false;
            while (pos_ < end_) {
                if (is_radix_digit(*pos_, radix)) {
                    ++pos_;
                } else if (*pos_ == '_' && is_radix_digit(peek_at(1), radix)) {
                    pos_ += 2;
                } else {
                    break;
                }
                any = true;
            }
            if (!any) {
                return unknown(LexicalError::other("ParseIntError { kind: Empty }",
                                                   range_of(start, pos_)));
            }
            return TokenKind::Int;
        }
    }
    return lex_decimal(start, false);
}

TokenKind Lexer::lex_decimal(const char* start, bool leading_dot) {
    state_ = LinePosition::Other;
    bool leading_zero = *start == '0';
    bool nonzero_after_zero = false;
    // A run of digits, "_" only before a digit.
    auto decimal_run = [&](bool track_zeros) {
        while (pos_ < end_) {
            char c = *pos_;
            if (is_digit(c)) {
                if (track_zeros && c != '0') nonzero_after_zero = true;
                ++pos_;
            } else if (c == '_' && is_digit(peek_at(1))) {
                if (track_zeros && pos_[1] != '0') nonzero_after_zero = true;
                pos_ += 2;
            } else {
                break;
            }
        }
    };
    bool is_float = false;
    if (!leading_dot) decimal_run(leading_zero);
    if (leading_dot || peek() == '.') {
        if (!leading_dot) ++pos_;
        if (peek() == '_') {
            const char* underscore = pos_++;
            return unknown(LexicalError::other("Invalid Syntax", range_of(underscore, pos_)));
        }
        decimal_run(false);
        is_float = true;
    }
    char e = peek();
    if (e == 'e' || e == 'E') {
        char next = peek_at(1);
        if (is_digit(next)) {
            pos_ += 1;
            decimal_run(false);
            is_float = true;
        } else if ((next == '+' || next == '-') && is_digit(peek_at(2))) {
            pos_ += 2;
            decimal_run(false);
            is_float = true;
        }
    }
    if (peek() == 'j' || peek() == 'J') {
        ++pos_;
        return TokenKind::Complex;
    }
    if (is_float) return TokenKind::Float;
    if (leading_zero && nonzero_after_zero) {
        return unknown(
            LexicalError::other("Invalid decimal integer literal", range_of(start, pos_)));
    }
    return TokenKind::Int;
}

TokenKind Lexer::lex_string(char quote) {
    state_ = LinePosition::Other;
    if (quote == '"') current_flags_ |= TokenFlags::DOUBLE_QUOTES;
    bool triple = false;
    if (peek() == quote && peek_at(1) == quote) {
        pos_ += 2;
        triple = true;
        current_flags_ |= TokenFlags::TRIPLE_QUOTED_STRING;
    }
    // A hit is escaped when an odd number of backslashes precedes it; the opening quote
    // bounds the count.
    auto escaped = [](const char* p) {
        size_t backslashes = 0;
        while (p[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\') ++backslashes;
        return (backslashes & 1) != 0;
    };
    while (true) {
        const char* hit = triple ? find_byte(pos_, end_, quote)
                                 : find_first_of(pos_, end_, quote, '\n', '\r');
        if (hit == end_) break;
        if (escaped(hit)) {
            pos_ = hit + 1;
            if (*hit == '\r' && pos_ < end_ && *pos_ == '\n') ++pos_;
            continue;
        }
        if (*hit == quote) {
            pos_ = hit + 1;
            if (!triple) return TokenKind::String;
            if (peek() == quote && peek_at(1) == quote) {
                pos_ += 2;
                return TokenKind::String;
            }
            continue;
        }
        // An unescaped line break ends a single-quoted string before it.
        pos_ = hit;
        current_flags_ |= TokenFlags::UNCLOSED_STRING;
        push_error(LexicalError::simple(LexicalErrorKind::MissingClosingQuote,
                                        range_of(token_start_, pos_)));
        return TokenKind::String;
    }
    pos_ = end_;
    current_flags_ |= TokenFlags::UNCLOSED_STRING;
    push_error(
        LexicalError::simple(LexicalErrorKind::MissingClosingQuote, range_of(token_start_, pos_)));
    return TokenKind::String;
}

TokenKind Lexer::lex_line_break(char c) {
    if (c == '\r') eat('\n');
    if (nesting_ == 0 &&
        (state_ == LinePosition::AfterAssignSign || state_ == LinePosition::Other)) {
        state_ = LinePosition::AtLineStart;
        return TokenKind::Newline;
    }
    if (!interpolated_strings_.empty()) {
        OpenInterpolatedString& open = interpolated_strings_.back();
        if (open.in_format_spec(nesting_)) --open.format_spec_depth;
    }
    return TokenKind::NonLogicalNewline;
}

TokenKind Lexer::lex_comment() {
    pos_ = find_first_of(pos_, end_, '\n', '\r');
    return TokenKind::Comment;
}

bool Lexer::at_ipython_escape_start(char c) const noexcept {
    switch (c) {
        case '!': case '%':
            if (state_ == LinePosition::AfterAssignSign && nesting_ == 0) return true;
            [[fallthrough]];
        case '?': case '/': case ',': case ';':
            return state_ == LinePosition::AtLineStart || state_ == LinePosition::InsideLine;
        default:
            return false;
    }
}

TokenKind Lexer::lex_ipython_escape_command() {
    while (pos_ < end_) {
        char c = *pos_;
        if (c == '\n' || c == '\r' || c == '\0') break;
        ++pos_;
        if (c == '\\' && pos_ < end_ && (*pos_ == '\n' || *pos_ == '\r')) eat_line_break();
    }
    state_ = LinePosition::Other;
    return TokenKind::IpyEscapeCommand;
}

TokenKind Lexer::lex_colon() {
    if (!interpolated_strings_.empty()) {
        OpenInterpolatedString& open = interpolated_strings_.back();
        uint32_t count = open.open_count(nesting_);
        if (count > open.format_spec_depth && count - open.format_spec_depth == 1) {
            ++open.format_spec_depth;
            return TokenKind::Colon;
        }
    }
    return eat('=') ? TokenKind::ColonEqual : TokenKind::Colon;
}

TokenKind Lexer::lex_rbrace() {
    if (!interpolated_strings_.empty()) {
        OpenInterpolatedString& open = interpolated_strings_.back();
        if (open.nesting == nesting_) {
            return unknown(LexicalError::interpolated(
                open.kind() == InterpolatedStringKind::TString,
                InterpolationErrorKind::LoneClosingBrace, range_of(token_start_, pos_)));
        }
        if (open.in_format_spec(nesting_)) --open.format_spec_depth;
    }
    if (nesting_ > 0) --nesting_;
    return TokenKind::Rbrace;
}

TokenKind Lexer::lex_operator(char c) {
    LinePosition before = state_;
    state_ = LinePosition::Other;
    switch (c) {
        case '(': ++nesting_; return TokenKind::Lpar;
        case '[': ++nesting_; return TokenKind::Lsqb;
        case '{': ++nesting_; return TokenKind::Lbrace;
        case ')': if (nesting_ > 0) --nesting_; return TokenKind::Rpar;
        case ']': if (nesting_ > 0) --nesting_; return TokenKind::Rsqb;
        case '}': {
            TokenKind kind = lex_rbrace();
            if (kind == TokenKind::Unknown) state_ = before;
            return kind;
        }
        case ':': return lex_colon();
        case '=':
            if (eat('=')) return TokenKind::EqEqual;
            state_ = LinePosition::AfterAssignSign;
            return TokenKind::Equal;
        case '!': return eat('=') ? TokenKind::NotEqual : TokenKind::Exclamation;
        case '<':
            if (eat('<')) return eat('=') ? TokenKind::LeftShiftEqual : TokenKind::LeftShift;
            return eat('=') ? TokenKind::LessEqual : TokenKind::Less;
        case '>':
            if (eat('>')) return eat('=') ? TokenKind::RightShiftEqual : TokenKind::RightShift;
            return eat('=') ? TokenKind::GreaterEqual : TokenKind::Greater;
        case '*':
            if (eat('=')) return TokenKind::StarEqual;
            if (eat('*')) return eat('=') ? TokenKind::DoubleStarEqual : TokenKind::DoubleStar;
            return TokenKind::Star;
        case '/':
            if (eat('=')) return TokenKind::SlashEqual;
            if (eat('/')) return eat('=') ? TokenKind::DoubleSlashEqual : TokenKind::DoubleSlash;
            return TokenKind::Slash;
        case '-':
            if (eat('=')) return TokenKind::MinusEqual;
            return eat('>') ? TokenKind::Rarrow : TokenKind::Minus;
        case '+': return eat('=') ? TokenKind::PlusEqual : TokenKind::Plus;
        case '%': return eat('=') ? TokenKind::PercentEqual : TokenKind::Percent;
        case '&': return eat('=') ? TokenKind::AmperEqual : TokenKind::Amper;
        case '^': return eat('=') ? TokenKind::CircumflexEqual : TokenKind::CircumFlex;
        case '|': return eat('=') ? TokenKind::VbarEqual : TokenKind::Vbar;
        case '@': return eat('=') ? TokenKind::AtEqual : TokenKind::At;
        case '~': return TokenKind::Tilde;
        case ',': return TokenKind::Comma;
        case ';': return TokenKind::Semi;
        case '.':
            if (is_digit(peek())) return lex_decimal(pos_ - 1, true);
            if (peek() == '.' && peek_at(1) == '.') {
                pos_ += 2;
                return TokenKind::Ellipsis;
            }
            return TokenKind::Dot;
        case '?':
            if (mode_ == Mode::Ipython) return TokenKind::Question;
            break;
        default:
            break;
    }
    return lex_unexpected_character(pos_ - 1);
}

LexerSnapshot Lexer::checkpoint() const {
    return LexerSnapshot{current_kind_,
                         current_range_,
                         current_flags_,
                         static_cast<uint32_t>(pos_ - base_),
                         state_,
                         nesting_,
                         indentations_,
                         dedent_target_,
                         interpolated_strings_,
                         errors_.size()};
}

void Lexer::assert_char_boundary(uint32_t offset) const {
    size_t size = static_cast<size_t>(end_ - base_);
    ORVIK_ASSERT_MSG(offset <= size && (offset == size ||
                                        (static_cast<unsigned char>(base_[offset]) & 0xC0) != 0x80),
                     "offset {} is not a character boundary of the source", offset);
}

void Lexer::rewind(const LexerSnapshot& snapshot) {
    assert_char_boundary(snapshot.cursor);
    current_kind_ = snapshot.current_kind;
    current_range_ = snapshot.current_range;
    current_flags_ = snapshot.current_flags;
    pos_ = base_ + snapshot.cursor;
    state_ = snapshot.state;
    nesting_ = snapshot.nesting;
    indentations_ = snapshot.indentations;
    dedent_target_ = snapshot.dedent_target;
    interpolated_strings_ = snapshot.interpolated_strings;
    if (errors_.size() > snapshot.error_count) {
        errors_.erase(errors_.begin() + static_cast<ptrdiff_t>(snapshot.error_count),
                      errors_.end());
    }
}

TokenKind Lexer::reread_from(TextSize offset) {
    assert_char_boundary(offset.raw);
    pos_ = base_ + offset.raw;
    state_ = LinePosition::Other;
    return lex_next_token();
}

}  // namespace yarl::parser

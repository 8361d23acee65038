// The f-string and t-string parts of the lexer: start tokens, literal text, end tokens, and
// the repair of an inner string whose quote was meant to close the enclosing one.
#include "yarl_python_parser/lexer.h"

namespace yarl::parser {

TokenKind Lexer::lex_interpolated_string_start(char quote) {
    state_ = LinePosition::Other;
    if (quote == '"') current_flags_ |= TokenFlags::DOUBLE_QUOTES;
    if (peek() == quote && peek_at(1) == quote) {
        pos_ += 2;
        current_flags_ |= TokenFlags::TRIPLE_QUOTED_STRING;
    }
    OpenInterpolatedString open{nesting_, 0, current_flags_};
    TokenKind kind = open.kind() == InterpolatedStringKind::FString ? TokenKind::FStringStart
                                                                    : TokenKind::TStringStart;
    interpolated_strings_.push(open);
    return kind;
}

std::optional<TokenKind> Lexer::lex_interpolated_string_text_or_end() {
    const OpenInterpolatedString open = interpolated_strings_.back();
    const bool t_string = open.kind() == InterpolatedStringKind::TString;
    const char quote = open.flags.quote_char();
    const bool triple = open.flags.is_triple_quoted();
    auto closing_next = [&] {
        return peek() == quote && (!triple || (peek_at(1) == quote && peek_at(2) == quote));
    };

    token_start_ = pos_;
    if (closing_next()) {
        pos_ += triple ? 3 : 1;
        current_flags_ = open.flags;
        interpolated_strings_.pop();
        return t_string ? TokenKind::TStringEnd : TokenKind::FStringEnd;
    }

    // The string ends without its closing quote: the context goes, the error is recorded and
    // the flag stays on whatever token comes next.
    auto unterminated = [&](InterpolationErrorKind kind) {
        nesting_ = open.nesting;
        interpolated_strings_.pop();
        current_flags_ |= TokenFlags::UNCLOSED_STRING;
        push_error(LexicalError::interpolated(t_string, kind, range_of(token_start_, pos_)));
    };

    const bool in_format_spec = open.in_format_spec(nesting_);
    const bool raw = open.flags.intersects(TokenFlags::RAW_STRING);
    bool in_named_escape = false;
    while (true) {
        if (pos_ == end_) {
            unterminated(triple ? InterpolationErrorKind::UnterminatedTripleText
                                : InterpolationErrorKind::UnterminatedText);
            break;
        }
        char c = *pos_;
        if (c == '\\') {
            ++pos_;
            char next = peek();
            if (next == '{' || next == '}') continue;  // the brace rules decide
            if (!raw && next == 'N' && peek_at(1) == '{') {
                pos_ += 2;
                in_named_escape = true;
                continue;
            }
            if (pos_ == end_) continue;
            if (next == '\r' && peek_at(1) == '\n') {
                pos_ += 2;
            } else {
                ++pos_;
            }
            continue;
        }
        if (c == '{') {
            if (peek_at(1) == '{' && !in_format_spec) {
                pos_ += 2;
                continue;
            }
            break;
        }
        if (c == '}') {
            if (in_named_escape) {
                ++pos_;
                in_named_escape = false;
                continue;
            }
            if (peek_at(1) == '}' && !in_format_spec) {
                pos_ += 2;
                continue;
            }
            break;
        }
        if ((c == '\n' || c == '\r') && !triple) {
            unterminated(in_format_spec ? InterpolationErrorKind::FormatSpecNewline
                                        : InterpolationErrorKind::UnterminatedText);
            break;
        }
        if (c == quote && closing_next()) break;
        ++pos_;
    }
    if (pos_ != token_start_) {
        current_flags_ = open.flags;
        return t_string ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    }
    return std::nullopt;
}

bool Lexer::relex_inner_string_as_end(InterpolatedStringKind kind) {
    if (interpolated_strings_.empty() || current_kind_ != TokenKind::String) return false;
    TokenFlags flags = current_flags_;
    if (!flags.contains(TokenFlags::UNCLOSED_STRING)) return false;
    if (flags.intersects(TokenFlags::UNICODE_STRING | TokenFlags::RAW_STRING |
                         TokenFlags::BYTE_STRING)) {
        return false;
    }
    const OpenInterpolatedString open = interpolated_strings_.back();
    if (flags.quote_char() != open.flags.quote_char() ||
        flags.is_triple_quoted() != open.flags.is_triple_quoted()) {
        return false;
    }
    const uint32_t quote_len = flags.is_triple_quoted() ? 3 : 1;
    const char* quote_start = base_ + current_range_.start().raw;
    const char* p = quote_start + quote_len;
    while (p < end_ && (*p == ' ' || *p == '\t' || *p == '\f')) ++p;
    if (p != end_ && *p != '\n' && *p != '\r' && *p != '#') return false;

    if (!errors_.empty() && errors_.back().kind == LexicalErrorKind::MissingClosingQuote &&
        errors_.back().range == current_range_) {
        errors_.pop_back();
    }
    current_kind_ =
        kind == InterpolatedStringKind::FString ? TokenKind::FStringEnd : TokenKind::TStringEnd;
    current_range_ = range_of(quote_start, quote_start + quote_len);
    current_flags_ = TokenFlags();
    nesting_ = open.nesting;
    interpolated_strings_.pop();
    pos_ = quote_start + quote_len;
    return true;
}

void Lexer::reread_prefix_as_name() {
    if (!errors_.empty() && errors_.back().kind == LexicalErrorKind::MissingClosingQuote &&
        errors_.back().range == current_range_) {
        errors_.pop_back();
    }
    current_kind_ = TokenKind::Identifier;
    current_range_ = TextRange::at(current_range_.start(), TextSize(1));
    current_flags_ = TokenFlags();
    pos_ = base_ + current_range_.end().raw;
    state_ = LinePosition::Other;
}

}  // namespace yarl::parser

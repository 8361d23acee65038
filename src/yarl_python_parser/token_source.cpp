#include "yarl_python_parser/token_source.h"

#include <bit>

namespace yarl::parser {

TokenSource::TokenSource(std::string_view source, Mode mode, TextSize start_offset)
    : lexer_(source, mode, start_offset) {
    // About one token per eight bytes of source.
    size_t remaining = source.size() - start_offset.raw;
    if (remaining >= 1024) tokens_.reserve(std::bit_floor(remaining / 8));
    lexer_.lex_next_token();
    skip_trivia();
}

void TokenSource::skip_trivia() {
    while (ast::is_trivia(lexer_.current_kind())) {
        tokens_.push_back(lexer_.current_token());
        lexer_.lex_next_token();
    }
}

void TokenSource::bump() {
    tokens_.push_back(lexer_.current_token());
    lexer_.lex_next_token();
    skip_trivia();
}

void TokenSource::bump_as(TokenKind recorded_kind) {
    ast::Token token = lexer_.current_token();
    token.kind = recorded_kind;
    tokens_.push_back(token);
    lexer_.lex_next_token();
    skip_trivia();
}

TokenKind TokenSource::peek() {
    LexerSnapshot snapshot = lexer_.checkpoint();
    TokenKind kind;
    do {
        kind = lexer_.lex_next_token();
    } while (ast::is_trivia(kind));
    lexer_.rewind(snapshot);
    return kind;
}

std::pair<TokenKind, TokenKind> TokenSource::peek2() {
    LexerSnapshot snapshot = lexer_.checkpoint();
    TokenKind first;
    do {
        first = lexer_.lex_next_token();
    } while (ast::is_trivia(first));
    TokenKind second;
    do {
        second = lexer_.lex_next_token();
    } while (ast::is_trivia(second));
    lexer_.rewind(snapshot);
    return {first, second};
}

void TokenSource::rewind(const TokenSourceCheckpoint& checkpoint) {
    lexer_.rewind(checkpoint.lexer);
    tokens_.resize(checkpoint.token_count);
}

void TokenSource::relex_line_break() {
    // The earliest non-logical newline of the trailing run of trivia, comments skipped.
    std::optional<size_t> reread;
    for (size_t i = tokens_.size(); i-- > 0;) {
        TokenKind kind = tokens_[i].kind;
        if (kind == TokenKind::Comment) continue;
        if (kind != TokenKind::NonLogicalNewline) break;
        reread = i;
    }
    uint32_t nesting = lexer_.nesting();
    if (!reread) {
        if (nesting > 0) lexer_.set_nesting(nesting - 1);
        return;
    }
    if (nesting == 0) return;
    lexer_.set_nesting(nesting - 1);
    TokenFlags flags = lexer_.current_flags();
    if (flags.contains(TokenFlags::TRIPLE_QUOTED_STRING) && flags.is_interpolated_string()) {
        return;
    }
    if (ast::is_closing_bracket(lexer_.current_kind())) {
        // Reading that bracket again lowers the nesting once more.
        lexer_.set_nesting(nesting);
    }
    TextSize at = tokens_[*reread].range.start();
    tokens_.resize(*reread);
    lexer_.reread_from(at);
    skip_trivia();
}

}  // namespace yarl::parser

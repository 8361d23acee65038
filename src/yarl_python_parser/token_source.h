// The lexer plus the list of every token handed out, trivia included: what the parser reads
// tokens through. The parser sees one current token, never a trivia token; comments and
// non-logical newlines are recorded as they are passed.
#pragma once

#include <utility>
#include <vector>

#include "yarl_python_ast/token.h"
#include "yarl_python_parser/lexer.h"

namespace yarl::parser {

struct TokenSourceCheckpoint {
    LexerSnapshot lexer;
    size_t token_count;
};

class TokenSource {
public:
    // Lexes up to the first token that is not trivia, recording the trivia before it.
    TokenSource(std::string_view source, Mode mode, TextSize start_offset = TextSize(0));

    TokenKind current_kind() const noexcept { return lexer_.current_kind(); }
    TextRange current_range() const noexcept { return lexer_.current_range(); }
    TokenFlags current_flags() const noexcept { return lexer_.current_flags(); }

    // Records the current token and moves to the next non-trivia token (recording the trivia
    // passed on the way).
    void bump();
    // The same, recording the token under another kind (a soft keyword read as a name).
    void bump_as(TokenKind recorded_kind);
    // The kinds of the next one or two non-trivia tokens after the current one; nothing is
    // consumed or recorded.
    TokenKind peek();
    std::pair<TokenKind, TokenKind> peek2();

    TokenSourceCheckpoint checkpoint() const { return {lexer_.checkpoint(), tokens_.size()}; }
    void rewind(const TokenSourceCheckpoint& checkpoint);

    // The parser gives up on an unclosed bracket: lets a line break read inside it end the
    // logical line after all, re-reading from that line break under a lower nesting.
    void relex_line_break();
    bool relex_inner_string_as_end(InterpolatedStringKind kind) {
        return lexer_.relex_inner_string_as_end(kind);
    }

    const std::vector<ast::Token>& tokens() const noexcept { return tokens_; }
    const std::vector<LexicalError>& errors() const noexcept { return lexer_.errors(); }
    Lexer& lexer() noexcept { return lexer_; }

    // Hands over the recorded tokens and the lexer's errors.
    std::pair<std::vector<ast::Token>, std::vector<LexicalError>> finish() {
        return {std::move(tokens_), lexer_.finish()};
    }

private:
    void skip_trivia();

    Lexer lexer_;
    std::vector<ast::Token> tokens_;
};

}  // namespace yarl::parser

// The lexer: Python source text to tokens, one token per call.
//
// It never stops at an error: it records a LexicalError, yields an Unknown token (or, for some
// string errors, a normal token with a flag) and goes on. It keeps the layout state the grammar
// needs (indentation levels, bracket nesting, whether a line break ends a logical line) and the
// stack of open f-strings and t-strings, and offers cheap checkpoints for lookahead. Values
// are never computed: the parser re-reads a token's text from the source.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "yarl_python_ast/token.h"
#include "yarl_python_parser/inline_stack.h"
#include "yarl_python_parser/lexical_error.h"
#include "yarl_python_parser/mode.h"

namespace yarl::parser {

using ast::TokenFlags;
using ast::TokenKind;

// Where the lexer stands in a line.
enum class LinePosition : uint8_t {
    AtLineStart = 0,      // at the start of the text or right after a Newline
    InsideLine = 1,       // the indentation of a non-blank line has been read
    AfterAssignSign = 2,  // the last token was `=`
    Other = 3,            // inside a logical line
};

// An indentation level: a space adds 1 to both counts; a tab adds 1 character and moves the
// column to the next multiple of 2. Two levels compare only when both counts agree.
struct IndentMeasure {
    uint32_t column = 0;
    uint32_t character = 0;

    void add_space() noexcept {
        ++column;
        ++character;
    }
    void add_tab() noexcept {
        column = (column & ~1u) + 2;
        ++character;
    }
    bool is_zero() const noexcept { return column == 0 && character == 0; }
    // Less, equal or greater when both counts agree; nothing for mixed tabs and spaces.
    std::optional<std::strong_ordering> compare(IndentMeasure other) const noexcept;
    bool operator==(const IndentMeasure&) const = default;
};

enum class InterpolatedStringKind : uint8_t { FString, TString };

// One open f-string or t-string.
struct OpenInterpolatedString {
    uint32_t nesting = 0;            // the bracket nesting when the string started
    uint32_t format_spec_depth = 0;  // format specs open inside its current fields
    TokenFlags flags;                // quote, triple-quote and prefix bits

    InterpolatedStringKind kind() const noexcept;
    // Brackets opened since the string started (0 when fewer).
    uint32_t open_count(uint32_t lexer_nesting) const noexcept {
        return lexer_nesting > nesting ? lexer_nesting - nesting : 0;
    }
    bool in_replacement_field(uint32_t lexer_nesting) const noexcept {
        return open_count(lexer_nesting) > format_spec_depth;
    }
    bool in_format_spec(uint32_t lexer_nesting) const noexcept {
        return format_spec_depth != 0 && open_count(lexer_nesting) <= format_spec_depth;
    }
};

// Everything needed to put the lexer back exactly where it was.
struct LexerSnapshot {
    TokenKind current_kind;
    TextRange current_range;
    TokenFlags current_flags;
    uint32_t cursor;
    LinePosition state;
    uint32_t nesting;
    InlineStack<IndentMeasure, 16> indentations;
    std::optional<IndentMeasure> dedent_target;
    InlineStack<OpenInterpolatedString, 4> interpolated_strings;
    size_t error_count;
};

class Lexer {
public:
    // The source is the caller's text cut at the end of the region to lex; offsets count from
    // its start. Lexing starts at start_offset (a character boundary); at offset 0 a leading
    // byte-order mark is skipped. Fatal for texts of 4 GiB or more.
    Lexer(std::string_view source, Mode mode, TextSize start_offset = TextSize(0));

    // Lexes one token, makes it current and returns its kind.
    TokenKind lex_next_token();

    TokenKind current_kind() const noexcept { return current_kind_; }
    TextRange current_range() const noexcept { return current_range_; }
    TokenFlags current_flags() const noexcept { return current_flags_; }
    ast::Token current_token() const noexcept {
        return ast::Token{current_range_, current_flags_, current_kind_};
    }
    std::string_view source() const noexcept {
        return std::string_view(base_, static_cast<size_t>(end_ - base_));
    }
    Mode mode() const noexcept { return mode_; }

    LexerSnapshot checkpoint() const;
    // Restores a snapshot; the errors recorded since it are dropped.
    void rewind(const LexerSnapshot& snapshot);

    const std::vector<LexicalError>& errors() const noexcept { return errors_; }
    // Hands over the recorded errors.
    std::vector<LexicalError> finish() { return std::move(errors_); }

    // Repairs a plain unclosed string whose quote was meant to close the enclosing f-string or
    // t-string (see lexer_interpolated_string.cpp). Returns whether it acted.
    bool relex_inner_string_as_end(InterpolatedStringKind kind);

    // The current token is an unclosed raw string whose `r` was meant as a conversion
    // character (`!r` followed by a quote): makes the `r` an identifier of its own and lexes
    // the quote again, dropping the missing-quote error recorded for the string.
    void reread_prefix_as_name();

    // For the token source's re-read of a logical line.
    uint32_t nesting() const noexcept { return nesting_; }
    void set_nesting(uint32_t nesting) noexcept { nesting_ = nesting; }
    // Places the cursor at offset (a character boundary), sets the state to Other and lexes
    // the token there.
    TokenKind reread_from(TextSize offset);

private:
    TokenKind lex_token();
    std::optional<TokenKind> lex_interpolated_string_text_or_end();
    std::optional<TokenKind> pending_dedent();
    std::optional<TokenKind> read_indentation();
    std::optional<TokenKind> skip_blanks();
    TokenKind lex_end_of_text();
    TokenKind lex_name_or_keyword();
    TokenKind lex_non_ascii_name(const char* start);
    TokenKind lex_number(char first);
    TokenKind lex_decimal(const char* start, bool leading_dot);
    TokenKind lex_string(char quote);
    TokenKind lex_interpolated_string_start(char quote);
    TokenKind lex_operator(char c);
    TokenKind lex_line_break(char c);
    TokenKind lex_comment();
    TokenKind lex_ipython_escape_command();
    TokenKind lex_unexpected_character(const char* start);
    TokenKind lex_colon();
    TokenKind lex_rbrace();
    bool at_ipython_escape_start(char c) const noexcept;

    void assert_char_boundary(uint32_t offset) const;
    // Records an error and makes the current token Unknown covering it.
    TokenKind unknown(LexicalError error);
    void push_error(LexicalError error) { errors_.push_back(std::move(error)); }

    TextSize offset_of(const char* p) const noexcept {
        return TextSize(static_cast<uint32_t>(p - base_));
    }
    TextRange range_of(const char* start, const char* end) const {
        return TextRange(offset_of(start), offset_of(end));
    }
    char peek() const noexcept { return pos_ < end_ ? *pos_ : '\0'; }
    char peek_at(size_t n) const noexcept {
        return static_cast<size_t>(end_ - pos_) > n ? pos_[n] : '\0';
    }
    bool at_end() const noexcept { return pos_ == end_; }
    bool eat(char c) noexcept {
        if (pos_ < end_ && *pos_ == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Consumes "\n", "\r" or "\r\n" when next.
    bool eat_line_break() noexcept;

    const char* base_;
    const char* end_;
    const char* pos_;
    const char* token_start_;
    Mode mode_;
    LinePosition state_;
    uint32_t nesting_;
    uint32_t start_nesting_;
    InlineStack<IndentMeasure, 16> indentations_;
    std::optional<IndentMeasure> dedent_target_;
    InlineStack<OpenInterpolatedString, 4> interpolated_strings_;
    TokenKind current_kind_ = TokenKind::EndOfFile;
    TextRange current_range_;
    TokenFlags current_flags_;
    std::vector<LexicalError> errors_;
};

}  // namespace yarl::parser

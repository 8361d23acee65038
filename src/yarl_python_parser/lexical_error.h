// The errors the lexer records (it never stops at one).
#pragma once

#include <cstdint>
#include <string>

#include "yarl_text_size/text_size.h"

namespace yarl::parser {

enum class LexicalErrorKind : uint8_t {
    UnexpectedString = 0,
    MissingClosingQuote = 1,
    UnexpectedUnicode = 2,
    MissingUnicodeOpenBrace = 3,
    MissingUnicodeCloseBrace = 4,
    UnindentMismatch = 5,
    UnexpectedCharacter = 6,  // carries the character
    FStringError = 7,         // carries an InterpolationErrorKind
    TStringError = 8,         // carries an InterpolationErrorKind
    NonAsciiBytes = 9,
    BadLineContinuation = 10,
    UnexpectedEof = 11,
    Other = 12,  // carries its own text
};

// The f-string and t-string syntax errors, shown after "f-string: " or "t-string: ".
enum class InterpolationErrorKind : uint8_t {
    MissingClosingBrace = 0,
    BadConversionCharacter = 1,
    LoneClosingBrace = 2,
    UnterminatedText = 3,
    UnterminatedTripleText = 4,
    BareLambda = 5,
    ConversionNotAdjacent = 6,
    FormatSpecNewline = 7,
};

// "expecting `}`", "single `}` is not allowed", ...
std::string_view interpolation_error_message(InterpolationErrorKind kind) noexcept;

struct LexicalError {
    LexicalErrorKind kind = LexicalErrorKind::Other;
    TextRange range;
    // Payloads: the character of UnexpectedCharacter, the interpolation kind of FStringError
    // and TStringError, the text of Other.
    char32_t character = 0;
    InterpolationErrorKind interpolation = InterpolationErrorKind::MissingClosingBrace;
    std::string text;

    static LexicalError simple(LexicalErrorKind kind, TextRange range) {
        return LexicalError{kind, range, 0, {}, {}};
    }
    static LexicalError unexpected_character(char32_t c, TextRange range) {
        return LexicalError{LexicalErrorKind::UnexpectedCharacter, range, c, {}, {}};
    }
    static LexicalError interpolated(bool t_string, InterpolationErrorKind kind,
                                     TextRange range) {
        return LexicalError{t_string ? LexicalErrorKind::TStringError
                                     : LexicalErrorKind::FStringError,
                            range, 0, kind, {}};
    }
    static LexicalError other(std::string text, TextRange range) {
        return LexicalError{LexicalErrorKind::Other, range, 0, {}, std::move(text)};
    }

    // The text that displays the error ("unindent does not match any outer indentation level").
    std::string message() const;

    bool operator==(const LexicalError&) const = default;
};

}  // namespace yarl::parser

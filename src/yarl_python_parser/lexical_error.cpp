#include "yarl_python_parser/lexical_error.h"

#include "ucd/ucd.h"

namespace yarl::parser {

std::string_view interpolation_error_message(InterpolationErrorKind kind) noexcept {
    switch (kind) {
        case InterpolationErrorKind::MissingClosingBrace: return "expecting `}`";
        case InterpolationErrorKind::BadConversionCharacter: return "invalid conversion character";
        case InterpolationErrorKind::LoneClosingBrace: return "single `}` is not allowed";
        case InterpolationErrorKind::UnterminatedText: return "unterminated string";
        case InterpolationErrorKind::UnterminatedTripleText:
            return "unterminated triple-quoted string";
        case InterpolationErrorKind::BareLambda:
            return "lambda expressions are not allowed without parentheses";
        case InterpolationErrorKind::ConversionNotAdjacent:
            return "conversion type must come right after the exclamation mark";
        case InterpolationErrorKind::FormatSpecNewline:
            return "newlines are not allowed in format specifiers when using single quotes";
    }
    return {};
}

std::string LexicalError::message() const {
    switch (kind) {
        case LexicalErrorKind::UnexpectedString: return "Got unexpected string";
        case LexicalErrorKind::MissingClosingQuote: return "missing closing quote in string literal";
        case LexicalErrorKind::UnexpectedUnicode: return "Got unexpected unicode";
        case LexicalErrorKind::MissingUnicodeOpenBrace:
            return "Missing `{` in Unicode escape sequence";
        case LexicalErrorKind::MissingUnicodeCloseBrace:
            return "Missing `}` in Unicode escape sequence";
        case LexicalErrorKind::UnindentMismatch:
            return "unindent does not match any outer indentation level";
        case LexicalErrorKind::UnexpectedCharacter: {
            std::string out = "Got unexpected token ";
            ucd::append_utf8(out, character);
            return out;
        }
        case LexicalErrorKind::FStringError:
            return "f-string: " + std::string(interpolation_error_message(interpolation));
        case LexicalErrorKind::TStringError:
            return "t-string: " + std::string(interpolation_error_message(interpolation));
        case LexicalErrorKind::NonAsciiBytes:
            return "bytes can only contain ASCII literal characters";
        case LexicalErrorKind::BadLineContinuation:
            return "Expected a newline after line continuation character";
        case LexicalErrorKind::UnexpectedEof: return "unexpected EOF while parsing";
        case LexicalErrorKind::Other: return text;
    }
    return {};
}

}  // namespace yarl::parser

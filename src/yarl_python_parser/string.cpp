// String literals: plain strings and bytes with their escapes, f-strings and t-strings with
// their replacement fields, and implicit concatenation.
#include <algorithm>
#include <type_traits>

#include "yarl_python_parser/byte_search.h"
#include "yarl_python_parser/escape.h"
#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using ast::Span;
using K = TokenKind;

struct Parser::StringPart {
    enum class Kind : uint8_t { Str, Bytes, FString, TString };
    Kind kind;
    ast::Node* node;  // StringLiteral, BytesLiteral, FString or TString in the arena

    TextRange range() const { return node->range(); }
    template <class T>
    T& as() const {
        return *static_cast<T*>(node);
    }
};

namespace {

constexpr TokenSet kStringStart{K::String, K::FStringStart, K::TStringStart};

// The prefix and quote lengths of a string token, and so its content.
TextRange string_content(TextRange token, TokenFlags flags) {
    uint32_t prefix = 0;
    const bool kind_letter = flags.intersects(TokenFlags::BYTE_STRING | TokenFlags::F_STRING |
                                              TokenFlags::T_STRING);
    const bool raw = flags.intersects(TokenFlags::RAW_STRING);
    if (kind_letter && raw) {
        prefix = 2;
    } else if (kind_letter || raw || flags.contains(TokenFlags::UNICODE_STRING)) {
        prefix = 1;
    }
    uint32_t quote = flags.is_triple_quoted() ? 3 : 1;
    uint32_t start = token.start().raw + prefix + quote;
    uint32_t end = flags.contains(TokenFlags::UNCLOSED_STRING) ? token.end().raw : token.end().raw - quote;
    if (end < start) end = start;
    return TextRange(TextSize(start), TextSize(end));
}

bool is_unparenthesized_lambda(ExprWithParens e) {
    return !e.parenthesized && e.expr.is<ast::ExprLambda>();
}

size_t utf8_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

Parser::StringPart Parser::parse_string_token() {
    switch (current_token_kind()) {
        case K::FStringStart: return StringPart{StringPart::Kind::FString, parse_interpolated_string<ast::FString>()};
        case K::TStringStart: return StringPart{StringPart::Kind::TString, parse_interpolated_string<ast::TString>()};
        case K::String: break;
        default: ORVIK_UNREACHABLE("Expected to parse a string");
    }
    const TextRange range = current_token_range();
    const TokenFlags flags = current_token_flags();
    const TextRange content_range = string_content(range, flags);
    bump(K::String);
    const std::string_view content = source_text(content_range);
    const bool raw = flags.intersects(TokenFlags::RAW_STRING);

    if (flags.contains(TokenFlags::BYTE_STRING)) {
        ast::BytesLiteralFlags literal_flags = ast::BytesLiteralFlags::from_token_flags(flags);
        auto invalid = [&] {
            return StringPart{StringPart::Kind::Bytes,
                              make<ast::BytesLiteral>(range, ast::Bytes(), literal_flags.with_invalid(true))};
        };
        auto non_ascii = std::find_if(content.begin(), content.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (non_ascii != content.end()) {
            auto index = static_cast<uint32_t>(non_ascii - content.begin());
            TextSize at(content_range.start().raw + index);
            TextSize len(static_cast<uint32_t>(utf8_length(static_cast<unsigned char>(*non_ascii))));
            add_error(ParseErrorType::lexical(LexicalError::simple(LexicalErrorKind::NonAsciiBytes,
                                                                   TextRange::at(at, len))),
                      TextRange::at(at, len));
            return invalid();
        }
        ast::Bytes value(content);
        if (!raw && content.find('\\') != std::string_view::npos) {
            auto decoded = decode_escaped_content(content, content_range.start().raw, true, scratch_text_);
            if (!decoded) {
                TextRange at = decoded.error().range;
                add_error(ParseErrorType::lexical(std::move(decoded.error())), at);
                return invalid();
            }
            value = ast::Bytes(arena_->copy_str(scratch_text_));
        }
        return StringPart{StringPart::Kind::Bytes, make<ast::BytesLiteral>(range, value, literal_flags)};
    }

    ast::StringLiteralFlags literal_flags = ast::StringLiteralFlags::from_token_flags(flags);
    ast::Text value(content);
    if (!raw && find_byte(content.data(), content.data() + content.size(), '\\') !=
                    content.data() + content.size()) {
        auto decoded = decode_escaped_content(content, content_range.start().raw, false, scratch_text_);
        if (!decoded) {
            TextRange at = decoded.error().range;
            add_error(ParseErrorType::lexical(std::move(decoded.error())), at);
            return StringPart{StringPart::Kind::Str,
                              make<ast::StringLiteral>(range, ast::Text(), literal_flags.with_invalid(true))};
        }
        value = ast::Text(arena_->copy_str(scratch_text_));
    }
    return StringPart{StringPart::Kind::Str, make<ast::StringLiteral>(range, value, literal_flags)};
}

void Parser::report_mixed_string_kinds(std::span<const StringPart> parts, TextRange range) {
    using Kind = StringPart::Kind;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Kind a = parts[i].kind;
        Kind b = parts[i + 1].kind;
        if ((a == Kind::TString) != (b == Kind::TString)) {
            add_error(ParseErrorType::other("Cannot mix t-string literals with string or bytes literals"), range);
            return;
        }
        if ((a == Kind::Bytes) != (b == Kind::Bytes)) {
            add_error(ParseErrorType::other("Bytes literal cannot be mixed with non-bytes literals"), range);
            return;
        }
    }
}

Expr Parser::parse_strings() {
    using Kind = StringPart::Kind;
    const TextSize start = current_token_start();
    StringPart first = parse_string_token();
    if (!at_set(kStringStart)) {
        switch (first.kind) {
            case Kind::Str:
                return make<ast::ExprStringLiteral>(
                    first.range(), ast::StringLiteralValue::single(*arena_, first.as<ast::StringLiteral>()));
            case Kind::Bytes:
                return make<ast::ExprBytesLiteral>(
                    first.range(), ast::BytesLiteralValue::single(*arena_, first.as<ast::BytesLiteral>()));
            case Kind::FString:
                return make<ast::ExprFString>(first.range(),
                                              ast::FStringValue::single(*arena_, first.as<ast::FString>()));
            case Kind::TString:
                return make<ast::ExprTString>(first.range(),
                                              ast::TStringValue::single(*arena_, first.as<ast::TString>()));
        }
    }

    std::vector<StringPart> parts;
    parts.reserve(2);
    parts.push_back(first);
    ProgressGuard progress;
    while (at_set(kStringStart)) {
        progress.check(*this);
        parts.push_back(parse_string_token());
    }
    const TextRange range = node_range(start);

    size_t bytes = 0;
    size_t t_strings = 0;
    bool any_f_string = false;
    for (const StringPart& part : parts) {
        if (part.kind == Kind::Bytes) ++bytes;
        if (part.kind == Kind::TString) ++t_strings;
        if (part.kind == Kind::FString) any_f_string = true;
    }
    auto invalid_literal = [&](const StringPart& part) {
        return ast::StringLiteral(part.range(), ast::Text(), ast::StringLiteralFlags().with_invalid(true));
    };
    auto text_result = [&] {
        std::vector<ast::StringLiteral> literals;
        literals.reserve(parts.size());
        for (const StringPart& part : parts) {
            literals.push_back(part.kind == Kind::Str ? part.as<ast::StringLiteral>() : invalid_literal(part));
        }
        return make<ast::ExprStringLiteral>(
            range, ast::StringLiteralValue::concatenated(*arena_, arena_->copy_span(literals)));
    };
    auto f_string_result = [&] {
        std::vector<ast::FStringValuePart> values;
        values.reserve(parts.size());
        for (const StringPart& part : parts) {
            if (part.kind == Kind::Str) {
                values.push_back(&part.as<ast::StringLiteral>());
            } else if (part.kind == Kind::FString) {
                values.push_back(&part.as<ast::FString>());
            } else {
                values.push_back(make<ast::StringLiteral>(invalid_literal(part)));
            }
        }
        return make<ast::ExprFString>(range, ast::FStringValue::concatenated(arena_->copy_span(values)));
    };

    if (bytes == parts.size()) {
        std::vector<ast::BytesLiteral> literals;
        literals.reserve(parts.size());
        for (const StringPart& part : parts) literals.push_back(part.as<ast::BytesLiteral>());
        return make<ast::ExprBytesLiteral>(range,
                                           ast::BytesLiteralValue::concatenated(arena_->copy_span(literals)));
    }
    if (bytes > 0) {
        report_mixed_string_kinds(parts, range);
        if (any_f_string || t_strings > 0) return f_string_result();
        return text_result();
    }
    if (t_strings == 0) return any_f_string ? static_cast<Expr>(f_string_result()) : static_cast<Expr>(text_result());
    if (t_strings == parts.size()) {
        std::vector<ast::TString> literals;
        literals.reserve(parts.size());
        for (const StringPart& part : parts) literals.push_back(part.as<ast::TString>());
        return make<ast::ExprTString>(range, ast::TStringValue::concatenated(arena_->copy_span(literals)));
    }
    report_mixed_string_kinds(parts, range);
    return f_string_result();
}

// ---- F-strings and t-strings ----

namespace {

// The bits of a string's start token that its node keeps (quote, triple quotes, prefix).
TokenFlags shell_flags(TokenFlags flags) {
    return flags & (TokenFlags::DOUBLE_QUOTES | TokenFlags::TRIPLE_QUOTED_STRING |
                    TokenFlags::F_STRING | TokenFlags::T_STRING | TokenFlags::RAW_STRING |
                    TokenFlags::UNCLOSED_STRING);
}

}  // namespace

// One f-string (`Node` FString) or t-string (TString) from its start token to its end token.
template <class Node>
Node* Parser::parse_interpolated_string() {
    constexpr bool t_string = std::is_same_v<Node, ast::TString>;
    constexpr TokenKind start_kind = t_string ? K::TStringStart : K::FStringStart;
    constexpr TokenKind end_kind = t_string ? K::TStringEnd : K::FStringEnd;
    const TextSize start = current_token_start();
    TokenFlags flags = shell_flags(current_token_flags());
    bump(start_kind);
    Span<ast::InterpolatedSegment> elements = parse_interpolation_elements(
        InterpolatedListKind::Regular, t_string ? InterpolatedStringKind::TString : InterpolatedStringKind::FString,
        flags);
    if (!eat(end_kind)) {
        add_error(ParseErrorType::expected_token(end_kind, current_token_kind()), current_token_range());
        flags |= TokenFlags::UNCLOSED_STRING;
    }
    TextRange range = node_range(start);
    if (t_string && target_below(3, 14)) add_unsupported_syntax_error(UnsupportedSyntaxKind::TemplateStrings, range);
    return make<Node>(range, elements, decltype(Node::flags)::from_token_flags(flags));
}

Span<ast::InterpolatedSegment> Parser::parse_interpolation_elements(InterpolatedListKind list,
                                                                     InterpolatedStringKind kind,
                                                                     TokenFlags flags) {
    const bool t_string = kind == InterpolatedStringKind::TString;
    RecoveryContextKind context;
    if (list == InterpolatedListKind::Regular) {
        context = t_string ? RecoveryContextKind::TStringElements : RecoveryContextKind::FStringElements;
    } else {
        context = t_string ? RecoveryContextKind::TStringElementsInFormatSpec
                           : RecoveryContextKind::FStringElementsInFormatSpec;
    }
    const bool raw = flags.intersects(TokenFlags::RAW_STRING);
    size_t mark = pending_segments.size();
    parse_list(context, [&] {
        if (at(K::Lbrace)) {
            pending_segments.push_back(parse_replacement_field(kind, flags));
            return;
        }
        TextRange range = current_token_range();
        std::string_view text = source_text(range);
        bump_any();
        ast::Text value(text);
        auto decoded = decode_literal_text(text, range.start().raw, raw, scratch_text_);
        if (!decoded) {
            TextRange at = decoded.error().range;
            add_error(ParseErrorType::lexical(std::move(decoded.error())), at);
            value = ast::Text();
        } else if (*decoded) {
            value = ast::Text(arena_->copy_str(scratch_text_));
        }
        pending_segments.push_back(make<ast::InterpolatedStringLiteralElement>(range, value));
    });
    return take_from(pending_segments, mark);
}

ast::InterpolatedElement* Parser::parse_replacement_field(InterpolatedStringKind kind, TokenFlags flags) {
    const bool t_string = kind == InterpolatedStringKind::TString;
    auto field_error = [&](InterpolationErrorKind error, TextRange range) {
        add_error(ParseErrorType::interpolated(t_string, error), range);
    };
    const TextSize start = current_token_start();
    bump(K::Lbrace);
    tokens_.relex_inner_string_as_end(kind);

    ExprWithParens expression =
        parse_expression_list(ExprParseFlags::STAR_OK | ExprParseFlags::STAR_BITWISE_OR | ExprParseFlags::YIELD_OK);
    if (is_unparenthesized_lambda(expression)) field_error(InterpolationErrorKind::BareLambda, expression.expr.range());

    ast::Option<ast::DebugText> debug_text;
    if (at(K::Equal)) {
        bump(K::Equal);
        TextRange expr_range = expression.expr.range();
        std::string_view leading = source_text(TextRange(start + TextSize(1), expr_range.start()));
        std::string_view trailing = source_text(TextRange(expr_range.end(), current_token_start()));
        debug_text = ast::DebugText::make(*arena_, leading, source_text(expr_range), trailing);
    }

    ast::Conversion conversion = ast::Conversion::None;
    if (eat(K::Exclamation)) {
        if (at(K::String)) {
            TokenFlags relevant = current_token_flags() &
                                  (TokenFlags::F_STRING | TokenFlags::T_STRING | TokenFlags::BYTE_STRING |
                                   TokenFlags::RAW_STRING_LOWERCASE | TokenFlags::UNCLOSED_STRING);
            if (relevant == (TokenFlags::RAW_STRING_LOWERCASE | TokenFlags::UNCLOSED_STRING)) {
                tokens_.lexer().reread_prefix_as_name();
            }
        }
        if (at(K::Identifier)) {
            TextRange name_range = current_token_range();
            if (prev_token_end_ != name_range.start()) {
                field_error(InterpolationErrorKind::ConversionNotAdjacent,
                            TextRange(prev_token_end_, name_range.start()));
            }
            ast::Name name = parse_name_token();
            if (name.as_str() == "s") {
                conversion = ast::Conversion::Str;
            } else if (name.as_str() == "r") {
                conversion = ast::Conversion::Repr;
            } else if (name.as_str() == "a") {
                conversion = ast::Conversion::Ascii;
            } else {
                field_error(InterpolationErrorKind::BadConversionCharacter, name_range);
            }
        } else {
            field_error(InterpolationErrorKind::BadConversionCharacter, current_token_range());
            if (!at(K::EndOfFile)) bump_any();
        }
    }

    ast::InterpolatedStringFormatSpec* format_spec = nullptr;
    if (eat(K::Colon)) {
        TextSize spec_start = current_token_start();
        Span<ast::InterpolatedSegment> elements = with_depth([&] {
            return parse_interpolation_elements(InterpolatedListKind::FormatSpec, kind, flags);
        });
        format_spec = make<ast::InterpolatedStringFormatSpec>(node_range(spec_start), elements);
    }

    tokens_.relex_inner_string_as_end(kind);
    if (!eat(K::Rbrace)) field_error(InterpolationErrorKind::MissingClosingBrace, current_token_range());

    TextRange range = node_range(start);
    if (!t_string && target_below(3, 12)) check_field_before_3_12(range, format_spec, flags);
    return make<ast::InterpolatedElement>(range, expression.expr, debug_text, conversion,
                                          ast::Option<ast::Box<ast::InterpolatedStringFormatSpec>>(format_spec));
}

void Parser::check_field_before_3_12(TextRange field, const ast::InterpolatedStringFormatSpec* spec,
                                     TokenFlags flags) {
    const TextSize examined_end = spec != nullptr ? spec->range().start() : field.end();
    const TextRange examined_range(field.start(), std::max(field.start(), examined_end));
    const std::string_view examined = source_text(examined_range);
    auto record = [&](FStringFieldSyntax kind, TextRange range) {
        add_unsupported_syntax_error(UnsupportedSyntaxKind::FStringSyntax, range, static_cast<uint8_t>(kind));
    };
    auto offset = [&](size_t i) { return TextSize(field.start().raw + static_cast<uint32_t>(i)); };

    bool backslash = false;
    for (size_t i = examined.find('\\'); i != std::string_view::npos; i = examined.find('\\', i + 1)) {
        record(FStringFieldSyntax::BackslashInField, TextRange::at(offset(i), TextSize(1)));
        backslash = true;
    }
    const bool triple = flags.is_triple_quoted();
    const std::string quote(triple ? 3 : 1, flags.quote_char());
    if (size_t i = examined.find(quote); i != std::string_view::npos) {
        record(FStringFieldSyntax::OuterQuoteInField,
               TextRange::at(offset(i), TextSize(static_cast<uint32_t>(quote.size()))));
    }

    bool comment = false;
    const std::vector<ast::Token>& tokens = tokens_.tokens();
    size_t first = tokens.size();
    while (first > 0 && tokens[first - 1].range.start() >= field.start()) --first;
    for (size_t i = first; i < tokens.size() && tokens[i].range.end() <= examined_range.end(); ++i) {
        if (tokens[i].kind == K::Comment) {
            record(FStringFieldSyntax::CommentInField, tokens[i].range);
            comment = true;
        }
    }

    if (!triple && !backslash && !comment && examined.find_first_of("\n\r") != std::string_view::npos) {
        record(FStringFieldSyntax::LineBreakInField, TextRange::at(field.start(), TextSize(1)));
    }
}

}  // namespace yarl::parser

#include "yarl_python_parser/parse.h"

namespace yarl::parser {

namespace {

constexpr ast::PythonVersion kEntryVersion{3, 11};

void assert_char_boundary(std::string_view source, TextSize offset) {
    ORVIK_ASSERT(offset.raw <= source.size());
    ORVIK_ASSERT(offset.raw == source.size() ||
                 (static_cast<unsigned char>(source[offset.raw]) & 0xC0) != 0x80);
}

std::expected<Parsed<ast::RootExpression>, ParseError> parse_range(std::string_view source,
                                                                   TextRange range, Mode mode) {
    assert_char_boundary(source, range.end());
    Parser parser(source.substr(0, range.end().raw), ParseOptions{mode, kEntryVersion}, range.start());
    std::optional<Parsed<ast::RootExpression>> parsed = std::move(parser).parse().try_into_expression();
    ORVIK_ASSERT(parsed.has_value());
    return std::move(*parsed).into_checked();
}

}  // namespace

std::expected<Parsed<ast::RootModule>, ParseError> parse_module(std::string_view source) {
    Parser parser(source, ParseOptions{Mode::Module, kEntryVersion});
    std::optional<Parsed<ast::RootModule>> parsed = std::move(parser).parse().try_into_module();
    ORVIK_ASSERT(parsed.has_value());
    return std::move(*parsed).into_checked();
}

std::expected<Parsed<ast::RootExpression>, ParseError> parse_expression_in_range(std::string_view source,
                                                                               TextRange range) {
    return parse_range(source, range, Mode::Expression);
}

std::expected<Parsed<ast::RootExpression>, ParseError> parse_parenthesized_expression_in_range(
    std::string_view source, TextRange range) {
    return parse_range(source, range, Mode::ParenthesizedExpression);
}

std::expected<Parsed<ast::RootExpression>, ParseError> parse_annotation_text(
    std::string_view source, const ast::StringLiteral& literal) {
    const TextRange range = literal.range();
    const ast::StringLiteralFlags flags = literal.flags;
    const uint32_t prefix = flags.prefix().kind == ast::PlainStringPrefix::Kind::Empty ? 0 : 1;
    const uint32_t quote = flags.is_triple_quoted() ? 3 : 1;
    const uint32_t closing = flags.is_unclosed() ? 0 : quote;
    const uint32_t start = range.start().raw + prefix + quote;
    ORVIK_ASSERT(start <= range.end().raw);
    const uint32_t end = range.end().raw - closing;
    ORVIK_ASSERT_MSG(start <= end, "assertion failed: start.raw <= end.raw");
    TextRange content{TextSize(start), TextSize(end)};
    if (flags.is_triple_quoted()) return parse_parenthesized_expression_in_range(source, content);
    return parse_expression_in_range(source, content);
}

}  // namespace yarl::parser

// The parse entry points: a whole module, one expression in a range of a larger text, and the
// text of a string annotation. Each fixes its options (target Python 3.11) and returns the
// result, or the first syntax error when there is one. Callers that want every error, or the
// tree despite errors, create a `Parser` themselves.
#pragma once

#include <expected>
#include <string_view>

#include "yarl_python_parser/parser.h"

namespace yarl::parser {

std::expected<Parsed<ast::RootModule>, ParseError> parse_module(std::string_view source);

// One expression occupying `range` of `source`; nothing after the range is seen, and every
// offset of the result is an offset into the whole text.
std::expected<Parsed<ast::RootExpression>, ParseError> parse_expression_in_range(std::string_view source,
                                                                               TextRange range);
// The same, read as if inside parentheses (line breaks do not end it).
std::expected<Parsed<ast::RootExpression>, ParseError> parse_parenthesized_expression_in_range(
    std::string_view source, TextRange range);

// The content of a string literal used as an annotation, parsed as an expression (a
// triple-quoted one as if inside parentheses).
std::expected<Parsed<ast::RootExpression>, ParseError> parse_annotation_text(
    std::string_view source, const ast::StringLiteral& literal);

}  // namespace yarl::parser

// Python source text of expressions, on one line: exactly the parentheses that precedence
// needs, literals in literal form (strings and bytes re-escaped, keeping each literal's prefix
// and, where the value allows, its quote).
//
// Every expression is written in a context of a precedence level; an expression whose own
// level is below it is wrapped in parentheses (`precedence` lists the levels).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_codegen/stylist.h"

namespace yarl::codegen {

namespace precedence {
inline constexpr uint8_t kMin = 0;
inline constexpr uint8_t kNamedExpr = 1;
inline constexpr uint8_t kYield = 7;
inline constexpr uint8_t kSubscript = 13;   // the index of a subscript
inline constexpr uint8_t kTuple = 19;       // also comprehension targets and replacement fields
inline constexpr uint8_t kCommaItem = 21;   // items of comma-separated lists, slice bounds
inline constexpr uint8_t kLambda = 27;      // lambda and conditional expressions
inline constexpr uint8_t kTest = 28;        // body and test of a conditional expression
inline constexpr uint8_t kComprehensionClause = 29;
inline constexpr uint8_t kOr = 31;
inline constexpr uint8_t kAnd = 33;
inline constexpr uint8_t kNot = 35;
inline constexpr uint8_t kCompare = 37;
inline constexpr uint8_t kBitOr = 39;
inline constexpr uint8_t kBitXor = 41;
inline constexpr uint8_t kBitAnd = 43;
inline constexpr uint8_t kShift = 45;
inline constexpr uint8_t kArith = 47;
inline constexpr uint8_t kTerm = 49;
inline constexpr uint8_t kFactor = 53;
inline constexpr uint8_t kPower = 55;
inline constexpr uint8_t kAwait = 57;
inline constexpr uint8_t kAtom = 63;
}  // namespace precedence

// The common form of f-string and t-string part flags.
struct InterpolatedStringFlags {
    Quote quote;
    bool triple_quoted;
    bool t_string;
    ast::RawOrRegularPrefix prefix;

    static InterpolatedStringFlags of(ast::FStringFlags flags);
    static InterpolatedStringFlags of(ast::TStringFlags flags);
    bool is_raw() const { return prefix.kind == ast::RawOrRegularPrefix::Kind::Raw; }
};

class SourceGenerator {
public:
    SourceGenerator(const Indentation& indentation, LineEnding line_ending)
        : indentation_(&indentation), line_ending_(line_ending) {}

    // Appends the expression as it stands in a context of `level`.
    void write_expr(ast::Expr expr, uint8_t level);

    std::string& buffer() { return buffer_; }
    std::string take() { return std::move(buffer_); }

    // Pending line breaks first, then the text.
    void write_text(std::string_view text);
    void write_char_if(bool condition, char c);
    void write_identifier(std::string_view name) { write_text(name); }
    void write_comprehensions(ast::Span<ast::Comprehension> generators);
    void write_parameters(const ast::Parameters& parameters);
    void write_string_literal(const ast::StringLiteral& literal);
    void write_bytes_literal(const ast::BytesLiteral& literal);
    void write_interpolated_string(ast::Span<ast::InterpolatedSegment> elements, InterpolatedStringFlags flags);
    void write_interpolation(const ast::InterpolatedElement& element, InterpolatedStringFlags flags);
    void write_interpolated_literal(std::string_view text, InterpolatedStringFlags flags);

private:
    void write_expr_below(ast::Expr expr, uint8_t level);
    void write_number(const ast::NumberValue& value);
    void write_arguments(const ast::Arguments& arguments);
    void write_elements(ast::Span<ast::InterpolatedSegment> elements, InterpolatedStringFlags flags);
    void flush_line_breaks();

    std::string buffer_;
    const Indentation* indentation_;
    uint32_t depth_ = 0;
    uint32_t pending_line_breaks_ = 0;
    LineEnding line_ending_;
};

// The expression's text at level 0, with four-space indentation and LF line endings (what the
// interpreter stores for annotations).
std::string generate_expression(ast::Expr expr);

// Every "inf" replaced by "1e309".
std::string replace_infinity(std::string_view text);

}  // namespace yarl::codegen

// The conversion of a parsed module into the interpreter's tree: the shared context and the
// conversions of blocks, statements, expressions, calls, f-strings, definitions, targets and
// patterns, which call one another.
//
// Every conversion returns its result or the first `ParseError`. The nesting budget
// (`depth_budget`, 200 at the start) counts the levels still allowed: one unit per statement of
// a block and per guarded child, given back when that part is done (on errors too). It bounds
// the converter's recursion, so the parsed tree may be deeper than any stack.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "orvik/expressions/tree.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/parse_error.h"
#include "orvik_types/big_int.h"
#include "yarl_python_ast/tree.h"

namespace orvik {

namespace ast = yarl::ast;

template <class T>
using Converted = std::expected<T, ParseError>;

#define ORVIK_CONVERT_CAT2(a, b) a##b
#define ORVIK_CONVERT_CAT(a, b) ORVIK_CONVERT_CAT2(a, b)
// `CONVERT_TRY(ExprLoc x, convert(...));` declares x from a successful result, or returns the
// error.
#define CONVERT_TRY(decl, ...)                                                          \
    auto ORVIK_CONVERT_CAT(converted_, __LINE__) = (__VA_ARGS__);                      \
    if (!ORVIK_CONVERT_CAT(converted_, __LINE__)) [[unlikely]]                          \
        return std::unexpected(std::move(ORVIK_CONVERT_CAT(converted_, __LINE__).error())); \
    decl = std::move(*ORVIK_CONVERT_CAT(converted_, __LINE__))
// For results without a value.
#define CONVERT_CHECK(...)                                                              \
    do {                                                                                \
        auto checked_ = (__VA_ARGS__);                                                  \
        if (!checked_) [[unlikely]]                                                     \
            return std::unexpected(std::move(checked_.error()));                       \
    } while (0)

inline constexpr uint16_t kConvertDepthBudget = 200;

struct ConvertContext {
    // The start of every `class` keyword token, in source order.
    std::vector<uint32_t> class_keyword_offsets;
    std::string_view source;
    CompileInterner& interner;
    uint32_t filename;
    uint16_t depth_budget = kConvertDepthBudget;
    bool future_annotations = false;
    bool future_imports_allowed = true;
    TreeArena& arena;

    CodeRange range(yarl::TextRange r) const { return CodeRange{filename, r.start().raw, r.end().raw}; }
    StringId intern(std::string_view text) { return interner.intern(text); }
    ParseError too_deep(yarl::TextRange r) const { return ParseError::too_deeply_nested(range(r)); }
};

// Runs f with one unit of the budget spent, or fails at `at` when none is left.
template <class F>
auto guarded(ConvertContext& cx, yarl::TextRange at, F&& f) -> decltype(f()) {
    if (cx.depth_budget == 0) [[unlikely]]
        return std::unexpected(cx.too_deep(at));
    --cx.depth_budget;
    auto result = f();
    ++cx.depth_budget;
    return result;
}

// An expression copied into the tree's arena.
inline Box<ExprLoc> boxed(ConvertContext& cx, const ExprLoc& e) { return box(cx.arena, e); }

// The description of a parsed expression's kind in messages ("function call", "tuple", ...).
std::string_view expr_kind_description(ast::NodeKind kind);

// ---- blocks and lists ------------------------------------------------------------------------

Converted<Span<Node>> convert_block(ConvertContext& cx, ast::Span<ast::Stmt> statements);
Converted<Span<ExprLoc>> convert_expression_list(ConvertContext& cx, ast::Span<ast::Decorator> decorators);
Converted<Span<ExceptHandlerNode>> convert_except_handlers(ConvertContext& cx,
                                                           ast::Span<ast::ExceptHandler> handlers);
Converted<Span<WithItem>> convert_with_items(ConvertContext& cx, ast::Span<ast::WithItem> items);
Converted<Span<RawParam>> convert_parameters(ConvertContext& cx,
                                             ast::Span<ast::ParameterWithDefault> parameters);
Span<ImportFromName> convert_import_from_names(ConvertContext& cx, ast::Span<ast::Alias> aliases,
                                               CodeRange statement);

// ---- statements ------------------------------------------------------------------------------

Converted<Node> convert_statement(ConvertContext& cx, ast::Stmt stmt);
// A name target: the interned name at the expression's range, or "Expected name, got ...".
Converted<Identifier> convert_name_target(ConvertContext& cx, ast::Expr expr);
// A converted `yarl` identifier, at its own range.
Identifier convert_identifier(ConvertContext& cx, const ast::Identifier& id);
Converted<DottedName> split_dotted_name(ConvertContext& cx, std::string_view name, CodeRange at);
// The depth of the annotation against the remaining budget, then the forms an annotation may
// not hold.
Converted<std::monostate> check_annotation(ConvertContext& cx, ast::Expr annotation);
Converted<Span<Node>> fold_elif_clauses(ConvertContext& cx, ast::Span<ast::ElifElseClause> clauses);

// ---- expressions -----------------------------------------------------------------------------

Converted<ExprLoc> convert_expression(ConvertContext& cx, ast::Expr expr);
// The guarded conversion of a child expression.
inline Converted<ExprLoc> convert_sub_expression(ConvertContext& cx, ast::Expr expr) {
    return guarded(cx, expr.range(), [&] { return convert_expression(cx, expr); });
}
Converted<SequenceItem> convert_positional_item(ConvertContext& cx, ast::Expr expr);
Converted<ExprLoc> convert_call(ConvertContext& cx, const ast::ExprCall& call);
// The keyword names of a call or class statement, each at most once.
Converted<std::monostate> check_duplicate_keywords(ConvertContext& cx, ast::Span<ast::Keyword> keywords);
Converted<ExprLoc> convert_fstring(ConvertContext& cx, const ast::ExprFString& fstring);
ParseError dict_unpacking_in_comprehension_error(uint32_t filename, uint32_t start, uint32_t end);
bool is_future_module(std::string_view name);

// Whether an expression is nested deeper than `budget` levels.
bool measure_expression_depth(uint16_t budget, ast::Expr expr);
// Whether `:=` occurs anywhere in the expression, lambdas and comprehensions included.
bool contains_named_expression(ast::Expr expr);

// ---- definitions ---------------------------------------------------------------------------

Converted<Node> convert_function_def(ConvertContext& cx, const ast::StmtFunctionDef& def);
Converted<Node> convert_class_def(ConvertContext& cx, const ast::StmtClassDef& def);
struct AnnotationEntry {
    StringId name;
    ast::Expr annotation;
};
Converted<RawFunctionDef*> build_annotate_function(ConvertContext& cx, std::span<const AnnotationEntry> entries,
                                                   StringId name, CodeRange position);
Converted<Span<DictDisplayEntry>> build_annotations_dict(ConvertContext& cx, std::span<const AnnotationEntry> entries,
                                                  CodeRange position);

// ---- targets and patterns --------------------------------------------------------------------

Converted<AssignTarget> convert_assign_target(ConvertContext& cx, ast::Expr expr);
Converted<UnpackTarget> convert_unpack_target(ConvertContext& cx, ast::Expr expr);
Converted<UnpackTarget> convert_single_target(ConvertContext& cx, ast::Expr expr);
Converted<MatchCaseNode> convert_match_case(ConvertContext& cx, const ast::MatchCase& match_case);

// ---- big integer literals --------------------------------------------------------------------

// The value of digits in base 2, 8, 10 or 16, or the parser's error text.
std::expected<types::BigInt, std::string> parse_big_integer_digits(std::string_view digits, int base);
// A literal's text (prefix and `_` separators allowed): decimal literals are limited to 4300
// digits.
Converted<types::BigInt> parse_big_int_literal(std::string_view text, CodeRange position);

}  // namespace orvik

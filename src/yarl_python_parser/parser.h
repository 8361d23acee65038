// The parser: a hand-written recursive-descent parser over the token source that never stops
// at the first error. Every rule records its problems (de-duplicated by start offset), builds a
// complete node with placeholders where text was missing, and lets lists hand tokens they
// cannot use to an enclosing list.
//
// One `Parser` serves one parse: `Parser(...)` positions it on the first real token and
// `std::move(parser).parse()` runs the grammar of the mode and returns the `Parsed` result.
// Nodes are built in the parser's arena, which moves into the result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/tree.h"
#include "yarl_python_parser/mode.h"
#include "yarl_python_parser/parse_error.h"
#include "yarl_python_parser/parsed.h"
#include "yarl_python_parser/recovery_context.h"
#include "yarl_python_parser/token_set.h"
#include "yarl_python_parser/token_source.h"

namespace yarl::parser {

using ast::Expr;
using ast::TokenFlags;

// Precedence levels of the operator loop, lowest first. `Not`, `Unary` and `Await` are the
// levels at which the operands of `not`, of unary `+ - ~` and of `await` are parsed.
enum class Precedence : uint8_t {
    Lowest,
    Or,
    And,
    Not,
    Comparison,
    BitOr,
    BitXor,
    BitAnd,
    Shift,
    AddSub,
    MulDiv,
    Unary,
    Power,
    Await,
};

// What an expression may contain at the position being parsed; passed down the layers.
class ExprParseFlags {
public:
    static constexpr uint8_t NO_IN = 1;            // `in` ends a comparison (for targets)
    static constexpr uint8_t STAR_OK = 2;          // a starred expression at the lowest level
    static constexpr uint8_t STAR_BITWISE_OR = 4;  // a star's operand is a bitwise-or operand
    static constexpr uint8_t YIELD_OK = 8;         // a yield expression at the lowest level
    static constexpr uint8_t FOR_STOPS = 16;       // `for` (or `async for`) ends a name

    constexpr ExprParseFlags() = default;
    constexpr ExprParseFlags(uint8_t bits) : bits_(bits) {}
    constexpr bool has(uint8_t bit) const noexcept { return (bits_ & bit) != 0; }
    constexpr ExprParseFlags only(uint8_t mask) const noexcept { return ExprParseFlags(bits_ & mask); }
    constexpr uint8_t bits() const noexcept { return bits_; }

private:
    uint8_t bits_ = 0;
};

// An expression and whether it was written inside parentheses of its own.
struct ExprWithParens {
    Expr expr;
    bool parenthesized = false;
};

enum class InterpolatedListKind : uint8_t { Regular, FormatSpec };
enum class FunctionKind : uint8_t { FunctionDef, Lambda };

struct ParserCheckpoint {
    TokenSourceCheckpoint tokens;
    size_t error_count;
    size_t unsupported_count;
    uint32_t current_token_index;
    TextSize prev_token_end;
    RecoveryContext recovery_context;
};

class Parser;

// Turns a loop that stopped consuming tokens into a fatal internal error.
class ProgressGuard {
public:
    void check(const Parser& parser);

private:
    std::optional<uint32_t> last_;
};

class Parser {
public:
    // The source is cut at the end of the region to parse; parsing starts at start_offset (a
    // character boundary).
    Parser(std::string_view source, ParseOptions options, TextSize start_offset = TextSize(0));
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Runs the grammar of the mode and hands over the tree, tokens and errors.
    Parsed<ast::Root> parse() &&;

    // ---- The current token and consuming it ----

    TokenKind current_token_kind() const noexcept { return tokens_.current_kind(); }
    TextRange current_token_range() const noexcept { return tokens_.current_range(); }
    TokenFlags current_token_flags() const noexcept { return tokens_.current_flags(); }
    TextSize current_token_start() const noexcept { return current_token_range().start(); }
    // The end of the last consumed token that counts for ranges (not Newline, Dedent, Semi).
    TextSize prev_token_end() const noexcept { return prev_token_end_; }
    uint32_t current_token_index() const noexcept { return current_token_index_; }

    bool at(TokenKind kind) const noexcept { return current_token_kind() == kind; }
    bool at_set(TokenSet set) const noexcept { return set.contains(current_token_kind()); }
    bool at_soft_keyword() const noexcept { return ast::is_soft_keyword(current_token_kind()); }
    bool at_expr() const noexcept { return at_set(token_sets::kExpressionStart); }

    // Consumes the current token, which must have the given kind.
    void bump(TokenKind kind);
    // Consumes the current token, whatever it is (never the end of file).
    void bump_any();
    // Consumes a soft keyword and records it in the token list as an identifier.
    void bump_soft_keyword_as_identifier();
    bool eat(TokenKind kind);
    // Consumes a token of the kind, or records "Expected ..., found ..." and consumes nothing.
    void expect(TokenKind kind);
    // The kinds of the next one or two non-trivia tokens after the current one.
    TokenKind peek() { return tokens_.peek(); }
    std::pair<TokenKind, TokenKind> peek2() { return tokens_.peek2(); }

    ParserCheckpoint checkpoint() const;
    // Back to the checkpoint: tokens, errors and records made since are dropped.
    void rewind(const ParserCheckpoint& checkpoint);

    // ---- Errors ----

    // Records a syntax error unless the last recorded one starts at the same offset.
    void add_error(ParseErrorType error, TextRange range);
    void add_error(ParseErrorType error, Expr expr) { add_error(std::move(error), expr.range()); }
    void add_unsupported_syntax_error(UnsupportedSyntaxKind kind, TextRange range,
                                      uint8_t sub_kind = 0);
    const std::vector<ParseError>& errors() const noexcept { return errors_; }
    const std::vector<UnsupportedSyntaxError>& unsupported_syntax_errors() const noexcept {
        return unsupported_;
    }

    // ---- Utilities ----

    const ParseOptions& options() const noexcept { return options_; }
    ast::PythonVersion target_version() const noexcept { return options_.target_version; }
    bool target_below(uint8_t major, uint8_t minor) const noexcept {
        return target_version() < ast::PythonVersion{major, minor};
    }
    std::string_view source() const noexcept { return source_; }
    // The source text of a token or node range (on character boundaries).
    std::string_view source_text(TextRange range) const;
    // From the smaller of start and prev_token_end to prev_token_end.
    TextRange node_range(TextSize start) const noexcept {
        TextSize begin = start < prev_token_end_ ? start : prev_token_end_;
        return TextRange(begin, prev_token_end_);
    }
    ast::Arena& arena() noexcept { return *arena_; }
    template <class T, class... Args>
    T* make(Args&&... args) {
        return arena_->make<T>(std::forward<Args>(args)...);
    }
    // Moves the entries above `mark` into a list of the tree, leaving the stack at `mark`.
    template <class T>
    ast::Span<T> take_from(std::vector<T>& stack, size_t mark) {
        ast::Span<T> list = arena_->copy_span(std::span<const T>(stack.data() + mark, stack.size() - mark));
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        return list;
    }

    // Runs f one recursion level deeper; above depth 20 through the stack guard.
    template <class F>
    auto with_depth(F&& f) -> decltype(f()) {
        struct Lower {
            uint64_t& depth;
            ~Lower() { --depth; }
        } lower{++depth_};
        if (depth_ > kDirectDepth) [[unlikely]]
            return orvik::platform::grow_stack_if_needed(f);
        return f();
    }

    // ---- List parsing ----

    RecoveryContext recovery_context() const noexcept { return recovery_context_; }
    void set_recovery_context(RecoveryContext context) noexcept { recovery_context_ = context; }

    // The sequence loop (statements, interpolated-string elements): elements follow each other
    // without separators. `parse_element` parses one element and consumes at least a token.
    template <class F>
    void parse_list(RecoveryContextKind kind, F&& parse_element);
    // The comma-separated loop. Returns the range of a trailing comma when the list ended
    // right after one.
    template <class F>
    std::optional<TextRange> parse_comma_separated_list(RecoveryContextKind kind, F&& parse_element);

    // ---- Expressions ----

    ExprWithParens parse_assignment_expr(ExprParseFlags flags);
    ExprWithParens parse_ternary_expr(ExprParseFlags flags);
    ExprWithParens parse_bitwise_or_operand();
    ExprWithParens parse_operator_chain(ExprWithParens left, Precedence left_level,
                                        ExprParseFlags flags, TextSize start);
    ExprWithParens parse_lhs_expr(Precedence precedence, ExprParseFlags flags);
    // A single expression, or a tuple without parentheses when commas follow.
    ExprWithParens parse_expression_list(ExprParseFlags flags);
    ast::ExprUnaryOp* parse_unary_expr(ast::UnaryOperator op, ExprParseFlags flags);
    ast::ExprLambda* parse_lambda_expr();
    ast::ExprAttribute* parse_attribute_expr(Expr value, TextSize start, ExprParseFlags flags);
    ast::Arguments parse_arguments(bool in_class_header);
    ast::Span<ast::Comprehension> parse_comprehension_clauses();
    ast::ExprGenerator* parse_generator_expr(Expr element, TextSize start, bool owns_parentheses);
    ExprWithParens parse_paren_expr();
    ExprWithParens parse_list_display();
    ExprWithParens parse_brace_display();
    ast::ExprDict* parse_dict_entries(std::optional<Expr> first_key, Expr first_value, TextSize start);
    ast::ExprDictComp* parse_dict_comprehension(std::optional<Expr> key, Expr value, TextSize start);
    ExprWithParens parse_yield_from(TextSize start);
    Expr parse_yield_value();
    ExprWithParens parse_escape_command_expr();
    // One element between the brackets of a subscript: an index or a slice.
    Expr parse_slice();
    ast::ExprName* parse_name(ExprParseFlags flags = {});
    // Records "Invalid assignment target" at every part of a target that cannot be assigned.
    void validate_assignment_target(Expr expr);

    // ---- Identifiers ----

    // The identifier the grammar requires here (soft keywords are names; a hard keyword is
    // taken with an error; anything else gives an empty identifier without consuming).
    ast::Identifier read_identifier(ExprParseFlags flags = {});
    // Records "Expected an identifier" and returns an empty identifier at prev_token_end.
    ast::Identifier missing_identifier();
    // The current Identifier token's text (NFKC-normalised when it holds non-ASCII); consumes it.
    ast::Name parse_name_token();
    // The names of a `global` or `nonlocal` statement; the caller reports an empty list.
    std::vector<ast::Identifier> parse_identifier_list();

    // ---- Literals ----

    ast::IntValue parse_int_value();
    double parse_float_value();
    double parse_complex_value();
    std::pair<ast::EscapeCommandKind, ast::Text> parse_ipython_escape_command_value(bool statement);

    // ---- Strings ----

    // One or more adjacent string, f-string or t-string literals as one expression.
    Expr parse_strings();

    // ---- Parameters ----

    ast::Parameters* parse_parameters(FunctionKind kind);
    ast::Parameter parse_single_parameter(TextSize start, FunctionKind kind, bool star_annotation_ok);

    // ---- Statements ----

    ast::Stmt parse_statement();
    // The statements of an indented block, pushed on `pending_stmts`.
    void parse_block_statements();

    // ---- Scratch stacks (see take_from) ----

    std::vector<Expr> pending_exprs;
    std::vector<ast::Stmt> pending_stmts;
    std::vector<ast::Keyword> pending_keywords;
    std::vector<ast::Comprehension> pending_comprehensions;
    std::vector<ast::DictItem> pending_dict_items;
    std::vector<ast::InterpolatedSegment> pending_segments;
    std::vector<ast::ParameterWithDefault> pending_params;
    // The statement half of the grammar (statement_parser.h).
    std::vector<ast::Alias> pending_aliases;
    std::vector<ast::Decorator> pending_decorators;
    std::vector<ast::ElifElseClause> pending_clauses;
    std::vector<ast::ExceptHandler> pending_handlers;
    std::vector<ast::WithItem> pending_with_items;
    std::vector<ast::MatchCase> pending_cases;
    std::vector<ast::Pattern> pending_patterns;
    std::vector<ast::PatternKeyword> pending_pattern_keywords;
    std::vector<ast::TypeParam> pending_type_params;

private:
    friend class StringParser;
    friend class StatementParser;

    static constexpr uint64_t kDirectDepth = 20;

    void skip_consumed(TokenKind kind);
    ast::Root parse_mode_root();

    // Strings (string.cpp).
    struct StringPart;
    StringPart parse_string_token();
    template <class Node>
    Node* parse_interpolated_string();
    ast::Span<ast::InterpolatedSegment> parse_interpolation_elements(InterpolatedListKind list,
                                                                      InterpolatedStringKind kind,
                                                                      TokenFlags flags);
    ast::InterpolatedElement* parse_replacement_field(InterpolatedStringKind kind, TokenFlags flags);
    void check_field_before_3_12(TextRange field, const ast::InterpolatedStringFormatSpec* spec,
                                 TokenFlags flags);
    void report_mixed_string_kinds(std::span<const StringPart> parts, TextRange range);

    ExprWithParens parse_subscript(Expr value, TextSize start);
    ExprWithParens parse_atom(ExprParseFlags flags);

    TokenSource tokens_;
    std::string_view source_;
    std::unique_ptr<ast::Arena> arena_;
    std::vector<ParseError> errors_;
    std::vector<UnsupportedSyntaxError> unsupported_;
    std::string scratch_text_;
    std::vector<ast::ComparisonOperator> pending_compare_ops_;
    uint64_t depth_ = 0;
    uint32_t current_token_index_ = 0;
    TextSize prev_token_end_;
    RecoveryContext recovery_context_;
    TextSize start_offset_;
    ParseOptions options_;
};

// ---- List loops ----

template <class F>
void Parser::parse_list(RecoveryContextKind kind, F&& parse_element) {
    const RecoveryContext saved = recovery_context_;
    recovery_context_ = saved.with(kind);
    const bool statements =
        kind == RecoveryContextKind::ModuleStatements || kind == RecoveryContextKind::BlockStatements;
    uint32_t skipped_indents = 0;
    ProgressGuard progress;
    while (true) {
        progress.check(*this);
        TokenKind current = current_token_kind();
        if (statements && skipped_indents > 0 && current == TokenKind::Dedent) {
            bump(TokenKind::Dedent);
            --skipped_indents;
            continue;
        }
        if (is_list_element_start(kind, current)) {
            parse_element();
            continue;
        }
        if (is_list_terminator(kind, current)) break;
        if (claimed_in_recovery(current, recovery_context_)) {
            tokens_.relex_line_break();
            break;
        }
        add_error(list_token_error(kind, current), current_token_range());
        if (statements && current == TokenKind::Indent) ++skipped_indents;
        bump_any();
    }
    recovery_context_ = saved;
}

template <class F>
std::optional<TextRange> Parser::parse_comma_separated_list(RecoveryContextKind kind,
                                                            F&& parse_element) {
    const RecoveryContext saved = recovery_context_;
    recovery_context_ = saved.with(kind);
    bool first_element = true;
    std::optional<TextRange> trailing_comma;
    ProgressGuard progress;
    while (true) {
        progress.check(*this);
        if (is_list_element_start(kind, current_token_kind())) {
            parse_element();
            first_element = false;
            if (at(TokenKind::Comma)) {
                trailing_comma = current_token_range();
                bump(TokenKind::Comma);
                continue;
            }
            trailing_comma.reset();
        }
        TokenKind current = current_token_kind();
        if (is_list_terminator(kind, current)) break;
        if (is_list_element_start(kind, current)) {
            add_error(ParseErrorType::expected_token(TokenKind::Comma, current), current_token_range());
            continue;
        }
        if (claimed_in_recovery(current, recovery_context_)) {
            tokens_.relex_line_break();
            break;
        }
        if (first_element || current == TokenKind::Comma) {
            add_error(list_token_error(kind, current), current_token_range());
        } else {
            add_error(ParseErrorType::expected_token(TokenKind::Comma, current), current_token_range());
        }
        trailing_comma.reset();
        bump_any();
    }
    recovery_context_ = saved;
    return trailing_comma;
}

}  // namespace yarl::parser

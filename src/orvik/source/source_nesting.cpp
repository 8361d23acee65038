#include "orvik/source/source_nesting.h"

#include <vector>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_parser/lexer.h"
#include "yarl_python_parser/parser.h"

namespace orvik {

namespace ast = yarl::ast;
using yarl::TextSize;
using yarl::parser::Lexer;
using yarl::parser::Mode;
using TK = ast::TokenKind;

// ---- the bracket-nesting pre-scan -----------------------------------------------------------

namespace {

enum class LevelKind : uint8_t { Field, FieldSpec, Bottom, Bracket, FString };

struct NestingLevel {
    uint32_t prefix_ops = 0;
    uint32_t extra_depth = 0;
    uint32_t open_lambdas = 0;
    LevelKind kind;
};

bool ends_operand(TK kind) {
    switch (kind) {
        case TK::Identifier:
        case TK::Int:
        case TK::Float:
        case TK::Complex:
        case TK::String:
        case TK::FStringEnd:
        case TK::TStringEnd:
        case TK::Rpar:
        case TK::Rsqb:
        case TK::Rbrace:
        case TK::Ellipsis:
        case TK::False:
        case TK::None:
        case TK::True:
            return true;
        default:
            return false;
    }
}

bool ends_prefix_chain(TK kind) {
    switch (kind) {
        case TK::Slash:
        case TK::Vbar:
        case TK::Amper:
        case TK::Less:
        case TK::Greater:
        case TK::Percent:
        case TK::EqEqual:
        case TK::NotEqual:
        case TK::LessEqual:
        case TK::GreaterEqual:
        case TK::CircumFlex:
        case TK::LeftShift:
        case TK::RightShift:
        case TK::DoubleSlash:
        case TK::At:
        case TK::And:
        case TK::Or:
        case TK::For:
        case TK::If:
        case TK::In:
        case TK::Is:
            return true;
        default:
            return false;
    }
}

// The contents of a plain string token, and whether it is triple-quoted; none for bytes, for a
// token without a quote and for an unterminated string.
struct StringContents {
    std::string_view text;
    bool triple;
};
std::optional<StringContents> string_token_contents(std::string_view token) {
    const size_t quote = token.find_first_of("'\"");
    if (quote == std::string_view::npos) return std::nullopt;
    for (size_t i = 0; i < quote; ++i)
        if (token[i] == 'b' || token[i] == 'B') return std::nullopt;
    const std::string_view rest = token.substr(quote);
    const char q = rest[0];
    if (rest.size() >= 3 && rest[1] == q && rest[2] == q) {
        const char closing[3] = {q, q, q};
        if (rest.size() < 6 || rest.substr(rest.size() - 3) != std::string_view(closing, 3))
            return std::nullopt;
        return StringContents{rest.substr(3, rest.size() - 6), true};
    }
    if (rest.size() < 2 || rest.back() != q) return std::nullopt;
    return StringContents{rest.substr(1, rest.size() - 2), false};
}

class NestingScanner {
public:
    NestingScanner(std::string_view text, Mode mode, uint8_t level)
        : text_(text), level_(level), lexer_(text, mode) {
        levels_.reserve(1);
        levels_.push_back(NestingLevel{.kind = LevelKind::Bottom});
    }

    std::optional<TextRange> run() {
        for (;;) {
            const TK kind = lexer_.lex_next_token();
            if (kind == TK::EndOfFile) return std::nullopt;
            if (auto too_deep = step(kind)) return too_deep;
            after_operand_ = ends_operand(kind);
        }
    }

private:
    NestingLevel& top() {
        ORVIK_ASSERT_MSG(!levels_.empty(), "the bottom level is never popped");
        return levels_.back();
    }
    TextRange current() const { return lexer_.current_range(); }

    std::optional<TextRange> add(uint32_t n) {
        depth_ += n;
        if (depth_ > kNestingScanLimit) return current();
        return std::nullopt;
    }
    std::optional<TextRange> open(LevelKind kind) {
        levels_.push_back(NestingLevel{.kind = kind});
        return add(1);
    }
    std::optional<TextRange> prefix_op() {
        ++top().prefix_ops;
        return add(1);
    }
    void end_prefix_chain() {
        depth_ -= top().prefix_ops;
        top().prefix_ops = 0;
    }
    void reset_level() {
        NestingLevel& t = top();
        depth_ -= t.prefix_ops + t.extra_depth;
        t.prefix_ops = 0;
        t.extra_depth = 0;
    }

    std::optional<TextRange> step(TK kind) {
        switch (kind) {
            case TK::Lpar:
            case TK::Lsqb:
                return open(LevelKind::Bracket);
            case TK::Lbrace: {
                const LevelKind k = top().kind;
                return open(k == LevelKind::FString || k == LevelKind::FieldSpec ? LevelKind::Field
                                                                                 : LevelKind::Bracket);
            }
            case TK::FStringStart:
            case TK::TStringStart:
                return open(LevelKind::FString);
            case TK::Rpar:
            case TK::Rsqb:
            case TK::Rbrace:
            case TK::FStringEnd:
            case TK::TStringEnd:
                if (levels_.size() > 1) {
                    const NestingLevel t = top();
                    levels_.pop_back();
                    depth_ -= 1 + t.prefix_ops + t.extra_depth;
                }
                return std::nullopt;
            case TK::Tilde:
            case TK::DoubleStar:
            case TK::Async:
            case TK::Await:
            case TK::Yield:
                return prefix_op();
            case TK::Plus:
            case TK::Minus:
                if (in_case_line_) return prefix_op();
                [[fallthrough]];
            case TK::Star:
            case TK::Not:
                if (after_operand_) {
                    end_prefix_chain();
                    return std::nullopt;
                }
                return prefix_op();
            case TK::Newline:
            case TK::Semi:
                in_case_line_ = false;
                reset_level();
                return std::nullopt;
            case TK::Comma:
                if (top().open_lambdas == 0) reset_level();
                return std::nullopt;
            case TK::Colon: {
                NestingLevel& t = top();
                if (t.open_lambdas > 0) {
                    --t.open_lambdas;
                    t.extra_depth += 2;
                    return add(2);
                }
                reset_level();
                if (t.kind == LevelKind::Field || t.kind == LevelKind::FieldSpec) {
                    t.kind = LevelKind::FieldSpec;
                    t.extra_depth = 1;
                    return add(1);
                }
                return std::nullopt;
            }
            case TK::Else:
                top().extra_depth += 2;
                return add(2);
            case TK::Lambda:
                ++top().open_lambdas;
                return std::nullopt;
            case TK::Case:
                in_case_line_ = true;
                return std::nullopt;
            case TK::Indent:
                ++indent_;
                return add(1);
            case TK::Dedent:
                if (indent_ > 0) {
                    --indent_;
                    --depth_;
                }
                return std::nullopt;
            case TK::String:
                return scan_string();
            default:
                if (ends_prefix_chain(kind)) end_prefix_chain();
                return std::nullopt;
        }
    }

    std::optional<TextRange> scan_string() {
        const TextRange range = current();
        const auto contents = string_token_contents(range.slice(text_));
        if (!contents) return std::nullopt;
        const Mode mode = contents->triple ? Mode::ParenthesizedExpression : Mode::Expression;
        if (check_source_nesting(contents->text, mode, static_cast<uint8_t>(level_ + 1)))
            return range;
        return std::nullopt;
    }

    std::string_view text_;
    uint8_t level_;
    Lexer lexer_;
    std::vector<NestingLevel> levels_;
    uint32_t depth_ = 0;
    uint32_t indent_ = 0;
    bool after_operand_ = false;
    bool in_case_line_ = false;
};

}  // namespace

std::optional<TextRange> check_source_nesting(std::string_view text, Mode mode, uint8_t level) {
    if (text.size() < kNestingScanMinLength) return std::nullopt;
    if (level > kMaxStringLevel)
        return TextRange(TextSize(0), TextSize(static_cast<uint32_t>(text.size())));
    NestingScanner scanner(text, mode, level);
    return scanner.run();
}

// ---- tree depth ----------------------------------------------------------------------------

namespace {

bool counts_depth(ast::NodeKind kind) {
    return ast::is_stmt_kind(kind) || ast::is_expr_kind(kind) || ast::is_pattern_kind(kind);
}

// Calls f for every statement, expression and pattern below `node` that has no such node
// between: holders (parameters, arguments, clauses, f-string fields, ...) are looked through.
// String-literal parts are handed over too when `with_strings` is set.
template <class F>
void for_each_counted_child(ast::AnyNodeRef node, F& f, bool with_strings = false) {
    ast::for_each_child(node, [&](ast::AnyNodeRef child) {
        if (counts_depth(child.kind()) || (with_strings && child.kind() == ast::NodeKind::StringLiteral)) {
            f(child);
        } else {
            for_each_counted_child(child, f, with_strings);
        }
    });
}

}  // namespace

std::optional<TextRange> check_tree_depth(ast::Root root, uint64_t limit) {
    struct Item {
        ast::AnyNodeRef node;
        uint64_t depth;
    };
    std::vector<Item> work;
    if (const auto* module = root.dyn<ast::RootModule>()) {
        for (ast::Stmt stmt : module->body) work.push_back({ast::AnyNodeRef(stmt), 1});
    } else {
        work.push_back({ast::AnyNodeRef(root.as<ast::RootExpression>()->body), 1});
    }
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        if (item.depth > limit) return item.node.range();
        if (const auto* compare = item.node.dyn<ast::ExprCompare>())
            ORVIK_ASSERT_MSG(!compare->operands.empty(), "A comparison has a left operand");
        auto push = [&](ast::AnyNodeRef child) { work.push_back({child, item.depth + 1}); };
        // Children go on in order, so the last one is taken first.
        for_each_counted_child(item.node, push);
    }
    return std::nullopt;
}

// ---- the nesting-budget walk ----------------------------------------------------------------

namespace {

void visit_pattern_budget(DepthBudgetVisitor& v, ast::AnyNodeRef pattern);
void visit_string_literal_budget(DepthBudgetVisitor& v, const ast::StringLiteral& literal);

// The children of an expression or pattern, by their family.
void visit_sub_nodes(DepthBudgetVisitor& v, ast::AnyNodeRef node) {
    auto each = [&](ast::AnyNodeRef child) {
        if (v.found) return;
        if (ast::is_expr_kind(child.kind())) {
            visit_expression_budget(v, ast::Expr::from_node(const_cast<ast::Node*>(child.node())));
        } else if (ast::is_pattern_kind(child.kind())) {
            visit_pattern_budget(v, child);
        } else if (child.kind() == ast::NodeKind::StringLiteral) {
            visit_string_literal_budget(v, *child.as<ast::StringLiteral>());
        }
    };
    for_each_counted_child(node, each, true);
}

void visit_pattern_budget(DepthBudgetVisitor& v, ast::AnyNodeRef pattern) {
    if (v.found) return;
    platform::grow_stack_if_needed([&] { visit_sub_nodes(v, pattern); });
}

// The text between the quotes of a string-literal part (no closing quotes when unclosed).
std::string_view literal_contents(std::string_view source, const ast::StringLiteral& literal) {
    std::string_view text = literal.range().slice(source);
    const size_t quote = text.find_first_of("'\"");
    if (quote == std::string_view::npos) return {};
    const size_t quotes = literal.flags.is_triple_quoted() ? 3 : 1;
    text.remove_prefix(std::min(text.size(), quote + quotes));
    if (!literal.flags.is_unclosed()) text.remove_suffix(std::min(text.size(), quotes));
    return text;
}

void visit_string_literal_budget(DepthBudgetVisitor& v, const ast::StringLiteral& literal) {
    if (v.found) return;
    if (literal.range().len().raw <= v.budget) return;
    if (v.string_level >= kMaxStringLevel) {
        v.found = true;
        v.found_range = literal.range();
        return;
    }
    const std::string_view contents = literal_contents(v.source, literal);
    const Mode mode = literal.flags.is_triple_quoted() ? Mode::ParenthesizedExpression : Mode::Expression;
    auto parsed = yarl::parser::Parser(contents, yarl::parser::ParseOptions{mode, {3, 11}}).parse();
    const auto* expression = parsed.root().dyn<ast::RootExpression>();
    if (expression != nullptr && parsed.is_valid()) {
        const std::string_view outer = v.source;
        v.source = contents;
        ++v.string_level;
        visit_expression_budget(v, expression->body);
        --v.string_level;
        v.source = outer;
        if (v.found) v.found_range = literal.range();
    } else if (check_tree_depth(parsed.root(), 20000)) {
        v.found = true;
        v.found_range = literal.range();
    }
}

}  // namespace

void visit_expression_budget(DepthBudgetVisitor& v, ast::Expr expr) {
    if (v.found) return;
    if (v.budget == 0) {
        v.found = true;
        v.found_range = expr.range();
        return;
    }
    --v.budget;
    visit_sub_nodes(v, ast::AnyNodeRef(expr));
    ++v.budget;
}

void walk_stmt_body(DepthBudgetVisitor& v, ast::Stmt stmt) {
    if (v.found) return;
    std::vector<ast::Stmt> bodies;
    auto each = [&](ast::AnyNodeRef child) {
        if (ast::is_stmt_kind(child.kind())) {
            bodies.push_back(ast::Stmt::from_node(const_cast<ast::Node*>(child.node())));
        } else if (v.found) {
            return;
        } else if (ast::is_expr_kind(child.kind())) {
            visit_expression_budget(v, ast::Expr::from_node(const_cast<ast::Node*>(child.node())));
        } else if (ast::is_pattern_kind(child.kind())) {
            visit_pattern_budget(v, child);
        }
    };
    for_each_counted_child(ast::AnyNodeRef(stmt), each);
    for (ast::Stmt body_stmt : bodies) {
        if (v.found) return;
        platform::grow_stack_if_needed([&] { walk_stmt_body(v, body_stmt); });
    }
}

}  // namespace orvik

#include "yarl_python_edits/call.h"

#include "yarl_python_ast/queries.h"
#include "yarl_python_ast/token_parentheses.h"

namespace yarl::edits {

using namespace ast;

namespace {

bool is_any_keyword(TokenKind kind) { return is_keyword(kind) || is_soft_keyword(kind); }

// The tokens right before and right after the call could merge with the argument's text.
bool neighbours_need_parentheses(const ExprCall& call, Expr argument, std::string_view text, const Tokens& tokens) {
    TextRange range = call.range();
    std::span<const Token> before = tokens.before(range.start());
    if (!before.empty() && before.back().range.end() == range.start()) {
        TokenKind left = before.back().kind;
        if (is_any_keyword(left)) return true;
        if (left == TokenKind::Lbrace && text.starts_with('{')) return true;  // it would read "{{"
    }
    std::span<const Token> after = tokens.after(range.end());
    if (!after.empty() && after.front().range.start() == range.end()) {
        TokenKind right = after.front().kind;
        if (is_any_keyword(right)) return true;
        const auto* number = argument.dyn<ExprNumberLiteral>();
        // 1.real would read as a float.
        if (right == TokenKind::Dot && number != nullptr && number->value.kind() == NumberValue::Kind::Int) return true;
    }
    return false;
}

// The call stands where any expression may stand without parentheses.
bool in_free_context(const ExprCall& call, AnyNodeRef parent) {
    TextRange range = call.range();
    auto is_value = [&](Expr value) { return value.range() == range; };
    switch (parent.kind()) {
        case NodeKind::StmtReturn: {
            const auto* n = parent.as<StmtReturn>();
            return n->value && is_value(*n->value);
        }
        case NodeKind::StmtAnnAssign: {
            const auto* n = parent.as<StmtAnnAssign>();
            return n->value && is_value(*n->value);
        }
        case NodeKind::StmtAssign: return is_value(parent.as<StmtAssign>()->value);
        case NodeKind::StmtExpr: return is_value(parent.as<StmtExpr>()->value);
        case NodeKind::ExprCall: return parent.as<ExprCall>()->arguments.range().contains_range(range);
        case NodeKind::Arguments:
        case NodeKind::Keyword: return true;
        default: return false;
    }
}

// A line break outside the argument's own brackets would end the statement.
bool breaks_a_line(Expr argument, const Tokens& tokens) {
    uint32_t depth = 0;
    for (const Token& t : tokens.in_range(argument.range())) {
        switch (t.kind) {
            case TokenKind::Lpar:
            case TokenKind::Lsqb:
            case TokenKind::Lbrace: ++depth; break;
            case TokenKind::Rpar:
            case TokenKind::Rsqb:
            case TokenKind::Rbrace:
                if (depth > 0) --depth;
                break;
            case TokenKind::Newline:
                if (depth == 0) return true;
                depth = 0;
                break;
            case TokenKind::NonLogicalNewline:
                if (depth == 0) return true;
                break;
            default: break;
        }
    }
    return false;
}

}  // namespace

std::string call_argument_replacement(const ExprCall& call, Expr argument, AnyNodeRef parent, const Tokens& tokens,
                                      std::string_view source) {
    if (auto extent = parenthesized_extent(AnyNodeRef(argument), AnyNodeRef(&call.arguments), tokens))
        return std::string(extent->slice(source));
    std::string_view text = argument.range().slice(source);

    bool wrap = false;
    if (text.find_first_of("\r\n") != std::string_view::npos && breaks_a_line(argument, tokens)) wrap = true;
    if (!wrap && neighbours_need_parentheses(call, argument, text, tokens)) wrap = true;
    if (!wrap && !in_free_context(call, parent) && ExprPrecedence::from_expr(argument).level <= 18) wrap = true;
    if (!wrap) {
        switch (argument.kind()) {
            case NodeKind::ExprNamed:
            case NodeKind::ExprYield:
            case NodeKind::ExprYieldFrom: wrap = true; break;
            case NodeKind::ExprGenerator: wrap = !argument.as<ExprGenerator>()->parenthesized; break;
            case NodeKind::ExprTuple: wrap = !argument.as<ExprTuple>()->parenthesized; break;
            default: break;
        }
    }
    if (!wrap) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '(';
    out += text;
    out += ')';
    return out;
}

}  // namespace yarl::edits

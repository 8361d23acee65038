// Hand-built syntax trees for tests: every node gets its own small range, advancing through
// an imaginary source, unless a test passes ranges itself.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "yarl_python_ast/tree.h"

namespace yarl::ast::testing {

class TreeBuilder {
public:
    explicit TreeBuilder(Arena& arena) : arena_(arena) {}
    Arena& arena() { return arena_; }

    // A fresh range of one byte.
    TextRange next() {
        TextRange r(TextSize(pos_), TextSize(pos_ + 1));
        pos_ += 2;
        return r;
    }
    static TextRange at(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

    template <class T>
    Span<T> list(std::initializer_list<T> items) {
        return arena_.copy_span(std::span<const T>(items.begin(), items.size()));
    }
    template <class T>
    Span<T> list(const std::vector<T>& items) {
        return arena_.copy_span(std::span<const T>(items));
    }

    Identifier ident(std::string_view id) { return Identifier(next(), Name(arena_.copy_str(id))); }
    Identifier ident(std::string_view id, TextRange r) { return Identifier(r, Name(arena_.copy_str(id))); }

    ExprName* name(std::string_view id, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprName>(next(), Name(arena_.copy_str(id)), ctx);
    }
    ExprName* name_at(std::string_view id, TextRange r, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprName>(r, Name(arena_.copy_str(id)), ctx);
    }
    ExprNumberLiteral* integer(uint64_t v) {
        return arena_.make<ExprNumberLiteral>(next(), NumberValue::from_int(IntValue::small(v)));
    }
    ExprNumberLiteral* number(NumberValue v) { return arena_.make<ExprNumberLiteral>(next(), v); }
    ExprBinOp* binop(Expr l, BinaryOperator op, Expr r) { return arena_.make<ExprBinOp>(next(), l, op, r); }
    ExprAttribute* attr(Expr value, std::string_view a, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprAttribute>(next(), value, ident(a), ctx);
    }
    ExprCall* call(Expr func, std::initializer_list<Expr> args = {},
                   std::initializer_list<Keyword> keywords = {}) {
        TextRange start = next();
        TextRange arguments = next();
        return arena_.make<ExprCall>(start, func, Arguments(arguments, list<Expr>(args), list<Keyword>(keywords)));
    }
    Keyword keyword(std::string_view arg, Expr value) { return Keyword(next(), Option<Identifier>(ident(arg)), value); }
    Keyword double_star(Expr value) { return Keyword(next(), Option<Identifier>(), value); }
    ExprStarred* starred(Expr value, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprStarred>(next(), value, ctx);
    }
    ExprTuple* tuple(std::initializer_list<Expr> elts, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprTuple>(next(), list<Expr>(elts), ctx, true);
    }
    ExprList* list_expr(std::initializer_list<Expr> elts, ExpressionContext ctx = ExpressionContext::Load) {
        return arena_.make<ExprList>(next(), list<Expr>(elts), ctx);
    }
    StringLiteral string_part(std::string_view value, StringLiteralFlags flags = {}) {
        return StringLiteral(next(), Text(arena_.copy_str(value)), flags);
    }
    ExprStringLiteral* string(std::string_view value) {
        return arena_.make<ExprStringLiteral>(next(), StringLiteralValue::single(arena_, string_part(value)));
    }
    ParameterWithDefault param(std::string_view n, Option<Expr> default_value = {}) {
        return ParameterWithDefault(next(), Parameter(next(), ident(n), Option<Expr>()), default_value);
    }
    Parameter* variadic(std::string_view n) { return arena_.make<Parameter>(next(), ident(n), Option<Expr>()); }
    StmtPass* pass() { return arena_.make<StmtPass>(next()); }

private:
    Arena& arena_;
    uint32_t pos_ = 0;
};

// A module that holds at least one node of each of the 94 kinds.
Root build_every_kind(TreeBuilder& b);

}  // namespace yarl::ast::testing

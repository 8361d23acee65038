// `Expression`: an expression that the inference infers on its own (a comprehension's
// iterable, a predicate's test, an annotation read as a type expression, ...).
#pragma once

#include <cstdint>
#include <optional>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/lib/ast_node_ref.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

// How an expression is evaluated: for its value, or as a branch condition.
enum class PredicateContext : uint8_t { Value = 0, Condition = 1 };
void debug(yarl::ast::DebugWriter& w, PredicateContext context);

struct ExpressionKind {
    enum class Tag : uint8_t { Normal = 0, Predicate = 1, Callee = 2, TypeExpression = 3 };
    Tag tag = Tag::Normal;
    // For `Predicate` only.
    PredicateContext context = PredicateContext::Value;
    bool in_loop = false;

    static constexpr ExpressionKind normal() { return {Tag::Normal}; }
    static constexpr ExpressionKind predicate(PredicateContext context, bool in_loop) { return {Tag::Predicate, context, in_loop}; }
    static constexpr ExpressionKind callee() { return {Tag::Callee}; }
    static constexpr ExpressionKind type_expression() { return {Tag::TypeExpression}; }

    bool operator==(const ExpressionKind& other) const {
        if (tag != other.tag) return false;
        return tag != Tag::Predicate || (context == other.context && in_loop == other.in_loop);
    }
    void hash_into(yarl::query::Hasher& h) const {
        h.write_u64(uint64_t(tag) | (tag == Tag::Predicate ? (uint64_t(context) << 8 | uint64_t(in_loop) << 16) : 0));
    }
};
// `Normal`, `Predicate { context: Condition, in_loop: false }`, `Callee`, `TypeExpression`.
void debug(yarl::ast::DebugWriter& w, const ExpressionKind& kind);

struct ExpressionData {
    ScopeId scope_id;
    AstNodeRef node_ref;
    std::optional<AstNodeRef> assigned_to;
    ExpressionKind kind;
    bool operator==(const ExpressionData&) const = default;
    auto identity() const { return std::tuple(scope_id); }
};
YARL_TRACKED(Expression, ExpressionData, "Expression", scope_id, node_ref, assigned_to, kind);

// The scope of an expression, read without a dependency.
ScopeId expression_scope(yarl::query::Database& db, Expression expression);

}  // namespace zu::core

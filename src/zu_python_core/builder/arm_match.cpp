// `match subject: case pattern if guard: body`: each case gets its `PatternPredicate` (chained
// to the previous case's), its captures are bound, its guard and body visited.
#include "orvik_platform/stack_guard.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/pattern_predicates.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_arm_match {

namespace ast = yarl::ast;

void bind_capture(SemanticIndexBuilder& b, ast::AnyNodeRef pattern, const ast::Identifier& name, PatternPredicate predicate) {
    ScopedSymbolId symbol = b.add_symbol(name.id.as_str());
    b.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{MatchPatternSite{pattern, &name, predicate}});
}

// Visits the pattern's value expressions and binds its captures.
void visit_pattern(SemanticIndexBuilder& b, ast::Pattern pattern, PatternPredicate predicate) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (pattern.kind()) {
            case ast::NodeKind::PatternMatchValue: b.visit_expr(pattern.as<ast::PatternMatchValue>()->value); return;
            case ast::NodeKind::PatternMatchSequence:
                for (ast::Pattern p : pattern.as<ast::PatternMatchSequence>()->patterns) visit_pattern(b, p, predicate);
                return;
            case ast::NodeKind::PatternMatchOr:
                for (ast::Pattern p : pattern.as<ast::PatternMatchOr>()->patterns) visit_pattern(b, p, predicate);
                return;
            case ast::NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                for (ast::Expr key : mapping->keys) b.visit_expr(key);
                for (ast::Pattern p : mapping->patterns) visit_pattern(b, p, predicate);
                if (mapping->rest) bind_capture(b, ast::AnyNodeRef(pattern), *mapping->rest, predicate);
                return;
            }
            case ast::NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                b.visit_expr(cls->cls);
                for (ast::Pattern p : cls->arguments.patterns) visit_pattern(b, p, predicate);
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) visit_pattern(b, keyword.pattern, predicate);
                return;
            }
            case ast::NodeKind::PatternMatchStar: {
                const auto* star = pattern.as<ast::PatternMatchStar>();
                if (star->name) bind_capture(b, ast::AnyNodeRef(pattern), *star->name, predicate);
                return;
            }
            case ast::NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                if (as->pattern) visit_pattern(b, *as->pattern, predicate);
                if (as->name) bind_capture(b, ast::AnyNodeRef(pattern), *as->name, predicate);
                return;
            }
            default: return;  // singletons
        }
    });
}

}  // namespace detail_arm_match

void walk_match(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* match = stmt.as<ast::StmtMatch>();
    Expression subject = builder.add_standalone_expression(match->subject, ExpressionKind::normal());
    builder.visit_expr(match->subject);
    // Least form: the cases are walked one after the other: no pattern or guard predicate
    // narrows a case, no case starts from where the earlier ones failed, and the case ends are
    // not joined.
    std::optional<PatternPredicate> previous;
    for (const ast::MatchCase& case_ : match->cases) {
        PatternPredicateKind kind = pattern_predicate_kind(builder, case_.pattern);
        std::optional<Expression> guard;
        if (case_.guard) {
            guard = builder.add_standalone_expression(*case_.guard, ExpressionKind::predicate(PredicateContext::Condition, in_loop(builder)));
        }
        std::optional<PatternPredicateRef> previous_ref;
        if (previous) previous_ref = ref_of(*previous);
        PatternPredicate predicate = PatternPredicate::create(
            builder.db(), PatternPredicateData{builder.file(), builder.current_scope(), subject, std::move(kind), guard, previous_ref});
        builder.current_match_case = CurrentMatchCase{case_.pattern, predicate};
        detail_arm_match::visit_pattern(builder, case_.pattern, predicate);
        builder.current_match_case.reset();
        if (case_.guard) builder.visit_expr(*case_.guard);
        builder.visit_body(case_.body);
        previous = predicate;
    }
}

}  // namespace zu::core

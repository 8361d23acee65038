// `target: annotation = value`: a plain-name target with a value is declared before the
// annotation is read; the target is bound when it is visited under the annotated
// assignment's context (with that early definition, or a new one).
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/condition_aliases.h"
#include "zu_python_core/builder/stmt_arms.h"
#include "zu_python_core/builder/syntax_checks.h"
#include "zu_python_core/symbol/symbol.h"

namespace zu::core {

void walk_ann_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    using yarl::parser::SemanticSyntaxErrorKind;
    using yarl::parser::SemanticSyntaxErrorTag;
    const auto* assign = stmt.as<ast::StmtAnnAssign>();
    const auto* name = assign->target.dyn<ast::ExprName>();
    std::optional<Definition> pending;
    if (name != nullptr && assign->value) {
        ScopedPlaceId place = ScopedPlaceId::symbol(builder.add_symbol(name->id.as_str()));
        Definition definition = builder.add_definition(place, DefinitionNodeRef{AnnotatedAssignmentSite{assign}});
        builder.mark_place_declared(place);
        builder.current_use_def_map().record_definition(place, definition, DefinitionMode::Declaration);
        pending = definition;
    }
    builder.visit_annotation(assign->annotation);
    if (assign->value) {
        builder.visit_expr(*assign->value);
        if (builder.current_method_scope()) builder.add_standalone_expression(*assign->value, ExpressionKind::normal());
    }
    if (name != nullptr) {
        ScopedSymbolId symbol = builder.add_symbol(name->id.as_str());
        uint8_t flags = builder.current_place_table().symbol(symbol).flags;
        if (flags & SymbolFlags::MARKED_GLOBAL) {
            report_semantic_syntax_error(
                builder, SemanticSyntaxErrorKind::with_name(SemanticSyntaxErrorTag::AnnotatedGlobal, std::string(name->id.as_str())),
                assign->target.range());
        }
        if (flags & SymbolFlags::MARKED_NONLOCAL) {
            report_semantic_syntax_error(
                builder, SemanticSyntaxErrorKind::with_name(SemanticSyntaxErrorTag::AnnotatedNonlocal, std::string(name->id.as_str())),
                assign->target.range());
        }
    }
    bool is_place = name != nullptr || assign->target.is<ast::ExprAttribute>() || assign->target.is<ast::ExprSubscript>();
    if (!is_place) {
        builder.visit_expr(assign->target);
        return;
    }
    AssignmentContext context;
    context.kind = AssignmentContextKind::AnnAssign;
    context.node = assign;
    context.pending = pending;
    builder.current_assignments.push_back(std::move(context));
    builder.visit_expr(assign->target);
    if (!builder.current_assignments.empty()) builder.current_assignments.pop_back();
    record_condition_alias(builder, assign->target, assign->value);
}

}  // namespace zu::core

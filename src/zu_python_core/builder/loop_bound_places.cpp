#include "zu_python_core/builder/loop_bound_places.h"

#include <algorithm>

#include "orvik_platform/stack_guard.h"
#include "yarl_python_parser/semantic_errors.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace ast = yarl::ast;

void LoopBoundPlaceCollector::record_name(std::string_view name) {
    PlaceExpr place;
    place.text = CompactName(name);
    places.push_back(std::move(place));
}

void LoopBoundPlaceCollector::record_target(ast::Expr target) {
    orvik::platform::grow_stack_if_needed([&] {
        while (const auto* starred = target.dyn<ast::ExprStarred>()) target = starred->value;
        switch (target.kind()) {
            case ast::NodeKind::ExprName: record_name(target.as<ast::ExprName>()->id.as_str()); return;
            case ast::NodeKind::ExprList:
                for (ast::Expr e : target.as<ast::ExprList>()->elts) record_target(e);
                return;
            case ast::NodeKind::ExprTuple:
                for (ast::Expr e : target.as<ast::ExprTuple>()->elts) record_target(e);
                return;
            case ast::NodeKind::ExprAttribute:
            case ast::NodeKind::ExprSubscript:
                if (std::optional<PlaceExpr> place = PlaceExpr::try_from_expr(target)) places.push_back(std::move(*place));
                return;
            default: return;
        }
    });
}

void LoopBoundPlaceCollector::visit_body(ast::Span<ast::Stmt> body) {
    for (ast::Stmt stmt : body) visit_stmt(stmt);
}

void LoopBoundPlaceCollector::visit_stmt(ast::Stmt stmt) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (stmt.kind()) {
            case ast::NodeKind::StmtFunctionDef: record_name(stmt.as<ast::StmtFunctionDef>()->name.id.as_str()); return;
            case ast::NodeKind::StmtClassDef: record_name(stmt.as<ast::StmtClassDef>()->name.id.as_str()); return;
            case ast::NodeKind::StmtDelete:
                for (ast::Expr target : stmt.as<ast::StmtDelete>()->targets) record_target(target);
                return;
            case ast::NodeKind::StmtAssign: {
                const auto* assign = stmt.as<ast::StmtAssign>();
                for (ast::Expr target : assign->targets) record_target(target);
                visit_expr(assign->value);
                return;
            }
            case ast::NodeKind::StmtAugAssign: {
                const auto* assign = stmt.as<ast::StmtAugAssign>();
                record_target(assign->target);
                visit_expr(assign->value);
                return;
            }
            case ast::NodeKind::StmtAnnAssign: {
                const auto* assign = stmt.as<ast::StmtAnnAssign>();
                if (assign->value) {
                    record_target(assign->target);
                    visit_expr(*assign->value);
                }
                return;
            }
            case ast::NodeKind::StmtFor: {
                const auto* loop = stmt.as<ast::StmtFor>();
                record_target(loop->target);
                visit_expr(loop->iter);
                visit_body(loop->body);
                visit_body(loop->orelse);
                return;
            }
            case ast::NodeKind::StmtWith: {
                const auto* with = stmt.as<ast::StmtWith>();
                for (const ast::WithItem& item : with->items) {
                    visit_expr(item.context_expr);
                    if (item.optional_vars) record_target(*item.optional_vars);
                }
                visit_body(with->body);
                return;
            }
            case ast::NodeKind::StmtMatch: {
                const auto* match = stmt.as<ast::StmtMatch>();
                visit_expr(match->subject);
                for (const ast::MatchCase& case_ : match->cases) {
                    visit_optional(case_.guard);
                    visit_pattern(case_.pattern);
                    visit_body(case_.body);
                }
                return;
            }
            case ast::NodeKind::StmtTry: {
                const auto* try_ = stmt.as<ast::StmtTry>();
                visit_body(try_->body);
                for (ast::ExceptHandler handler : try_->handlers) {
                    const auto* h = handler.as<ast::ExceptHandlerExceptHandler>();
                    if (h->name) record_name(h->name->id.as_str());
                    visit_body(h->body);
                }
                visit_body(try_->orelse);
                visit_body(try_->finalbody);
                return;
            }
            case ast::NodeKind::StmtImport:
                // The bound name: `as` name, else the first component (`import a.b` binds `a`).
                for (const ast::Alias& alias : stmt.as<ast::StmtImport>()->names) {
                    std::string_view name = alias.asname ? alias.asname->id.as_str() : alias.name.id.as_str();
                    record_name(alias.asname ? name : name.substr(0, name.find('.')));
                }
                return;
            case ast::NodeKind::StmtImportFrom:
                for (const ast::Alias& alias : stmt.as<ast::StmtImportFrom>()->names) {
                    if (alias.name.id == "*") continue;
                    record_name(alias.asname ? alias.asname->id.as_str() : alias.name.id.as_str());
                }
                return;
            case ast::NodeKind::StmtReturn:
            case ast::NodeKind::StmtTypeAlias:
            case ast::NodeKind::StmtWhile:
            case ast::NodeKind::StmtIf:
            case ast::NodeKind::StmtRaise:
            case ast::NodeKind::StmtAssert:
            case ast::NodeKind::StmtExpr: yarl::parser::scan_statement_children(*this, stmt); return;
            default: return;  // global, nonlocal, pass, break, continue, escape commands
        }
    });
}

void LoopBoundPlaceCollector::visit_expr(ast::Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case ast::NodeKind::ExprNamed: {
                const auto* named = expr.as<ast::ExprNamed>();
                record_target(named->target);
                visit_expr(named->value);
                return;
            }
            case ast::NodeKind::ExprLambda: {
                // Lambdas are walked whole: defaults, annotations and body.
                const auto* lambda = expr.as<ast::ExprLambda>();
                if (lambda->parameters) yarl::parser::scan_parameter_expressions(*this, **lambda->parameters);
                visit_expr(lambda->body);
                return;
            }
            default: yarl::parser::scan_expression_children(*this, expr); return;
        }
    });
}

void LoopBoundPlaceCollector::visit_pattern(ast::Pattern pattern) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (pattern.kind()) {
            case ast::NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                if (mapping->rest) record_name(mapping->rest->id.as_str());
                break;
            }
            case ast::NodeKind::PatternMatchStar: {
                const auto* star = pattern.as<ast::PatternMatchStar>();
                if (star->name) record_name(star->name->id.as_str());
                return;
            }
            case ast::NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                if (as->name) record_name(as->name->id.as_str());
                if (as->pattern) visit_pattern(*as->pattern);
                return;
            }
            default: break;
        }
        switch (pattern.kind()) {
            case ast::NodeKind::PatternMatchValue: visit_expr(pattern.as<ast::PatternMatchValue>()->value); return;
            case ast::NodeKind::PatternMatchSequence:
                for (ast::Pattern p : pattern.as<ast::PatternMatchSequence>()->patterns) visit_pattern(p);
                return;
            case ast::NodeKind::PatternMatchOr:
                for (ast::Pattern p : pattern.as<ast::PatternMatchOr>()->patterns) visit_pattern(p);
                return;
            case ast::NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                for (ast::Expr key : mapping->keys) visit_expr(key);
                for (ast::Pattern p : mapping->patterns) visit_pattern(p);
                return;
            }
            case ast::NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                visit_expr(cls->cls);
                for (ast::Pattern p : cls->arguments.patterns) visit_pattern(p);
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) visit_pattern(keyword.pattern);
                return;
            }
            default: return;
        }
    });
}

std::vector<PlaceExpr> loop_bound_places(ast::Stmt loop) {
    LoopBoundPlaceCollector collector;
    ast::Span<ast::Stmt> body;
    if (const auto* for_loop = loop.dyn<ast::StmtFor>()) {
        collector.record_target(for_loop->target);
        body = for_loop->body;
    } else {
        const auto* while_loop = loop.as<ast::StmtWhile>();
        collector.visit_expr(while_loop->test);
        body = while_loop->body;
    }
    for (ast::Stmt stmt : body) collector.visit_stmt(stmt);
    return std::move(collector.places);
}

void add_loop_header(SemanticIndexBuilder& builder, LoopStmtRef::Tag kind, ast::Stmt loop, std::vector<PlaceExpr> places) {
    UseDefMapBuilder& use_def = builder.current_use_def_map();
    LoopHeaderId id = LoopHeaderId::from_index(use_def.loop_back_bindings.size());
    use_def.loop_back_bindings.emplace_back();
    std::vector<ScopedPlaceId> ids;
    for (const PlaceExpr& place : places) ids.push_back(builder.add_place(place));
    size_t registered = ids.size();
    for (size_t i = 0; i < registered; ++i) {
        for (ScopedMemberId member : builder.current_place_table().members_below(ids[i])) ids.push_back(ScopedPlaceId::member(member));
    }
    std::vector<ScopedPlaceId> seen;
    for (ScopedPlaceId place : ids) {
        if (std::find(seen.begin(), seen.end(), place) != seen.end()) continue;
        seen.push_back(place);
        builder.add_definition(place, DefinitionNodeRef{LoopHeaderSite{id, kind, ast::AnyNodeRef(loop), place}});
    }
    // Least form: the header is not finished after the body (no loop-back bindings yet).
}

}  // namespace zu::core

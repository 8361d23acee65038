#include "zu_python_core/re_exports/export_collector.h"

#include <algorithm>

#include "orvik_platform/stack_guard.h"
#include "yarl_python_parser/semantic_errors.h"

namespace zu::core {

namespace ast = yarl::ast;
using ast::NodeKind;

void ExportCollector::record_export(std::string_view name, ExportKind kind) {
    auto [it, inserted] = exports_.try_emplace(std::string(name), kind);
    if (!inserted) it->second = kind;
    if (is_dunder_all(name)) dunder_all_seen_ = true;
}

std::vector<std::string> ExportCollector::finish() const {
    std::vector<std::string> names;
    names.reserve(exports_.size());
    for (const auto& [name, kind] : exports_) {
        if (dunder_all_seen_ || (kind == ExportKind::Plain && !name.starts_with('_'))) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ExportCollector::visit_body(ast::Span<ast::Stmt> body) {
    for (ast::Stmt stmt : body) visit_stmt(stmt);
}

// An import alias binds its `as` name, else (for `import a.b`) the first component of the
// module, as the import itself does; a stub re-exports it only in the `x as x` form.
void ExportCollector::visit_alias(const ast::Alias& alias, bool is_import) {
    std::string_view written = alias.name.id.as_str();
    std::string_view bound = written;
    if (alias.asname) {
        bound = alias.asname->id.as_str();
    } else if (is_import) {
        bound = written.substr(0, written.find('.'));
    }
    bool reexported = alias.asname && alias.asname->id.as_str() == written;
    record_export(bound, in_stub_file_ && !reexported ? ExportKind::StubImportNotReexported : ExportKind::Plain);
}

void ExportCollector::visit_stmt(ast::Stmt stmt) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (stmt.kind()) {
            case NodeKind::StmtFunctionDef: {
                const auto* def = stmt.as<ast::StmtFunctionDef>();
                record_export(def->name.id.as_str(), ExportKind::Plain);
                for (const ast::Decorator& decorator : def->decorator_list) visit_expr(decorator.expression);
                yarl::parser::scan_parameter_expressions(*this, *def->parameters);
                visit_optional(def->returns);
                return;
            }
            case NodeKind::StmtClassDef: {
                const auto* def = stmt.as<ast::StmtClassDef>();
                record_export(def->name.id.as_str(), ExportKind::Plain);
                for (const ast::Decorator& decorator : def->decorator_list) visit_expr(decorator.expression);
                if (def->arguments) {
                    for (ast::Expr arg : def->arguments->args) visit_expr(arg);
                    for (const ast::Keyword& keyword : def->arguments->keywords) visit_expr(keyword.value);
                }
                return;
            }
            case NodeKind::StmtAnnAssign: {
                const auto* assign = stmt.as<ast::StmtAnnAssign>();
                if (assign->value || in_stub_file_) visit_expr(assign->target);
                visit_expr(assign->annotation);
                visit_optional(assign->value);
                return;
            }
            case NodeKind::StmtTypeAlias: visit_expr(stmt.as<ast::StmtTypeAlias>()->name); return;
            case NodeKind::StmtImportFrom: {
                const auto* import = stmt.as<ast::StmtImportFrom>();
                bool star_seen = false;
                for (const ast::Alias& alias : import->names) {
                    if (alias.name.id == "*") {
                        if (star_seen) continue;
                        star_seen = true;
                        for (const std::string& name : star_imports_->star_import_names(*import)) {
                            record_export(name, ExportKind::Plain);
                        }
                        continue;
                    }
                    visit_alias(alias, /*is_import=*/false);
                }
                return;
            }
            case NodeKind::StmtImport:
                for (const ast::Alias& alias : stmt.as<ast::StmtImport>()->names) visit_alias(alias, /*is_import=*/true);
                return;
            case NodeKind::StmtAssign: {
                const auto* assign = stmt.as<ast::StmtAssign>();
                visit_expr(assign->value);
                for (ast::Expr target : assign->targets) visit_expr(target);
                return;
            }
            case NodeKind::StmtAugAssign: {
                const auto* assign = stmt.as<ast::StmtAugAssign>();
                visit_expr(assign->value);
                visit_expr(assign->target);
                return;
            }
            case NodeKind::StmtFor: {
                const auto* loop = stmt.as<ast::StmtFor>();
                visit_expr(loop->iter);
                visit_expr(loop->target);
                visit_body(loop->body);
                visit_body(loop->orelse);
                return;
            }
            case NodeKind::StmtWhile: {
                const auto* loop = stmt.as<ast::StmtWhile>();
                visit_expr(loop->test);
                visit_body(loop->body);
                visit_body(loop->orelse);
                return;
            }
            case NodeKind::StmtIf: {
                const auto* branch = stmt.as<ast::StmtIf>();
                visit_expr(branch->test);
                visit_body(branch->body);
                for (const ast::ElifElseClause& clause : branch->elif_else_clauses) {
                    visit_optional(clause.test);
                    visit_body(clause.body);
                }
                return;
            }
            case NodeKind::StmtWith: {
                const auto* with = stmt.as<ast::StmtWith>();
                for (const ast::WithItem& item : with->items) {
                    visit_expr(item.context_expr);
                    visit_optional(item.optional_vars);
                }
                visit_body(with->body);
                return;
            }
            case NodeKind::StmtMatch: {
                const auto* match = stmt.as<ast::StmtMatch>();
                visit_expr(match->subject);
                for (const ast::MatchCase& case_ : match->cases) {
                    visit_pattern(case_.pattern);
                    visit_optional(case_.guard);
                    visit_body(case_.body);
                }
                return;
            }
            case NodeKind::StmtTry: {
                const auto* try_ = stmt.as<ast::StmtTry>();
                visit_body(try_->body);
                for (ast::ExceptHandler handler : try_->handlers) {
                    const auto* h = handler.as<ast::ExceptHandlerExceptHandler>();
                    visit_optional(h->type_);
                    visit_body(h->body);
                }
                visit_body(try_->orelse);
                visit_body(try_->finalbody);
                return;
            }
            case NodeKind::StmtAssert: {
                const auto* assert_ = stmt.as<ast::StmtAssert>();
                visit_expr(assert_->test);
                visit_optional(assert_->msg);
                return;
            }
            case NodeKind::StmtExpr: visit_expr(stmt.as<ast::StmtExpr>()->value); return;
            default: return;  // return, del, raise, global, nonlocal, pass, break, continue, escapes
        }
    });
}

void ExportCollector::visit_expr(ast::Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case NodeKind::ExprName: {
                const auto* name = expr.as<ast::ExprName>();
                if (name->ctx == ast::ExpressionContext::Store) record_export(name->id.as_str(), ExportKind::Plain);
                return;
            }
            case NodeKind::ExprListComp:
            case NodeKind::ExprSetComp:
            case NodeKind::ExprDictComp:
            case NodeKind::ExprGenerator: WalrusFinder(*this).walk_expr(expr); return;
            default:
                // Lambdas and literals have no children for the walk.
                yarl::parser::scan_expression_children(*this, expr);
                return;
        }
    });
}

void ExportCollector::visit_pattern(ast::Pattern pattern) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (pattern.kind()) {
            case NodeKind::PatternMatchSequence:
                for (ast::Pattern p : pattern.as<ast::PatternMatchSequence>()->patterns) visit_pattern(p);
                return;
            case NodeKind::PatternMatchOr:
                for (ast::Pattern p : pattern.as<ast::PatternMatchOr>()->patterns) visit_pattern(p);
                return;
            case NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                for (ast::Pattern p : mapping->patterns) visit_pattern(p);
                if (mapping->rest) record_export(mapping->rest->id.as_str(), ExportKind::Plain);
                return;
            }
            case NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                visit_expr(cls->cls);
                for (ast::Pattern p : cls->arguments.patterns) visit_pattern(p);
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) visit_pattern(keyword.pattern);
                return;
            }
            case NodeKind::PatternMatchStar: {
                const auto* star = pattern.as<ast::PatternMatchStar>();
                if (star->name) record_export(star->name->id.as_str(), ExportKind::Plain);
                return;
            }
            case NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                if (as->pattern) visit_pattern(*as->pattern);
                if (as->name && !(as->name->id == "_")) record_export(as->name->id.as_str(), ExportKind::Plain);
                return;
            }
            default: return;  // value and singleton patterns
        }
    });
}

void WalrusFinder::walk_expr(ast::Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case NodeKind::ExprNamed: {
                ast::Expr target = expr.as<ast::ExprNamed>()->target;
                if (const auto* name = target.dyn<ast::ExprName>(); name && name->ctx == ast::ExpressionContext::Store) {
                    collector_->record_export(name->id.as_str(), ExportKind::Plain);
                }
                return;  // the value is not searched
            }
            default:
                // Lambdas, names and literals have no children for the walk.
                yarl::parser::scan_expression_children(*this, expr);
                return;
        }
    });
}

}  // namespace zu::core

#include "zu_python_core/builder/syntax_checks.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "yarl_db/files/file.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace ast = yarl::ast;
namespace parser = yarl::parser;
using parser::SemanticSyntaxErrorKind;
using parser::SemanticSyntaxErrorTag;

namespace detail_syntax_checks {

bool is_comprehension_scope(NodeScopeKind kind) {
    return kind == NodeScopeKind::ListComp || kind == NodeScopeKind::SetComp || kind == NodeScopeKind::DictComp ||
           kind == NodeScopeKind::Generator;
}

bool is_type_parameter_or_alias_scope(NodeScopeKind kind) { return is_annotation_scope(kind); }

NodeScopeKind kind_of(SemanticIndexBuilder& b, const ScopeInfo& info) { return b.scope(info.file_scope_id).node_kind(); }

// The `async` flag of the function that opened a function scope.
bool function_scope_is_async(SemanticIndexBuilder& b, FileScopeId id) {
    const Scope& scope = b.scope(id);
    ast::AnyNodeRef node = b.module().node_by_index(ast::NodeIndex::from_ordinal(scope.node.node_index - 1)).node();
    const auto* function = node.dyn<ast::StmtFunctionDef>();
    if (function == nullptr) orvik::platform::panic("AST indices should never change within the same revision");
    return function->is_async;
}

void report(SemanticIndexBuilder& b, SemanticSyntaxErrorKind kind, yarl::TextRange range) {
    report_semantic_syntax_error(b, std::move(kind), range);
}

void report_named(SemanticIndexBuilder& b, SemanticSyntaxErrorTag tag, std::string_view name, yarl::TextRange range) {
    report(b, SemanticSyntaxErrorKind::with_name(tag, std::string(name)), range);
}

// The first scope outward that is not a comprehension is a class body.
bool first_non_comprehension_scope_is_class(SemanticIndexBuilder& b) {
    for (auto it = b.scope_stack.rbegin(); it != b.scope_stack.rend(); ++it) {
        NodeScopeKind kind = kind_of(b, *it);
        if (is_comprehension_scope(kind)) continue;
        return kind == NodeScopeKind::Class;
    }
    return false;
}

void report_walrus_in_class_comprehension(SemanticIndexBuilder& b, const std::vector<yarl::TextRange>& ranges) {
    for (yarl::TextRange range : ranges) report(b, SemanticSyntaxErrorTag::WalrusInClassComprehension, range);
}

void check_named_expr_rebinds_target(SemanticIndexBuilder& b, ast::Expr expr, const parser::NameSet& earlier,
                                     const parser::NameSet& later) {
    if (earlier.empty() && later.empty()) return;
    for (yarl::TextRange range : parser::find_rebound_targets(expr, earlier, later)) {
        report(b, SemanticSyntaxErrorTag::WalrusRebindsComprehensionVariable, range);
    }
}

void check_named_expr_in_class_body(SemanticIndexBuilder& b, ast::Expr expr) {
    if (!first_non_comprehension_scope_is_class(b)) return;
    report_walrus_in_class_comprehension(b, parser::walrus_ranges_in_scope(expr));
}

void check_comprehension_generators(SemanticIndexBuilder& b, ast::Span<ast::Comprehension> generators) {
    for (uint32_t i = 0; i < generators.size(); ++i) {
        const ast::Comprehension& generator = generators[i];
        if (generator.iter.is<ast::ExprStarred>()) {
            report(b, SemanticSyntaxErrorTag::InvalidStarExpression, generator.iter.range());
        }
        if (generator.ifs.empty()) continue;
        parser::NameSet earlier = parser::comprehension_stored_names(ast::Span<ast::Comprehension>(generators.data(), i + 1));
        parser::NameSet later = parser::comprehension_stored_names(
            ast::Span<ast::Comprehension>(generators.data() + i + 1, generators.size() - i - 1));
        for (ast::Expr condition : generator.ifs) {
            check_named_expr_rebinds_target(b, condition, earlier, later);
            if (first_non_comprehension_scope_is_class(b)) {
                report_walrus_in_class_comprehension(b, parser::walrus_ranges_in_scope(condition));
            }
        }
    }
}

}  // namespace detail_syntax_checks

void report_semantic_syntax_error(SemanticIndexBuilder& builder, SemanticSyntaxErrorKind kind, yarl::TextRange range) {
    if (kind.tag() == SemanticSyntaxErrorTag::YieldOutsideFunction &&
        kind.detail() == static_cast<uint8_t>(parser::YieldKeyword::Await)) {
        return;
    }
    if (!builder.db().is_file_reported(program_file_file(builder.db(), builder.file()))) return;
    builder.semantic_syntax_errors.push_back(
        parser::SemanticSyntaxError{std::move(kind), range, builder.python_version()});
}

bool is_notebook(SemanticIndexBuilder& builder) {
    return yarl::db::source_type(builder.db(), program_file_file(builder.db(), builder.file())) ==
           yarl::db::PySourceType::Ipynb;
}

bool innermost_scope_is_async_function(SemanticIndexBuilder& builder) {
    const ScopeInfo& info = builder.scope_stack.back();
    return detail_syntax_checks::kind_of(builder, info) == NodeScopeKind::Function && detail_syntax_checks::function_scope_is_async(builder, info.file_scope_id);
}

void check_duplicate_parameters(SemanticIndexBuilder& builder, const ast::Parameters& parameters) {
    size_t count = parameters.posonlyargs.size() + parameters.args.size() + parameters.kwonlyargs.size() +
                   (parameters.vararg ? 1 : 0) + (parameters.kwarg ? 1 : 0);
    if (count < 2) return;
    std::unordered_set<std::string_view> seen;
    auto visit = [&](const ast::Parameter& parameter) {
        std::string_view name = parameter.name.id.as_str();
        if (!seen.insert(name).second) {
            detail_syntax_checks::report_named(builder, SemanticSyntaxErrorTag::DuplicateParameter, name, parameter.range());
        }
    };
    for (const ast::ParameterWithDefault& p : parameters.posonlyargs) visit(p.parameter);
    for (const ast::ParameterWithDefault& p : parameters.args) visit(p.parameter);
    if (parameters.vararg) visit(**parameters.vararg);
    for (const ast::ParameterWithDefault& p : parameters.kwonlyargs) visit(p.parameter);
    if (parameters.kwarg) visit(**parameters.kwarg);
}

void check_duplicate_keywords(SemanticIndexBuilder& builder, const ast::Arguments& arguments) {
    if (arguments.keywords.size() < 2) return;
    std::unordered_set<std::string_view> seen;
    for (const ast::Keyword& keyword : arguments.keywords) {
        if (!keyword.arg) continue;  // `**mapping`
        std::string_view name = keyword.arg->id.as_str();
        if (!seen.insert(name).second) {
            detail_syntax_checks::report_named(builder, SemanticSyntaxErrorTag::DuplicateKeywordArgument, name, keyword.range());
        }
    }
}

namespace detail_syntax_checks {
const ast::Identifier& type_param_name(ast::TypeParam param) {
    if (const auto* var = param.dyn<ast::TypeParamTypeVar>()) return var->name;
    if (const auto* tuple = param.dyn<ast::TypeParamTypeVarTuple>()) return tuple->name;
    return param.as<ast::TypeParamParamSpec>()->name;
}
bool type_param_has_default(ast::TypeParam param) {
    if (const auto* var = param.dyn<ast::TypeParamTypeVar>()) return var->default_.has_value();
    if (const auto* tuple = param.dyn<ast::TypeParamTypeVarTuple>()) return tuple->default_.has_value();
    return param.as<ast::TypeParamParamSpec>()->default_.has_value();
}
}  // namespace detail_syntax_checks

void check_duplicate_type_parameters(SemanticIndexBuilder& builder, const ast::TypeParams& type_params) {
    ast::Span<ast::TypeParam> params = type_params.type_params;
    for (uint32_t i = 1; i < params.size(); ++i) {
        std::string_view name = detail_syntax_checks::type_param_name(params[i]).id.as_str();
        for (uint32_t j = 0; j < i; ++j) {
            if (detail_syntax_checks::type_param_name(params[j]).id.as_str() == name) {
                detail_syntax_checks::report(builder, SemanticSyntaxErrorTag::DuplicateTypeParameter, params[i].range());
                break;
            }
        }
    }
}

void check_type_parameter_defaults(SemanticIndexBuilder& builder, const ast::TypeParams& type_params) {
    bool seen_default = false;
    for (ast::TypeParam param : type_params.type_params) {
        if (detail_syntax_checks::type_param_has_default(param)) {
            seen_default = true;
        } else if (seen_default) {
            detail_syntax_checks::report_named(builder, SemanticSyntaxErrorTag::TypeParameterDefaultOrder, detail_syntax_checks::type_param_name(param).id.as_str(),
                         param.range());
        }
    }
}

void check_async_statement_context(SemanticIndexBuilder& builder, yarl::TextRange range, parser::AsyncConstruct construct) {
    for (auto it = builder.scope_stack.rbegin(); it != builder.scope_stack.rend(); ++it) {
        NodeScopeKind kind = detail_syntax_checks::kind_of(builder, *it);
        if (kind == NodeScopeKind::Module || detail_syntax_checks::is_type_parameter_or_alias_scope(kind) || detail_syntax_checks::is_comprehension_scope(kind)) continue;
        if (kind == NodeScopeKind::Function && detail_syntax_checks::function_scope_is_async(builder, it->file_scope_id)) return;
        break;  // a class, a lambda, or a synchronous function
    }
    if (builder.is_module_scope() && is_notebook(builder)) return;
    for (const ScopeInfo& info : builder.scope_stack) {
        if (detail_syntax_checks::kind_of(builder, info) == NodeScopeKind::Generator) return;
    }
    detail_syntax_checks::report(builder, SemanticSyntaxErrorKind::await_outside_async_function(construct), range);
}

void check_yield_outside_function(SemanticIndexBuilder& builder, ast::Expr expr, parser::YieldKeyword keyword) {
    NodeScopeKind innermost = detail_syntax_checks::kind_of(builder, builder.scope_stack.back());
    if (innermost == NodeScopeKind::Function || innermost == NodeScopeKind::Lambda) return;
    bool error = true;
    if (keyword == parser::YieldKeyword::Await) {
        if (builder.is_module_scope() && is_notebook(builder)) return;
        for (auto it = builder.scope_stack.rbegin(); it != builder.scope_stack.rend(); ++it) {
            NodeScopeKind kind = detail_syntax_checks::kind_of(builder, *it);
            if (kind == NodeScopeKind::Module || detail_syntax_checks::is_type_parameter_or_alias_scope(kind) || kind == NodeScopeKind::ListComp ||
                kind == NodeScopeKind::SetComp || kind == NodeScopeKind::DictComp) {
                continue;
            }
            error = kind == NodeScopeKind::Class;
            break;
        }
    } else {
        for (auto it = builder.scope_stack.rbegin(); it != builder.scope_stack.rend(); ++it) {
            NodeScopeKind kind = detail_syntax_checks::kind_of(builder, *it);
            if (kind == NodeScopeKind::Module || detail_syntax_checks::is_type_parameter_or_alias_scope(kind)) continue;
            error = kind == NodeScopeKind::Class || detail_syntax_checks::is_comprehension_scope(kind);
            break;
        }
    }
    if (error) detail_syntax_checks::report(builder, SemanticSyntaxErrorKind::yield_outside_function(keyword), expr.range());
}

void run_statement_syntax_checks(SemanticIndexBuilder& builder, ast::Stmt stmt) {
    switch (stmt.kind()) {
        case ast::NodeKind::StmtFunctionDef: {
            const auto* def = stmt.as<ast::StmtFunctionDef>();
            if (def->type_params) {
                check_duplicate_type_parameters(builder, **def->type_params);
                check_type_parameter_defaults(builder, **def->type_params);
            }
            check_duplicate_parameters(builder, *def->parameters);
            return;
        }
        case ast::NodeKind::StmtClassDef: {
            const auto* def = stmt.as<ast::StmtClassDef>();
            if (def->type_params) {
                check_duplicate_type_parameters(builder, **def->type_params);
                check_type_parameter_defaults(builder, **def->type_params);
            }
            if (def->arguments) check_duplicate_keywords(builder, **def->arguments);
            return;
        }
        case ast::NodeKind::StmtTypeAlias: {
            const auto* alias = stmt.as<ast::StmtTypeAlias>();
            if (alias->type_params) {
                check_duplicate_type_parameters(builder, **alias->type_params);
                check_type_parameter_defaults(builder, **alias->type_params);
            }
            return;
        }
        case ast::NodeKind::StmtFor:
            if (stmt.as<ast::StmtFor>()->is_async) {
                check_async_statement_context(builder, stmt.range(), parser::AsyncConstruct::AsyncFor);
            }
            return;
        case ast::NodeKind::StmtWith:
            if (stmt.as<ast::StmtWith>()->is_async) {
                check_async_statement_context(builder, stmt.range(), parser::AsyncConstruct::AsyncWith);
            }
            return;
        default:
            // Least form: the statement-level checks of the other kinds (`return` and `break`
            // outside their constructs, misplaced `__future__` imports, `__debug__` writes,
            // expressions in type contexts, async generators) are not run yet.
            return;
    }
}

void check_lambda(SemanticIndexBuilder& builder, const ast::ExprLambda& lambda) {
    if (!lambda.parameters) return;
    const ast::Parameters& parameters = **lambda.parameters;
    auto debug_write = [&](const ast::Parameter& parameter) {
        if (parameter.name.id == "__debug__") {
            detail_syntax_checks::report(builder, SemanticSyntaxErrorKind::write_to_debug(parser::WriteToDebugForm::Assign), parameter.name.range());
        }
    };
    for (const ast::ParameterWithDefault& p : parameters.posonlyargs) debug_write(p.parameter);
    for (const ast::ParameterWithDefault& p : parameters.args) debug_write(p.parameter);
    if (parameters.vararg) debug_write(**parameters.vararg);
    for (const ast::ParameterWithDefault& p : parameters.kwonlyargs) debug_write(p.parameter);
    if (parameters.kwarg) debug_write(**parameters.kwarg);
    check_duplicate_parameters(builder, parameters);
}

void check_comprehension(SemanticIndexBuilder& builder, ast::Expr comprehension) {
    ast::Span<ast::Comprehension> generators;
    std::vector<ast::Expr> elements;
    bool is_generator = false;
    switch (comprehension.kind()) {
        case ast::NodeKind::ExprListComp: {
            const auto* c = comprehension.as<ast::ExprListComp>();
            generators = c->generators;
            elements.push_back(c->elt);
            break;
        }
        case ast::NodeKind::ExprSetComp: {
            const auto* c = comprehension.as<ast::ExprSetComp>();
            generators = c->generators;
            elements.push_back(c->elt);
            break;
        }
        case ast::NodeKind::ExprDictComp: {
            const auto* c = comprehension.as<ast::ExprDictComp>();
            generators = c->generators;
            if (c->key) elements.push_back(*c->key);
            elements.push_back(c->value);
            break;
        }
        case ast::NodeKind::ExprGenerator: {
            const auto* c = comprehension.as<ast::ExprGenerator>();
            generators = c->generators;
            elements.push_back(c->elt);
            is_generator = true;
            break;
        }
        default: return;
    }
    parser::NameSet names = parser::comprehension_stored_names(generators);
    parser::NameSet none;
    for (ast::Expr element : elements) {
        detail_syntax_checks::check_named_expr_rebinds_target(builder, element, names, none);
        detail_syntax_checks::check_named_expr_in_class_body(builder, element);
    }
    detail_syntax_checks::check_comprehension_generators(builder, generators);
    if (is_generator) return;
    ast::PythonVersion version = builder.python_version();
    if (version < ast::PythonVersion{3, 11} && !(builder.is_module_scope() && is_notebook(builder)) &&
        builder.in_sync_comprehension()) {
        for (const ast::Comprehension& generator : generators) {
            if (generator.is_async) {
                detail_syntax_checks::report(builder, SemanticSyntaxErrorKind::async_comprehension_in_sync_comprehension(version), generator.range());
            }
        }
    }
    for (const ast::Comprehension& generator : generators) {
        if (generator.is_async) check_async_statement_context(builder, generator.range(), parser::AsyncConstruct::AsyncComprehension);
    }
}

void check_await(SemanticIndexBuilder& builder, ast::Expr await) {
    check_yield_outside_function(builder, await, parser::YieldKeyword::Await);
    check_async_statement_context(builder, await.range(), parser::AsyncConstruct::Await);
}

void check_yield(SemanticIndexBuilder& builder, ast::Expr yield) {
    const auto* node = yield.as<ast::ExprYield>();
    if (node->value && node->value->is<ast::ExprStarred>()) {
        detail_syntax_checks::report(builder, SemanticSyntaxErrorTag::InvalidStarExpression, node->value->range());
    }
    check_yield_outside_function(builder, yield, parser::YieldKeyword::Yield);
}

void check_yield_from(SemanticIndexBuilder& builder, ast::Expr yield_from) {
    check_yield_outside_function(builder, yield_from, parser::YieldKeyword::YieldFrom);
    if (innermost_scope_is_async_function(builder)) {
        detail_syntax_checks::report(builder, SemanticSyntaxErrorTag::YieldFromInAsyncFunction, yield_from.range());
    }
}

void run_expression_syntax_checks(SemanticIndexBuilder& builder, ast::Expr expr) {
    switch (expr.kind()) {
        case ast::NodeKind::ExprLambda: check_lambda(builder, *expr.as<ast::ExprLambda>()); return;
        case ast::NodeKind::ExprListComp:
        case ast::NodeKind::ExprSetComp:
        case ast::NodeKind::ExprDictComp:
        case ast::NodeKind::ExprGenerator: check_comprehension(builder, expr); return;
        case ast::NodeKind::ExprAwait: check_await(builder, expr); return;
        case ast::NodeKind::ExprYield: check_yield(builder, expr); return;
        case ast::NodeKind::ExprYieldFrom: check_yield_from(builder, expr); return;
        case ast::NodeKind::ExprCall: check_duplicate_keywords(builder, expr.as<ast::ExprCall>()->arguments); return;
        default: return;
    }
}

}  // namespace zu::core

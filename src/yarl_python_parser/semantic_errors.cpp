#include "yarl_python_parser/semantic_errors.h"

#include "yarl_python_ast/queries.h"

namespace yarl::parser {

using ast::Expr;
using ast::NodeKind;
using Tag = SemanticSyntaxErrorTag;

// ---- Kinds ----

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::lazy_import_not_allowed(LazyImportForm form,
                                                                         LazyImportContext context) {
    SemanticSyntaxErrorKind k(Tag::LazyImportNotAllowed);
    k.detail_ = static_cast<uint8_t>(form);
    k.context_ = static_cast<uint8_t>(context);
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::with_name(SemanticSyntaxErrorTag tag, std::string name) {
    SemanticSyntaxErrorKind k(tag);
    k.has_name_ = true;
    k.name_ = std::move(name);
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::irrefutable_case_pattern(std::optional<std::string> name) {
    SemanticSyntaxErrorKind k(Tag::IrrefutableCasePattern);
    if (name) {
        k.has_name_ = true;
        k.name_ = std::move(*name);
    }
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::write_to_debug(WriteToDebugForm form) {
    SemanticSyntaxErrorKind k(Tag::WriteToDebug);
    k.detail_ = static_cast<uint8_t>(form);
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::invalid_expression_in_type_context(
    TypeContextExpression expression, TypeContext context) {
    SemanticSyntaxErrorKind k(Tag::InvalidExpressionInTypeContext);
    k.detail_ = static_cast<uint8_t>(expression);
    k.context_ = static_cast<uint8_t>(context);
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::async_comprehension_in_sync_comprehension(
    ast::PythonVersion version) {
    SemanticSyntaxErrorKind k(Tag::AsyncComprehensionInSyncComprehension);
    k.version_ = version;
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::yield_outside_function(YieldKeyword keyword) {
    SemanticSyntaxErrorKind k(Tag::YieldOutsideFunction);
    k.detail_ = static_cast<uint8_t>(keyword);
    return k;
}

SemanticSyntaxErrorKind SemanticSyntaxErrorKind::await_outside_async_function(AsyncConstruct construct) {
    SemanticSyntaxErrorKind k(Tag::AwaitOutsideAsyncFunction);
    k.detail_ = static_cast<uint8_t>(construct);
    return k;
}

// ---- Messages ----

std::string escape_key_text(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    size_t i = 0;
    while (i < key.size()) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        switch (c) {
            case '\t': out += "\\t"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            default: break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Decode one UTF-8 character (the tree holds valid UTF-8).
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0xf0) {
            cp = c & 0x07;
            len = 4;
        } else if (c >= 0xe0) {
            cp = c & 0x0f;
            len = 3;
        } else if (c >= 0xc0) {
            cp = c & 0x1f;
            len = 2;
        }
        for (size_t j = 1; j < len && i + j < key.size(); ++j) {
            cp = (cp << 6) | (static_cast<unsigned char>(key[i + j]) & 0x3f);
        }
        out += fmt::format("\\u{{{:x}}}", cp);
        i += len;
    }
    return out;
}

namespace {

std::string_view lazy_form_text(uint8_t form) {
    return static_cast<LazyImportForm>(form) == LazyImportForm::Import ? "lazy import" : "lazy from ... import";
}

std::string_view lazy_context_text(uint8_t context) {
    switch (static_cast<LazyImportContext>(context)) {
        case LazyImportContext::Function: return "functions";
        case LazyImportContext::Class: return "classes";
        case LazyImportContext::TryExcept: return "try/except blocks";
    }
    ORVIK_UNREACHABLE("lazy import context {}", context);
}

std::string_view type_expression_text(uint8_t expression) {
    switch (static_cast<TypeContextExpression>(expression)) {
        case TypeContextExpression::Yield: return "yield expression";
        case TypeContextExpression::Named: return "named expression";
        case TypeContextExpression::Await: return "await expression";
    }
    ORVIK_UNREACHABLE("type context expression {}", expression);
}

std::string_view type_context_text(uint8_t context) {
    switch (static_cast<TypeContext>(context)) {
        case TypeContext::TypeVarBound: return "TypeVar bound";
        case TypeContext::TypeVarDefault: return "TypeVar default";
        case TypeContext::TypeVarTupleDefault: return "TypeVarTuple default";
        case TypeContext::ParamSpecDefault: return "ParamSpec default";
        case TypeContext::TypeAnnotation: return "type annotation";
        case TypeContext::GenericDefinition: return "generic definition";
        case TypeContext::TypeAlias: return "type alias";
    }
    ORVIK_UNREACHABLE("type context {}", context);
}

std::string_view yield_keyword_text(uint8_t keyword) {
    switch (static_cast<YieldKeyword>(keyword)) {
        case YieldKeyword::Yield: return "yield";
        case YieldKeyword::YieldFrom: return "yield from";
        case YieldKeyword::Await: return "await";
    }
    ORVIK_UNREACHABLE("yield keyword {}", keyword);
}

std::string_view async_construct_text(uint8_t construct) {
    switch (static_cast<AsyncConstruct>(construct)) {
        case AsyncConstruct::Await: return "`await`";
        case AsyncConstruct::AsyncFor: return "`async for`";
        case AsyncConstruct::AsyncWith: return "`async with`";
        case AsyncConstruct::AsyncComprehension: return "asynchronous comprehension";
    }
    ORVIK_UNREACHABLE("async construct {}", construct);
}

}  // namespace

std::string SemanticSyntaxError::message() const {
    const std::string& name = kind.name();
    switch (kind.tag()) {
        case Tag::LazyImportNotAllowed:
            return fmt::format("{} not allowed inside {}", lazy_form_text(kind.detail()),
                               lazy_context_text(kind.context()));
        case Tag::LazyStarImport: return "lazy from ... import * is not allowed";
        case Tag::LazyFutureImport: return "lazy from __future__ import is not allowed";
        case Tag::LateFutureImport: return "__future__ imports must be at the top of the file";
        case Tag::WalrusInComprehensionIterable:
            return "assignment expression cannot be used in a comprehension iterable expression";
        case Tag::WalrusInClassComprehension:
            return "assignment expression within a comprehension cannot be used in a class body";
        case Tag::WalrusRebindsComprehensionVariable:
            return "assignment expression cannot rebind comprehension variable";
        case Tag::DuplicateTypeParameter: return "duplicate type parameter";
        case Tag::MultipleCaseAssignment: return fmt::format("multiple assignments to name `{}` in pattern", name);
        case Tag::MultipleStarredNamesInSequencePattern: return "multiple starred names in sequence pattern";
        case Tag::IrrefutableCasePattern:
            if (kind.has_name()) return fmt::format("name capture `{}` makes remaining patterns unreachable", name);
            return "wildcard makes remaining patterns unreachable";
        case Tag::SingleStarredAssignment: return "starred assignment target must be in a list or tuple";
        case Tag::WriteToDebug:
            switch (static_cast<WriteToDebugForm>(kind.detail())) {
                case WriteToDebugForm::Assign: return "cannot assign to `__debug__`";
                case WriteToDebugForm::DeleteRemovedIn39:
                    return fmt::format("cannot delete `__debug__` on Python {} (syntax was removed in 3.9)",
                                       python_version.to_string());
                case WriteToDebugForm::DeleteRemovedIn314:
                    return fmt::format("cannot delete `__debug__` on Python {} (syntax was removed in 3.14)",
                                       python_version.to_string());
                case WriteToDebugForm::AssignRemovedIn314:
                    return fmt::format("cannot assign to `__debug__` on Python {} (syntax was removed in 3.14)",
                                       python_version.to_string());
            }
            ORVIK_UNREACHABLE("write to debug form {}", kind.detail());
        case Tag::InvalidExpressionInTypeContext:
            return fmt::format("{} cannot be used within a {}", type_expression_text(kind.detail()),
                               type_context_text(kind.context()));
        case Tag::DuplicateMatchKey:
            return fmt::format("mapping pattern checks duplicate key `{}`", escape_key_text(name));
        case Tag::DuplicateMatchClassAttribute: return fmt::format("attribute name `{}` repeated in class pattern", name);
        case Tag::NameUsedBeforeGlobal: return fmt::format("name `{}` is used prior to global declaration", name);
        case Tag::NameUsedBeforeNonlocal: return fmt::format("name `{}` is used prior to nonlocal declaration", name);
        case Tag::InvalidStarExpression: return "Starred expression cannot be used here";
        case Tag::AsyncComprehensionInSyncComprehension:
            return fmt::format(
                "cannot use an asynchronous comprehension inside of a synchronous comprehension on Python {} "
                "(syntax was added in 3.11)",
                kind.version().to_string());
        case Tag::YieldOutsideFunction:
            return fmt::format("`{}` statement outside of a function", yield_keyword_text(kind.detail()));
        case Tag::ReturnOutsideFunction: return "`return` statement outside of a function";
        case Tag::AwaitOutsideAsyncFunction:
            return fmt::format("{} outside of an asynchronous function", async_construct_text(kind.detail()));
        case Tag::DuplicateParameter: return fmt::format("Duplicate parameter \"{}\"", name);
        case Tag::DuplicateKeywordArgument: return fmt::format("Duplicate keyword argument `{}`", name);
        case Tag::NonlocalAtModuleLevel: return "nonlocal declaration not allowed at module level";
        case Tag::NonlocalAndGlobal: return fmt::format("name `{}` is nonlocal and global", name);
        case Tag::AnnotatedGlobal: return fmt::format("annotated name `{}` can't be global", name);
        case Tag::AnnotatedNonlocal: return fmt::format("annotated name `{}` can't be nonlocal", name);
        case Tag::YieldFromInAsyncFunction: return "`yield from` statement in async function; use `async for` instead";
        case Tag::NonModuleImportStar: return fmt::format("`from {} import *` only allowed at module level", name);
        case Tag::MultipleStarredExpressions: return "Two starred expressions in assignment";
        case Tag::FutureFeatureNotDefined: return fmt::format("Future feature `{}` is not defined", name);
        case Tag::BreakOutsideLoop: return "`break` outside loop";
        case Tag::ContinueOutsideLoop: return "`continue` outside loop";
        case Tag::GlobalParameter: return fmt::format("name `{}` cannot refer to a parameter and a global variable", name);
        case Tag::NonlocalParameter:
            return fmt::format("name `{}` cannot refer to a parameter and a nonlocal variable", name);
        case Tag::DifferentMatchPatternBindings: return "alternative patterns bind different names";
        case Tag::NonlocalWithoutBinding: return fmt::format("no binding for nonlocal `{}` found", name);
        case Tag::TypeParameterDefaultOrder:
            return fmt::format("non default type parameter `{}` follows default type parameter", name);
        case Tag::ReturnValueInAsyncGenerator: return "`return` with value in async generator";
    }
    ORVIK_UNREACHABLE("semantic syntax error kind {}", static_cast<int>(kind.tag()));
}

// ---- Scans ----

void detail::comparison_without_operands() { orvik::platform::panic("A comparison has a left operand"); }

NameSet comprehension_stored_names(ast::Span<ast::Comprehension> clauses) {
    NameSet names;
    for (const ast::Comprehension& clause : clauses) {
        ast::collect_stored_names(clause.target, [&](ast::Name name) { names.insert(name); });
    }
    return names;
}

namespace {
bool is_comprehension(NodeKind kind) {
    return kind == NodeKind::ExprListComp || kind == NodeKind::ExprSetComp || kind == NodeKind::ExprDictComp ||
           kind == NodeKind::ExprGenerator;
}

// A named expression whose target is a plain name.
const ast::ExprName* named_target(Expr expr) {
    const auto* named = expr.dyn<ast::ExprNamed>();
    return named != nullptr ? named->target.dyn<ast::ExprName>() : nullptr;
}

// Every named expression, lambda bodies and comprehensions included.
struct AllNamedExpressions {
    std::vector<TextRange> ranges;
    void visit_expression(Expr expr) {
        orvik::platform::grow_stack_if_needed([&] {
            if (named_target(expr) != nullptr) ranges.push_back(expr.range());
            if (const auto* lambda = expr.dyn<ast::ExprLambda>()) {
                if (lambda->parameters) scan_parameter_expressions(*this, *lambda->parameters.get());
                visit_expression(lambda->body);
                return;
            }
            scan_expression_children(*this, expr);
        });
    }
};
}  // namespace

void YieldScan::visit_expression(Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case NodeKind::ExprYield:
            case NodeKind::ExprYieldFrom: has_yield = true; return;
            case NodeKind::ExprLambda: return;
            default: scan_expression_children(*this, expr);
        }
    });
}

void AsyncBodyScan::visit_statement(ast::Stmt stmt) {
    orvik::platform::grow_stack_if_needed([&] {
        if (stmt.is<ast::StmtFunctionDef>() || stmt.is<ast::StmtClassDef>()) return;
        if (const auto* ret = stmt.dyn<ast::StmtReturn>(); ret != nullptr && ret->value) {
            last_value_return = ret->range();
        }
        scan_statement_children(*this, stmt);
    });
}

AsyncBodyScan scan_async_function_body(ast::Span<ast::Stmt> body) {
    AsyncBodyScan scan;
    for (ast::Stmt stmt : body) scan.visit_statement(stmt);
    return scan;
}

bool contains_yield(Expr expr) {
    YieldScan scan;
    scan.visit_expression(expr);
    return scan.has_yield;
}

bool contains_yield(ast::Pattern pattern) {
    YieldScan scan;
    scan_pattern(scan, pattern);
    return scan.has_yield;
}

bool contains_yield(const ast::InterpolatedElement& element) {
    YieldScan scan;
    scan.visit_expression(element.expression);
    if (element.format_spec) scan_interpolated_elements(scan, element.format_spec->elements);
    return scan.has_yield;
}

void RebindingScan::visit_expression(Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        if (const ast::ExprName* target = named_target(expr)) {
            if (any_depth_->contains(target->id) || outside_->contains(target->id)) {
                rebound_targets.push_back(target->range());
            }
            scan_expression_children(*this, expr);
            return;
        }
        if (const auto* lambda = expr.dyn<ast::ExprLambda>()) {
            if (lambda->parameters) scan_parameter_expressions(*this, *lambda->parameters.get());
            return;
        }
        if (is_comprehension(expr.kind()) && !outside_->empty()) {
            static const NameSet kEmpty;
            const NameSet* set_aside = outside_;
            outside_ = &kEmpty;
            scan_expression_children(*this, expr);
            outside_ = set_aside;
            return;
        }
        scan_expression_children(*this, expr);
    });
}

std::vector<TextRange> find_rebound_targets(Expr expr, const NameSet& any_depth_names,
                                            const NameSet& outside_comprehension_names) {
    RebindingScan scan(any_depth_names, outside_comprehension_names);
    scan.visit_expression(expr);
    return std::move(scan.rebound_targets);
}

void NamedExpressionCollector::visit_expression(Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        if (named_target(expr) != nullptr) {
            ranges.push_back(expr.range());
            scan_expression_children(*this, expr);
            return;
        }
        if (is_comprehension(expr.kind())) return;
        if (const auto* lambda = expr.dyn<ast::ExprLambda>()) {
            if (lambda->parameters) scan_parameter_expressions(*this, *lambda->parameters.get());
            return;
        }
        scan_expression_children(*this, expr);
    });
}

std::vector<TextRange> walrus_ranges_in_scope(Expr expr) {
    NamedExpressionCollector scan;
    scan.visit_expression(expr);
    return std::move(scan.ranges);
}

std::vector<TextRange> walrus_ranges_in_scope(const ast::Arguments& arguments) {
    NamedExpressionCollector scan;
    for (Expr arg : arguments.args) scan.visit_expression(arg);
    for (const ast::Keyword& keyword : arguments.keywords) scan.visit_expression(keyword.value);
    return std::move(scan.ranges);
}

std::vector<TextRange> walrus_ranges_all(Expr expr) {
    AllNamedExpressions scan;
    scan.visit_expression(expr);
    return std::move(scan.ranges);
}

}  // namespace yarl::parser

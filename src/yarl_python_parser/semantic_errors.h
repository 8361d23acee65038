// Syntax errors that need more than one place of a finished tree (a `break` outside a loop, a
// name both `nonlocal` and `global`, a `return` with a value in an async generator ...): their
// kinds with the exact message of each, and the scans over parsed trees that the checks use.
//
// The checks themselves run in the type checker's pass over a module; it records a
// `SemanticSyntaxError` for each finding and reports its message at its range. The scans here
// only collect ranges and flags; what becomes an error is decided by their callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_ast/python_version.h"
#include "yarl_python_ast/tree.h"
#include "yarl_text_size/text_size.h"

namespace yarl::parser {

// ---- Kinds and messages ----

// The kinds in their fixed order (the number is the discriminant).
enum class SemanticSyntaxErrorTag : uint8_t {
    LazyImportNotAllowed = 0,
    LazyStarImport = 1,
    LazyFutureImport = 2,
    LateFutureImport = 3,
    WalrusInComprehensionIterable = 4,
    WalrusInClassComprehension = 5,
    WalrusRebindsComprehensionVariable = 6,
    DuplicateTypeParameter = 7,
    MultipleCaseAssignment = 8,
    MultipleStarredNamesInSequencePattern = 9,
    IrrefutableCasePattern = 10,
    SingleStarredAssignment = 11,
    WriteToDebug = 12,
    InvalidExpressionInTypeContext = 13,
    DuplicateMatchKey = 14,
    DuplicateMatchClassAttribute = 15,
    NameUsedBeforeGlobal = 16,
    NameUsedBeforeNonlocal = 17,
    InvalidStarExpression = 18,
    AsyncComprehensionInSyncComprehension = 19,
    YieldOutsideFunction = 20,
    ReturnOutsideFunction = 21,
    AwaitOutsideAsyncFunction = 22,
    DuplicateParameter = 23,
    DuplicateKeywordArgument = 24,
    NonlocalAtModuleLevel = 25,
    NonlocalAndGlobal = 26,
    AnnotatedGlobal = 27,
    AnnotatedNonlocal = 28,
    YieldFromInAsyncFunction = 29,
    NonModuleImportStar = 30,
    MultipleStarredExpressions = 31,
    FutureFeatureNotDefined = 32,
    BreakOutsideLoop = 33,
    ContinueOutsideLoop = 34,
    GlobalParameter = 35,
    NonlocalParameter = 36,
    DifferentMatchPatternBindings = 37,
    NonlocalWithoutBinding = 38,
    TypeParameterDefaultOrder = 39,
    ReturnValueInAsyncGenerator = 40,
};

// `LazyImportNotAllowed`: which import form, and where it stands.
enum class LazyImportForm : uint8_t { Import, FromImport };
enum class LazyImportContext : uint8_t { Function, Class, TryExcept };

// `WriteToDebug`: an assignment, or a form removed in a later version.
enum class WriteToDebugForm : uint8_t { Assign, DeleteRemovedIn39, DeleteRemovedIn314, AssignRemovedIn314 };

// `InvalidExpressionInTypeContext`: the expression, and the place.
enum class TypeContextExpression : uint8_t { Yield, Named, Await };
enum class TypeContext : uint8_t {
    TypeVarBound,
    TypeVarDefault,
    TypeVarTupleDefault,
    ParamSpecDefault,
    TypeAnnotation,
    GenericDefinition,
    TypeAlias,
};

// `YieldOutsideFunction`: the keyword.
enum class YieldKeyword : uint8_t { Yield, YieldFrom, Await };

// `AwaitOutsideAsyncFunction`: the construct.
enum class AsyncConstruct : uint8_t { Await, AsyncFor, AsyncWith, AsyncComprehension };

// A kind with its data. Each kind reads only the fields it carries.
class SemanticSyntaxErrorKind {
public:
    // A kind without data.
    SemanticSyntaxErrorKind(SemanticSyntaxErrorTag tag) : tag_(tag) {}

    static SemanticSyntaxErrorKind lazy_import_not_allowed(LazyImportForm form, LazyImportContext context);
    // The kinds that carry a name (or, for `DuplicateMatchKey`, the key's text and, for
    // `NonModuleImportStar`, the module name).
    static SemanticSyntaxErrorKind with_name(SemanticSyntaxErrorTag tag, std::string name);
    // Without a name: the wildcard.
    static SemanticSyntaxErrorKind irrefutable_case_pattern(std::optional<std::string> name);
    static SemanticSyntaxErrorKind write_to_debug(WriteToDebugForm form);
    static SemanticSyntaxErrorKind invalid_expression_in_type_context(TypeContextExpression expression,
                                                                      TypeContext context);
    static SemanticSyntaxErrorKind async_comprehension_in_sync_comprehension(ast::PythonVersion version);
    static SemanticSyntaxErrorKind yield_outside_function(YieldKeyword keyword);
    static SemanticSyntaxErrorKind await_outside_async_function(AsyncConstruct construct);

    SemanticSyntaxErrorTag tag() const noexcept { return tag_; }
    const std::string& name() const noexcept { return name_; }
    bool has_name() const noexcept { return has_name_; }
    uint8_t detail() const noexcept { return detail_; }
    uint8_t context() const noexcept { return context_; }
    ast::PythonVersion version() const noexcept { return version_; }

    bool operator==(const SemanticSyntaxErrorKind&) const = default;

private:
    SemanticSyntaxErrorTag tag_;
    bool has_name_ = false;
    uint8_t detail_ = 0;   // the form, expression, keyword or construct
    uint8_t context_ = 0;  // the place of lazy imports and type contexts
    ast::PythonVersion version_{};
    std::string name_;
};

struct SemanticSyntaxError {
    SemanticSyntaxErrorKind kind;
    TextRange range;
    // The target version of the check.
    ast::PythonVersion python_version;

    // The text the error displays.
    std::string message() const;
    bool operator==(const SemanticSyntaxError&) const = default;
};

// A key as messages show it: tab, newline, carriage return and backslash as \t, \n, \r and \\;
// any other character outside printable ASCII as \u{hex}; quotes unchanged.
std::string escape_key_text(std::string_view key);

// ---- Name sets ----

// Names compared by their text; borrowed from the tree.
class NameSet {
public:
    NameSet() = default;
    void insert(ast::Name name) { names_.insert(name); }
    // An empty set answers without hashing the name.
    bool contains(ast::Name name) const { return !names_.empty() && names_.contains(name); }
    bool empty() const noexcept { return names_.empty(); }
    size_t size() const noexcept { return names_.size(); }

private:
    std::unordered_set<ast::Name> names_;
};

// The distinct names that the targets of the clauses store (names in Store context).
NameSet comprehension_stored_names(ast::Span<ast::Comprehension> clauses);

// ---- The scan walk ----
//
// A scan supplies `visit_expression(Expr)` and, for statement scans, `visit_statement(Stmt)`;
// the walk hands it the children of one node in the orders below and keeps no state. This is
// not the source-order walk: a named expression's value comes before its target, a
// comprehension clause's iterable before its target and all clauses before the element, and
// keyword arguments after all positional arguments.

template <class Scan>
void scan_expression_children(Scan& scan, ast::Expr expr);
template <class Scan>
void scan_statement_children(Scan& scan, ast::Stmt stmt);
// The expressions inside a match pattern, to the expression step.
template <class Scan>
void scan_pattern(Scan& scan, ast::Pattern pattern);
// The defaults of the parameters (posonlyargs, args, kwonlyargs), then their annotations
// (posonlyargs, args, vararg, kwonlyargs, kwarg).
template <class Scan>
void scan_parameter_expressions(Scan& scan, const ast::Parameters& parameters);
// The expression of each replacement field, then the fields of its format spec.
template <class Scan>
void scan_interpolated_elements(Scan& scan, ast::Span<ast::InterpolatedSegment> elements);

// ---- The scans ----

// Whether an expression holds a `yield` or `yield from`, lambdas excluded; comprehensions,
// awaits, patterns and f-string fields are entered.
struct YieldScan {
    bool has_yield = false;
    void visit_expression(ast::Expr expr);
};

// The body of an `async def`: whether it yields, and the last `return` with a value. Nested
// function and class definitions are skipped whole.
struct AsyncBodyScan : YieldScan {
    std::optional<TextRange> last_value_return;
    void visit_statement(ast::Stmt stmt);
};
AsyncBodyScan scan_async_function_body(ast::Span<ast::Stmt> body);

bool contains_yield(ast::Expr expr);
bool contains_yield(ast::Pattern pattern);
bool contains_yield(const ast::InterpolatedElement& element);

// The assignment expressions whose target name is in `any_depth_names`, or, outside nested
// comprehensions, in `outside_comprehension_names`: the ranges of those target names.
class RebindingScan {
public:
    RebindingScan(const NameSet& any_depth_names, const NameSet& outside_comprehension_names)
        : any_depth_(&any_depth_names), outside_(&outside_comprehension_names) {}
    void visit_expression(ast::Expr expr);
    std::vector<TextRange> rebound_targets;

private:
    const NameSet* any_depth_;
    const NameSet* outside_;
};
std::vector<TextRange> find_rebound_targets(ast::Expr expr, const NameSet& any_depth_names,
                                            const NameSet& outside_comprehension_names);

// The ranges of the assignment expressions (with a name target) of one scope: nested
// comprehensions are not entered, of a lambda only its parameters.
struct NamedExpressionCollector {
    std::vector<TextRange> ranges;
    void visit_expression(ast::Expr expr);
};
std::vector<TextRange> walrus_ranges_in_scope(ast::Expr expr);
// The same over a call's arguments: positional arguments, then keyword values.
std::vector<TextRange> walrus_ranges_in_scope(const ast::Arguments& arguments);

// The ranges of every assignment expression (with a name target), comprehensions and lambda
// bodies included.
std::vector<TextRange> walrus_ranges_all(ast::Expr expr);

// ---- The walk, defined ----

namespace detail {
[[noreturn]] void comparison_without_operands();

template <class Scan>
void scan_comprehension_clauses(Scan& scan, ast::Span<ast::Comprehension> clauses) {
    for (const ast::Comprehension& clause : clauses) {
        scan.visit_expression(clause.iter);
        scan.visit_expression(clause.target);
        for (ast::Expr condition : clause.ifs) scan.visit_expression(condition);
    }
}

template <class Scan>
void scan_statements(Scan& scan, ast::Span<ast::Stmt> body) {
    for (ast::Stmt stmt : body) scan.visit_statement(stmt);
}

template <class Scan>
void scan_optional(Scan& scan, const ast::Option<ast::Expr>& expr) {
    if (expr) scan.visit_expression(*expr);
}
}  // namespace detail

template <class Scan>
void scan_interpolated_elements(Scan& scan, ast::Span<ast::InterpolatedSegment> elements) {
    for (ast::InterpolatedSegment segment : elements) {
        const auto* element = segment.dyn<ast::InterpolatedElement>();
        if (element == nullptr) continue;
        scan.visit_expression(element->expression);
        if (element->format_spec) {
            orvik::platform::grow_stack_if_needed(
                [&] { scan_interpolated_elements(scan, element->format_spec->elements); });
        }
    }
}

template <class Scan>
void scan_expression_children(Scan& scan, ast::Expr expr) {
    using ast::NodeKind;
    switch (expr.kind()) {
        case NodeKind::ExprBoolOp:
            for (ast::Expr value : expr.as<ast::ExprBoolOp>()->values) scan.visit_expression(value);
            return;
        case NodeKind::ExprNamed: {
            const auto* named = expr.as<ast::ExprNamed>();
            scan.visit_expression(named->value);
            scan.visit_expression(named->target);
            return;
        }
        case NodeKind::ExprBinOp: {
            const auto* binop = expr.as<ast::ExprBinOp>();
            scan.visit_expression(binop->left);
            scan.visit_expression(binop->right);
            return;
        }
        case NodeKind::ExprUnaryOp: scan.visit_expression(expr.as<ast::ExprUnaryOp>()->operand); return;
        case NodeKind::ExprLambda: return;  // every scan handles a lambda itself
        case NodeKind::ExprIf: {
            const auto* e = expr.as<ast::ExprIf>();
            scan.visit_expression(e->test);
            scan.visit_expression(e->body);
            scan.visit_expression(e->orelse);
            return;
        }
        case NodeKind::ExprDict:
            for (const ast::DictItem& item : expr.as<ast::ExprDict>()->items) {
                detail::scan_optional(scan, item.key);
                scan.visit_expression(item.value);
            }
            return;
        case NodeKind::ExprSet:
            for (ast::Expr e : expr.as<ast::ExprSet>()->elts) scan.visit_expression(e);
            return;
        case NodeKind::ExprList:
            for (ast::Expr e : expr.as<ast::ExprList>()->elts) scan.visit_expression(e);
            return;
        case NodeKind::ExprTuple:
            for (ast::Expr e : expr.as<ast::ExprTuple>()->elts) scan.visit_expression(e);
            return;
        case NodeKind::ExprListComp: {
            const auto* c = expr.as<ast::ExprListComp>();
            detail::scan_comprehension_clauses(scan, c->generators);
            scan.visit_expression(c->elt);
            return;
        }
        case NodeKind::ExprSetComp: {
            const auto* c = expr.as<ast::ExprSetComp>();
            detail::scan_comprehension_clauses(scan, c->generators);
            scan.visit_expression(c->elt);
            return;
        }
        case NodeKind::ExprGenerator: {
            const auto* c = expr.as<ast::ExprGenerator>();
            detail::scan_comprehension_clauses(scan, c->generators);
            scan.visit_expression(c->elt);
            return;
        }
        case NodeKind::ExprDictComp: {
            const auto* c = expr.as<ast::ExprDictComp>();
            detail::scan_comprehension_clauses(scan, c->generators);
            detail::scan_optional(scan, c->key);
            scan.visit_expression(c->value);
            return;
        }
        case NodeKind::ExprAwait: scan.visit_expression(expr.as<ast::ExprAwait>()->value); return;
        case NodeKind::ExprYieldFrom: scan.visit_expression(expr.as<ast::ExprYieldFrom>()->value); return;
        case NodeKind::ExprStarred: scan.visit_expression(expr.as<ast::ExprStarred>()->value); return;
        case NodeKind::ExprYield: detail::scan_optional(scan, expr.as<ast::ExprYield>()->value); return;
        case NodeKind::ExprCompare: {
            const auto* compare = expr.as<ast::ExprCompare>();
            if (compare->operands.empty()) [[unlikely]]
                detail::comparison_without_operands();
            for (ast::Expr operand : compare->operands) scan.visit_expression(operand);
            return;
        }
        case NodeKind::ExprCall: {
            const auto* call = expr.as<ast::ExprCall>();
            scan.visit_expression(call->func);
            for (ast::Expr arg : call->arguments.args) scan.visit_expression(arg);
            for (const ast::Keyword& keyword : call->arguments.keywords) scan.visit_expression(keyword.value);
            return;
        }
        case NodeKind::ExprFString:
            for (ast::FStringValuePart part : expr.as<ast::ExprFString>()->value.parts()) {
                if (const auto* fstring = part.dyn<ast::FString>()) {
                    scan_interpolated_elements(scan, fstring->elements);
                }
            }
            return;
        case NodeKind::ExprTString:
            for (const ast::TString& tstring : expr.as<ast::ExprTString>()->value.parts()) {
                scan_interpolated_elements(scan, tstring.elements);
            }
            return;
        case NodeKind::ExprAttribute: scan.visit_expression(expr.as<ast::ExprAttribute>()->value); return;
        case NodeKind::ExprSubscript: {
            const auto* subscript = expr.as<ast::ExprSubscript>();
            scan.visit_expression(subscript->value);
            scan.visit_expression(subscript->slice);
            return;
        }
        case NodeKind::ExprSlice: {
            const auto* slice = expr.as<ast::ExprSlice>();
            detail::scan_optional(scan, slice->lower);
            detail::scan_optional(scan, slice->upper);
            detail::scan_optional(scan, slice->step);
            return;
        }
        default: return;  // literals, names, escape commands
    }
}

template <class Scan>
void scan_pattern(Scan& scan, ast::Pattern pattern) {
    orvik::platform::grow_stack_if_needed([&] {
        using ast::NodeKind;
        switch (pattern.kind()) {
            case NodeKind::PatternMatchValue:
                scan.visit_expression(pattern.as<ast::PatternMatchValue>()->value);
                return;
            case NodeKind::PatternMatchSequence:
                for (ast::Pattern p : pattern.as<ast::PatternMatchSequence>()->patterns) scan_pattern(scan, p);
                return;
            case NodeKind::PatternMatchOr:
                for (ast::Pattern p : pattern.as<ast::PatternMatchOr>()->patterns) scan_pattern(scan, p);
                return;
            case NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                for (ast::Expr key : mapping->keys) scan.visit_expression(key);
                for (ast::Pattern p : mapping->patterns) scan_pattern(scan, p);
                return;
            }
            case NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                scan.visit_expression(cls->cls);
                for (ast::Pattern p : cls->arguments.patterns) scan_pattern(scan, p);
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) scan_pattern(scan, keyword.pattern);
                return;
            }
            case NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                if (as->pattern) scan_pattern(scan, *as->pattern);
                return;
            }
            default: return;  // singletons and star patterns
        }
    });
}

template <class Scan>
void scan_parameter_expressions(Scan& scan, const ast::Parameters& parameters) {
    for (auto list : {parameters.posonlyargs, parameters.args, parameters.kwonlyargs}) {
        for (const ast::ParameterWithDefault& p : list) detail::scan_optional(scan, p.default_);
    }
    for (const ast::ParameterWithDefault& p : parameters.posonlyargs) detail::scan_optional(scan, p.parameter.annotation);
    for (const ast::ParameterWithDefault& p : parameters.args) detail::scan_optional(scan, p.parameter.annotation);
    if (parameters.vararg) detail::scan_optional(scan, parameters.vararg->annotation);
    for (const ast::ParameterWithDefault& p : parameters.kwonlyargs) detail::scan_optional(scan, p.parameter.annotation);
    if (parameters.kwarg) detail::scan_optional(scan, parameters.kwarg->annotation);
}

template <class Scan>
void scan_statement_children(Scan& scan, ast::Stmt stmt) {
    using ast::NodeKind;
    switch (stmt.kind()) {
        case NodeKind::StmtReturn: detail::scan_optional(scan, stmt.as<ast::StmtReturn>()->value); return;
        case NodeKind::StmtDelete:
            for (ast::Expr target : stmt.as<ast::StmtDelete>()->targets) scan.visit_expression(target);
            return;
        case NodeKind::StmtTypeAlias: {
            const auto* alias = stmt.as<ast::StmtTypeAlias>();
            scan.visit_expression(alias->value);
            if (alias->type_params) {
                for (ast::TypeParam param : alias->type_params->type_params) {
                    if (const auto* var = param.dyn<ast::TypeParamTypeVar>()) {
                        detail::scan_optional(scan, var->bound);
                        detail::scan_optional(scan, var->default_);
                    } else if (const auto* tuple = param.dyn<ast::TypeParamTypeVarTuple>()) {
                        detail::scan_optional(scan, tuple->default_);
                    } else {
                        detail::scan_optional(scan, param.as<ast::TypeParamParamSpec>()->default_);
                    }
                }
            }
            scan.visit_expression(alias->name);
            return;
        }
        case NodeKind::StmtAssign: {
            const auto* assign = stmt.as<ast::StmtAssign>();
            scan.visit_expression(assign->value);
            for (ast::Expr target : assign->targets) scan.visit_expression(target);
            return;
        }
        case NodeKind::StmtAugAssign: {
            const auto* assign = stmt.as<ast::StmtAugAssign>();
            scan.visit_expression(assign->value);
            scan.visit_expression(assign->target);
            return;
        }
        case NodeKind::StmtAnnAssign: {
            const auto* assign = stmt.as<ast::StmtAnnAssign>();
            detail::scan_optional(scan, assign->value);
            scan.visit_expression(assign->annotation);
            scan.visit_expression(assign->target);
            return;
        }
        case NodeKind::StmtFor: {
            const auto* loop = stmt.as<ast::StmtFor>();
            scan.visit_expression(loop->iter);
            scan.visit_expression(loop->target);
            detail::scan_statements(scan, loop->body);
            detail::scan_statements(scan, loop->orelse);
            return;
        }
        case NodeKind::StmtWhile: {
            const auto* loop = stmt.as<ast::StmtWhile>();
            scan.visit_expression(loop->test);
            detail::scan_statements(scan, loop->body);
            detail::scan_statements(scan, loop->orelse);
            return;
        }
        case NodeKind::StmtIf: {
            const auto* branch = stmt.as<ast::StmtIf>();
            scan.visit_expression(branch->test);
            detail::scan_statements(scan, branch->body);
            for (const ast::ElifElseClause& clause : branch->elif_else_clauses) {
                detail::scan_optional(scan, clause.test);
                detail::scan_statements(scan, clause.body);
            }
            return;
        }
        case NodeKind::StmtWith: {
            const auto* with = stmt.as<ast::StmtWith>();
            for (const ast::WithItem& item : with->items) {
                scan.visit_expression(item.context_expr);
                detail::scan_optional(scan, item.optional_vars);
            }
            detail::scan_statements(scan, with->body);
            return;
        }
        case NodeKind::StmtMatch: {
            const auto* match = stmt.as<ast::StmtMatch>();
            scan.visit_expression(match->subject);
            for (const ast::MatchCase& case_ : match->cases) {
                scan_pattern(scan, case_.pattern);
                detail::scan_optional(scan, case_.guard);
                detail::scan_statements(scan, case_.body);
            }
            return;
        }
        case NodeKind::StmtRaise: {
            const auto* raise = stmt.as<ast::StmtRaise>();
            detail::scan_optional(scan, raise->exc);
            detail::scan_optional(scan, raise->cause);
            return;
        }
        case NodeKind::StmtTry: {
            const auto* try_ = stmt.as<ast::StmtTry>();
            detail::scan_statements(scan, try_->body);
            for (ast::ExceptHandler handler : try_->handlers) {
                const auto* h = handler.as<ast::ExceptHandlerExceptHandler>();
                detail::scan_optional(scan, h->type_);
                detail::scan_statements(scan, h->body);
            }
            detail::scan_statements(scan, try_->orelse);
            detail::scan_statements(scan, try_->finalbody);
            return;
        }
        case NodeKind::StmtAssert: {
            const auto* assert_ = stmt.as<ast::StmtAssert>();
            scan.visit_expression(assert_->test);
            detail::scan_optional(scan, assert_->msg);
            return;
        }
        case NodeKind::StmtExpr: scan.visit_expression(stmt.as<ast::StmtExpr>()->value); return;
        default: return;  // imports, global, nonlocal, pass, break, continue, escape commands;
                          // definitions are skipped by the statement step
    }
}

}  // namespace yarl::parser

template <>
struct fmt::formatter<yarl::parser::SemanticSyntaxError> : fmt::formatter<std::string_view> {
    auto format(const yarl::parser::SemanticSyntaxError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.message(), ctx);
    }
};

// Semantic syntax errors (their messages) and the scans over parsed trees that find them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_python_parser/parser.h"
#include "yarl_python_parser/semantic_errors.h"

namespace yarl::parser {
namespace semantic_errors_test {

using Tag = SemanticSyntaxErrorTag;
using K = SemanticSyntaxErrorKind;

std::string message(K kind, ast::PythonVersion version = {3, 8}) {
    return SemanticSyntaxError{std::move(kind), TextRange(), version}.message();
}

TEST(SemanticSyntaxErrors, EveryKindHasItsMessage) {
    struct Case {
        K kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {K::lazy_import_not_allowed(LazyImportForm::Import, LazyImportContext::Function),
         "lazy import not allowed inside functions"},
        {K::lazy_import_not_allowed(LazyImportForm::FromImport, LazyImportContext::Class),
         "lazy from ... import not allowed inside classes"},
        {K::lazy_import_not_allowed(LazyImportForm::Import, LazyImportContext::TryExcept),
         "lazy import not allowed inside try/except blocks"},
        {Tag::LazyStarImport, "lazy from ... import * is not allowed"},
        {Tag::LazyFutureImport, "lazy from __future__ import is not allowed"},
        {Tag::LateFutureImport, "__future__ imports must be at the top of the file"},
        {Tag::WalrusInComprehensionIterable, "assignment expression cannot be used in a comprehension iterable expression"},
        {Tag::WalrusInClassComprehension, "assignment expression within a comprehension cannot be used in a class body"},
        {Tag::WalrusRebindsComprehensionVariable, "assignment expression cannot rebind comprehension variable"},
        {Tag::DuplicateTypeParameter, "duplicate type parameter"},
        {K::with_name(Tag::MultipleCaseAssignment, "x"), "multiple assignments to name `x` in pattern"},
        {Tag::MultipleStarredNamesInSequencePattern, "multiple starred names in sequence pattern"},
        {K::irrefutable_case_pattern(std::nullopt), "wildcard makes remaining patterns unreachable"},
        {K::irrefutable_case_pattern("x"), "name capture `x` makes remaining patterns unreachable"},
        {Tag::SingleStarredAssignment, "starred assignment target must be in a list or tuple"},
        {K::write_to_debug(WriteToDebugForm::Assign), "cannot assign to `__debug__`"},
        {K::write_to_debug(WriteToDebugForm::DeleteRemovedIn39),
         "cannot delete `__debug__` on Python 3.8 (syntax was removed in 3.9)"},
        {K::write_to_debug(WriteToDebugForm::DeleteRemovedIn314),
         "cannot delete `__debug__` on Python 3.8 (syntax was removed in 3.14)"},
        {K::write_to_debug(WriteToDebugForm::AssignRemovedIn314),
         "cannot assign to `__debug__` on Python 3.8 (syntax was removed in 3.14)"},
        {K::invalid_expression_in_type_context(TypeContextExpression::Yield, TypeContext::TypeVarBound),
         "yield expression cannot be used within a TypeVar bound"},
        {K::invalid_expression_in_type_context(TypeContextExpression::Named, TypeContext::TypeAlias),
         "named expression cannot be used within a type alias"},
        {K::invalid_expression_in_type_context(TypeContextExpression::Await, TypeContext::ParamSpecDefault),
         "await expression cannot be used within a ParamSpec default"},
        {K::invalid_expression_in_type_context(TypeContextExpression::Await, TypeContext::TypeVarTupleDefault),
         "await expression cannot be used within a TypeVarTuple default"},
        {K::invalid_expression_in_type_context(TypeContextExpression::Yield, TypeContext::GenericDefinition),
         "yield expression cannot be used within a generic definition"},
        {K::with_name(Tag::DuplicateMatchKey, "a\tb\\c\"d'\xc3\xa9"),
         "mapping pattern checks duplicate key `a\\tb\\\\c\"d'\\u{e9}`"},
        {K::with_name(Tag::DuplicateMatchClassAttribute, "x"), "attribute name `x` repeated in class pattern"},
        {K::with_name(Tag::NameUsedBeforeGlobal, "x"), "name `x` is used prior to global declaration"},
        {K::with_name(Tag::NameUsedBeforeNonlocal, "x"), "name `x` is used prior to nonlocal declaration"},
        {Tag::InvalidStarExpression, "Starred expression cannot be used here"},
        {K::async_comprehension_in_sync_comprehension({3, 10}),
         "cannot use an asynchronous comprehension inside of a synchronous comprehension on Python 3.10 (syntax was "
         "added in 3.11)"},
        {K::yield_outside_function(YieldKeyword::Yield), "`yield` statement outside of a function"},
        {K::yield_outside_function(YieldKeyword::YieldFrom), "`yield from` statement outside of a function"},
        {K::yield_outside_function(YieldKeyword::Await), "`await` statement outside of a function"},
        {Tag::ReturnOutsideFunction, "`return` statement outside of a function"},
        {K::await_outside_async_function(AsyncConstruct::Await), "`await` outside of an asynchronous function"},
        {K::await_outside_async_function(AsyncConstruct::AsyncFor), "`async for` outside of an asynchronous function"},
        {K::await_outside_async_function(AsyncConstruct::AsyncWith), "`async with` outside of an asynchronous function"},
        {K::await_outside_async_function(AsyncConstruct::AsyncComprehension),
         "asynchronous comprehension outside of an asynchronous function"},
        {K::with_name(Tag::DuplicateParameter, "a"), "Duplicate parameter \"a\""},
        {K::with_name(Tag::DuplicateKeywordArgument, "a"), "Duplicate keyword argument `a`"},
        {Tag::NonlocalAtModuleLevel, "nonlocal declaration not allowed at module level"},
        {K::with_name(Tag::NonlocalAndGlobal, "x"), "name `x` is nonlocal and global"},
        {K::with_name(Tag::AnnotatedGlobal, "x"), "annotated name `x` can't be global"},
        {K::with_name(Tag::AnnotatedNonlocal, "x"), "annotated name `x` can't be nonlocal"},
        {Tag::YieldFromInAsyncFunction, "`yield from` statement in async function; use `async for` instead"},
        {K::with_name(Tag::NonModuleImportStar, "os.path"), "`from os.path import *` only allowed at module level"},
        {Tag::MultipleStarredExpressions, "Two starred expressions in assignment"},
        {K::with_name(Tag::FutureFeatureNotDefined, "braces"), "Future feature `braces` is not defined"},
        {Tag::BreakOutsideLoop, "`break` outside loop"},
        {Tag::ContinueOutsideLoop, "`continue` outside loop"},
        {K::with_name(Tag::GlobalParameter, "x"), "name `x` cannot refer to a parameter and a global variable"},
        {K::with_name(Tag::NonlocalParameter, "x"), "name `x` cannot refer to a parameter and a nonlocal variable"},
        {Tag::DifferentMatchPatternBindings, "alternative patterns bind different names"},
        {K::with_name(Tag::NonlocalWithoutBinding, "x"), "no binding for nonlocal `x` found"},
        {K::with_name(Tag::TypeParameterDefaultOrder, "T"), "non default type parameter `T` follows default type parameter"},
        {Tag::ReturnValueInAsyncGenerator, "`return` with value in async generator"},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.kind), c.text);
    // The kinds keep their fixed numbers.
    EXPECT_EQ(static_cast<int>(Tag::WriteToDebug), 12);
    EXPECT_EQ(static_cast<int>(Tag::DuplicateParameter), 23);
    EXPECT_EQ(static_cast<int>(Tag::ReturnValueInAsyncGenerator), 40);
    // The version of a removed form is the error's own.
    EXPECT_EQ(message(K::write_to_debug(WriteToDebugForm::DeleteRemovedIn314), {3, 14}),
              "cannot delete `__debug__` on Python 3.14 (syntax was removed in 3.14)");
    EXPECT_EQ(fmt::format("{}", SemanticSyntaxError{Tag::BreakOutsideLoop, TextRange(), {3, 12}}),
              "`break` outside loop");
}

TEST(SemanticSyntaxErrors, KeysAreShownEscaped) {
    EXPECT_EQ(escape_key_text("plain 'quoted' \"too\""), "plain 'quoted' \"too\"");
    EXPECT_EQ(escape_key_text("\n\r\t\\"), "\\n\\r\\t\\\\");
    EXPECT_EQ(escape_key_text(std::string("\x01\x7f", 2)), "\\u{1}\\u{7f}");
    EXPECT_EQ(escape_key_text("\xe2\x82\xac\xf0\x9f\x98\x80"), "\\u{20ac}\\u{1f600}");
}

// ---- Scans ----

struct Tree {
    std::string source;
    Parsed<ast::Root> parsed;
    explicit Tree(std::string text, Mode mode = Mode::Module)
        : source(std::move(text)), parsed(Parser(source, ParseOptions{mode, {3, 14}}).parse()) {
        EXPECT_TRUE(parsed.errors().empty()) << source;
    }
    ast::Span<ast::Stmt> body() const { return parsed.root().as<ast::RootModule>()->body; }
    ast::Expr expr() const { return parsed.root().as<ast::RootExpression>()->body; }
    std::string text(TextRange range) const { return source.substr(range.start().raw, range.len().raw); }
    std::vector<std::string> texts(const std::vector<TextRange>& ranges) const {
        std::vector<std::string> out;
        for (TextRange r : ranges) out.push_back(text(r));
        return out;
    }
};

// The body of the first statement, an `async def`.
AsyncBodyScan scan_first_async_def(const Tree& tree) {
    return scan_async_function_body(tree.body()[0].as<ast::StmtFunctionDef>()->body);
}

TEST(SyntaxScans, AsyncFunctionBodies) {
    struct Case {
        const char* source;
        bool has_yield;
        const char* last_value_return;  // nullptr: none
    };
    for (const Case& c : std::vector<Case>{
             {"async def f():\n    yield 1\n    return 2\n", true, "return 2"},
             {"async def f():\n    return 1\n    yield\n    return 2\n", true, "return 2"},
             {"async def f():\n    def g():\n        yield\n        return 1\n", false, nullptr},
             {"async def f():\n    class C:\n        x = yield\n", false, nullptr},
             {"async def f():\n    g = lambda: (yield)\n", false, nullptr},
             {"async def f():\n    yield\n    return\n", true, nullptr},
             {"async def f():\n    return [(yield) for x in y]\n", true, "return [(yield) for x in y]"},
             {"async def f():\n    await (yield)\n", true, nullptr},
             {"async def f():\n    match x:\n        case 1 if (yield):\n            pass\n", true, nullptr},
             {"async def f():\n    for x in (yield from y):\n        pass\n", true, nullptr},
             {"async def f():\n    print(f'{(yield)}')\n", true, nullptr},
             {"async def f():\n    if x:\n        return 3\n    else:\n        yield\n", true, "return 3"},
             {"async def f():\n    with a as b:\n        x = yield\n", true, nullptr},
         }) {
        SCOPED_TRACE(c.source);
        Tree tree(c.source);
        AsyncBodyScan scan = scan_first_async_def(tree);
        EXPECT_EQ(scan.has_yield, c.has_yield);
        if (c.last_value_return == nullptr) {
            EXPECT_FALSE(scan.last_value_return.has_value());
        } else {
            ASSERT_TRUE(scan.last_value_return.has_value());
            EXPECT_EQ(tree.text(*scan.last_value_return), c.last_value_return);
        }
    }
}

TEST(SyntaxScans, ContainsYield) {
    EXPECT_TRUE(contains_yield(Tree("[(yield) for x in y]", Mode::Expression).expr()));
    EXPECT_FALSE(contains_yield(Tree("lambda: (yield)", Mode::Expression).expr()));
    EXPECT_TRUE(contains_yield(Tree("f(a, k=(yield b))", Mode::Expression).expr()));
    Tree match("match x:\n    case {1: [a, P(y=b)]} | c:\n        pass\n");
    EXPECT_FALSE(contains_yield(match.body()[0].as<ast::StmtMatch>()->cases[0].pattern));
    Tree field("f'{x:{(yield)}}'", Mode::Expression);
    const auto* fstring = field.expr().as<ast::ExprFString>();
    const auto& element = *fstring->value.parts()[0].as<ast::FString>()->elements[0].as<ast::InterpolatedElement>();
    EXPECT_TRUE(contains_yield(element));
}

// A comprehension's names, as the semantic index builder gives them to the rebinding scan.
TEST(SyntaxScans, RebindingOfComprehensionVariables) {
    {
        Tree tree("[(x := 0) for x in xs]", Mode::Expression);
        const auto* comp = tree.expr().as<ast::ExprListComp>();
        NameSet names = comprehension_stored_names(comp->generators);
        EXPECT_EQ(tree.texts(find_rebound_targets(comp->elt, names, NameSet())), std::vector<std::string>{"x"});
    }
    {
        Tree tree("[lambda: (x := 0) for x in xs]", Mode::Expression);
        const auto* comp = tree.expr().as<ast::ExprListComp>();
        NameSet names = comprehension_stored_names(comp->generators);
        EXPECT_TRUE(find_rebound_targets(comp->elt, names, NameSet()).empty());
    }
    {
        Tree tree("[lambda a=(x := 0): a for x in xs]", Mode::Expression);
        const auto* comp = tree.expr().as<ast::ExprListComp>();
        NameSet names = comprehension_stored_names(comp->generators);
        EXPECT_EQ(tree.texts(find_rebound_targets(comp->elt, names, NameSet())), std::vector<std::string>{"x"});
    }
    // The condition of clause 0 with the names of clause 0 at any depth and those of the later
    // clause outside nested comprehensions only.
    for (auto [source, expected] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"[a for a in b if (c := a) for c in d]", {"c"}},
             {"[a for a in b if [(c := 1) for e in f] for c in d]", {}},
             {"[a for a in b if [(a := 1) for e in f] for c in d]", {"a"}},
             {"[a for a in b if (z := a) for c in d]", {}},
         }) {
        SCOPED_TRACE(source);
        Tree tree(source, Mode::Expression);
        const auto* comp = tree.expr().as<ast::ExprListComp>();
        NameSet first = comprehension_stored_names(ast::Span<ast::Comprehension>(comp->generators.data(), 1));
        NameSet later = comprehension_stored_names(ast::Span<ast::Comprehension>(comp->generators.data() + 1, 1));
        EXPECT_EQ(tree.texts(find_rebound_targets(comp->generators[0].ifs[0], first, later)), expected);
    }
    Tree tree("[1 for (a, b) in x for a in y]", Mode::Expression);
    NameSet names = comprehension_stored_names(tree.expr().as<ast::ExprListComp>()->generators);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(names.contains(ast::Name("a")));
    EXPECT_TRUE(names.contains(ast::Name("b")));
    EXPECT_FALSE(names.contains(ast::Name("x")));
    EXPECT_FALSE(NameSet().contains(ast::Name("a")));
}

TEST(SyntaxScans, NamedExpressionRanges) {
    struct Case {
        const char* source;
        std::vector<std::string> in_scope;
        std::vector<std::string> all;
    };
    for (const Case& c : std::vector<Case>{
             {"f((a := 1), [(b := 2) for _ in c])", {"a := 1"}, {"a := 1", "b := 2"}},
             {"f(k=(y := 1), *[(z := 2)])", {"z := 2", "y := 1"}, {"z := 2", "y := 1"}},
             {"lambda p=(d := 1): (e := 2)", {"d := 1"}, {"d := 1", "e := 2"}},
             {"(a := (b := 1))", {"a := (b := 1)", "b := 1"}, {"a := (b := 1)", "b := 1"}},
             {"{k: (v := 1) for k in (w := x)}", {}, {"w := x", "v := 1"}},
             {"x[(i := 0):(j := 1)]", {"i := 0", "j := 1"}, {"i := 0", "j := 1"}},
         }) {
        SCOPED_TRACE(c.source);
        Tree tree(c.source, Mode::Expression);
        EXPECT_EQ(tree.texts(walrus_ranges_in_scope(tree.expr())), c.in_scope);
        EXPECT_EQ(tree.texts(walrus_ranges_all(tree.expr())), c.all);
    }
    Tree call("f(a, (b := 1), k=(c := 2))", Mode::Expression);
    EXPECT_EQ(call.texts(walrus_ranges_in_scope(call.expr().as<ast::ExprCall>()->arguments)),
              (std::vector<std::string>{"b := 1", "c := 2"}));
}

// The scan orders: a named expression's value before its target, a clause's iterable before its
// target, the clauses before the element, keywords after every positional argument; for a
// statement, an assignment's value before its targets.
struct OrderScan {
    const Tree* tree;
    std::vector<std::string> names;
    void visit_expression(ast::Expr e) {
        if (const auto* name = e.dyn<ast::ExprName>()) names.emplace_back(name->id.as_str());
        scan_expression_children(*this, e);
    }
    void visit_statement(ast::Stmt s) { scan_statement_children(*this, s); }
};

TEST(SyntaxScans, WalkOrders) {
    struct Case {
        const char* source;
        std::vector<std::string> order;
    };
    for (const Case& c : std::vector<Case>{
             {"[e for t in i if c]", {"i", "t", "c", "e"}},
             {"{k: v for t in i}", {"i", "t", "k", "v"}},
             {"f(a, k=b, *c)", {"f", "a", "c", "b"}},
             {"(t := v)", {"v", "t"}},
             {"x if t else y", {"t", "x", "y"}},
             {"{a: b, **c}", {"a", "b", "c"}},
             {"a < b < c", {"a", "b", "c"}},
             {"s[l:u:st]", {"s", "l", "u", "st"}},
         }) {
        SCOPED_TRACE(c.source);
        Tree tree(c.source, Mode::Expression);
        OrderScan scan{&tree, {}};
        scan.visit_expression(tree.expr());
        EXPECT_EQ(scan.names, c.order);
    }
    for (const Case& c : std::vector<Case>{
             {"t = v\n", {"v", "t"}},
             {"t += v\n", {"v", "t"}},
             {"t: a = v\n", {"v", "a", "t"}},
             {"for t in i:\n    b\nelse:\n    o\n", {"i", "t", "b", "o"}},
             {"type A[T: b = d] = v\n", {"v", "b", "d", "A"}},
             {"with c as t:\n    b\n", {"c", "t", "b"}},
             {"match s:\n    case {K.k: P(a=q)} if g:\n        b\n", {"s", "K", "P", "g", "b"}},
             {"try:\n    b\nexcept E:\n    h\nelse:\n    o\nfinally:\n    f\n", {"b", "E", "h", "o", "f"}},
             {"def f(a=d):\n    b\n", {}},
         }) {
        SCOPED_TRACE(c.source);
        Tree tree(c.source);
        OrderScan scan{&tree, {}};
        for (ast::Stmt s : tree.body()) {
            if (!s.is<ast::StmtFunctionDef>()) scan.visit_statement(s);
        }
        EXPECT_EQ(scan.names, c.order);
    }
    // Parameters: every default first, then the annotations.
    Tree lambda("lambda a=d1, /, b=d2, *c, e=d3, **g: 0", Mode::Expression);
    OrderScan scan{&lambda, {}};
    scan_parameter_expressions(scan, *lambda.expr().as<ast::ExprLambda>()->parameters.get());
    EXPECT_EQ(scan.names, (std::vector<std::string>{"d1", "d2", "d3"}));
    Tree def("def f(a: A = d1, /, *c: C, e: E = d3, **g: G): pass\n");
    OrderScan annotations{&def, {}};
    scan_parameter_expressions(annotations, *def.body()[0].as<ast::StmtFunctionDef>()->parameters.get());
    EXPECT_EQ(annotations.names, (std::vector<std::string>{"d1", "d3", "A", "C", "E", "G"}));
}

}  // namespace semantic_errors_test
}  // namespace yarl::parser

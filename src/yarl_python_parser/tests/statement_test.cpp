// Statements: recovery of malformed statements (the errors, with their texts and ranges, and the
// tree still built), and the records of syntax a target version lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_fixture.h"

namespace yarl::parser {
namespace statement_test {

using testing::parse_text;

struct ErrorCase {
    const char* source;
    std::vector<std::string> errors;  // "message @start..end"
};

void expect_errors(const std::vector<ErrorCase>& cases, Mode mode = Mode::Module) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parse_text(c.source, mode).errors, c.errors);
    }
}

struct DumpCase {
    const char* source;
    const char* dump;  // the statements as CPython dumps them, one per line
    std::vector<std::string> errors;
};

void expect_dumps(const std::vector<DumpCase>& cases, Mode mode = Mode::Module) {
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.source);
        testing::ParseOutcome outcome = parse_text(c.source, mode);
        EXPECT_EQ(outcome.dump, c.dump);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST(StatementDispatch, DecoratorsAsyncAndTerminators) {
    expect_errors({
        {"@dec\nx = 1\n", {"Expected class, function definition or async function definition after decorator @5..6"}},
        {"@dec\nasync with a: pass\n",
         {"Expected class, function definition or async function definition after decorator @5..10"}},
        {"async x = 1\n", {"Expected `def`, `with` or `for` to follow `async`, found identifier @6..7"}},
        {"x = 1; def f(): pass\n", {"Compound statements are not allowed on the same line as simple statements @7..10"}},
        {"x = 1; match = 2\n", {}},
        {"x = 1 y = 2\n", {"Simple statements must be separated by newlines or semicolons @6..7"}},
        {"@def f(): pass\n", {"Expected an identifier @1..4"}},
        {"@a.b(c)\ndef f(): pass\n", {}},
        {"x = 1; match y:\n    case 1: pass\n",
         {"Compound statements are not allowed on the same line as simple statements @7..12"}},
        {"a; b; c\n", {}},
        {"a;\n", {}},
        {"pass if x: pass\n", {"Compound statements are not allowed on the same line as simple statements @5..7"}},
    });
    // The decorator with a missing definition still holds its decorator; the next statement
    // follows.
    expect_dumps({
        {"@dec\nx = 1\n",
         "FunctionDef(name='', args=arguments(posonlyargs=[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[]), "
         "body=[], decorator_list=[Name(id='dec', ctx=Load())])\n"
         "Assign(targets=[Name(id='x', ctx=Store())], value=Constant(value=1))",
         {"Expected class, function definition or async function definition after decorator @5..6"}},
        {"async x = 1\n", "Assign(targets=[Name(id='x', ctx=Store())], value=Constant(value=1))",
         {"Expected `def`, `with` or `for` to follow `async`, found identifier @6..7"}},
    });
}

TEST(StatementBodies, SameLineBlocksAndMissingBlocks) {
    expect_errors({
        {"if x: pass\n", {}},
        {"if x: a; b;\n", {}},
        {"if x: a b\n", {"Simple statements must be separated by newlines or semicolons @8..9"}},
        {"if x: a; if y: pass\n", {"Compound statements are not allowed on the same line as simple statements @9..11"}},
        {"if x: pass else: pass\n", {"Expected newline, found `else` @11..15"}},
        {"if x:\npass\n", {"Expected an indented block after `if` statement @6..10"}},
        {"if x:\n", {"Expected an indented block after `if` statement @5..6"}},
        {"class C: def f(self): pass\n", {"Expected a simple statement @9..12"}},
        {"while x:\n\n", {"Expected an indented block after `while` statement @8..9"}},
        {"for x in y:\nz\n", {"Expected an indented block after `for` statement @12..13"}},
        {"  x = 1\n", {"Unexpected indentation @0..2"}},
    });
    expect_dumps({
        {"if x: a b\n",
         "If(test=Name(id='x', ctx=Load()), body=[Expr(value=Name(id='a', ctx=Load())), "
         "Expr(value=Name(id='b', ctx=Load()))], orelse=[])",
         {"Simple statements must be separated by newlines or semicolons @8..9"}},
        {"class C: def f(self): pass\n", "ClassDef(name='C', bases=[], keywords=[], body=[], decorator_list=[])\n"
                                         "FunctionDef(name='f', args=arguments(posonlyargs=[], args=[arg(arg='self')], "
                                         "kwonlyargs=[], kw_defaults=[], defaults=[]), body=[Pass()], decorator_list=[])",
         {"Expected a simple statement @9..12"}},
    });
}

TEST(SimpleStatements, KeywordStatements) {
    expect_errors({
        {"raise\n", {}},
        {"raise from e\n", {"Exception missing in `raise` statement with cause @6..10"}},
        {"raise a, b\n", {"Unparenthesized tuple expression cannot be used here @6..10"}},
        {"raise a from b, c\n", {"Unparenthesized tuple expression cannot be used here @13..17"}},
        {"raise (a, b)\n", {}},
        {"del\n", {"Delete statement must have at least one target @3..4"}},
        {"del a,\n", {}},
        {"del *a\n", {"Invalid delete target @4..6"}},
        {"del (a, [b.c, d[0]])\n", {}},
        {"del a + b\n", {"Invalid delete target @4..9"}},
        {"del (a, f(), 1)\n", {"Invalid delete target @8..11", "Invalid delete target @13..14"}},
        {"assert x,\n", {"Expected an expression @9..10"}},
        {"global\n", {"Global statement must have at least one name @6..7"}},
        {"nonlocal\n", {"Nonlocal statement must have at least one name @8..9"}},
        {"global a,\n", {"Trailing comma not allowed @8..9"}},
        {"type X[T] int\n", {"Expected `=`, found identifier @10..13"}},
        {"type X = int\n", {}},
        // Escape commands are tokens only in IPython mode; elsewhere `!` starts no statement.
        {"!ls\n", {"Expected a statement @0..1"}},
    });
    expect_dumps({
        {"raise from e\n", "Raise(cause=Name(id='e', ctx=Load()))",
         {"Exception missing in `raise` statement with cause @6..10"}},
        {"type X[T] int\n",
         "TypeAlias(name=Name(id='X', ctx=Store()), type_params=[TypeVar(name='T')], value=Name(id='int', ctx=Load()))",
         {"Expected `=`, found identifier @10..13"}},
        // Not an alias: the second token after `type` is neither `=` nor `[`.
        {"type(X)\ntype = 3\n",
         "Call(func=Name(id='type', ctx=Load()), args=[Name(id='X', ctx=Load())], keywords=[])\n"
         "Assign(targets=[Name(id='type', ctx=Store())], value=Constant(value=3))",
         {}},
        {"assert x,\n", "Assert(test=Name(id='x', ctx=Load()))", {"Expected an expression @9..10"}},
    });
}

TEST(Assignments, TargetsAndForms) {
    expect_errors({
        {"x: int = 1\n", {}},
        {"x: int =\n", {"Expected an expression @8..9"}},
        {"a, b: int\n", {"Only single target (not tuple) can be annotated @0..4"}},
        {"[a]: int\n", {"Only single target (not list) can be annotated @0..3"}},
        {"*a: int\n", {"Invalid annotated assignment target @0..2"}},
        {"f(): int\n", {"Invalid annotated assignment target @0..3"}},
        {"f() = 1\n", {"Invalid assignment target @0..3"}},
        {"[a, (b, c)] = x\n", {}},
        {"() = x\n", {}},
        {"*a = x\n", {}},
        {"a = b = 1 + 2 = c\n", {"Invalid assignment target @8..13"}},
        {"(a, b) += 1\n", {"Invalid augmented assignment target @0..6"}},
        {"a = b = c )\n", {"Expected an assignment target @10..11"}},
        {"a = b = c else\n", {"The keyword is not allowed as a variable declaration name @10..14"}},
        {"a = b = c d\n", {"Simple statements must be separated by newlines or semicolons @10..11"}},
    });
    expect_dumps({
        {"(x): int\n", "AnnAssign(target=Name(id='x', ctx=Store()), annotation=Name(id='int', ctx=Load()), simple=0)", {}},
        {"x: int\n", "AnnAssign(target=Name(id='x', ctx=Store()), annotation=Name(id='int', ctx=Load()), simple=1)", {}},
        {"a = b = c\n",
         "Assign(targets=[Name(id='a', ctx=Store()), Name(id='b', ctx=Store())], value=Name(id='c', ctx=Load()))", {}},
        {"x //= 2\n", "AugAssign(target=Name(id='x', ctx=Store()), op=FloorDiv(), value=Constant(value=2))", {}},
    });
}

TEST(Assignments, HelpEndEscapeCommands) {
    struct Case {
        const char* source;
        const char* dump;
        std::vector<std::string> errors;
    };
    for (const Case& c : std::vector<Case>{
             {"obj?\n", "IpyEscapeCommand(kind='Help', value='obj')", {}},
             {"obj.attr??\n", "IpyEscapeCommand(kind='Help2', value='obj.attr')", {}},
             {"a[0].b?\n", "IpyEscapeCommand(kind='Help', value='a[0].b')", {}},
             {"(obj)?\n", "IpyEscapeCommand(kind='Help', value='obj')",
              {"Help end escape command cannot be applied on a parenthesized expression @5..6"}},
             {"obj???\n", "IpyEscapeCommand(kind='Help2', value='obj')",
              {"Maximum of 2 `?` tokens are allowed in help end escape command @5..6", "Expected a statement @6..7"}},
             {"a[1+2]?\n", "IpyEscapeCommand(kind='Help', value='a[1+2]')",
              {"Only integer literals are allowed in subscript expressions in help end escape command @2..5"}},
             {"(a + b)?\n", "IpyEscapeCommand(kind='Help', value='')",
              {"Help end escape command cannot be applied on a parenthesized expression @7..8",
               "Expected name, subscript or attribute expression in help end escape command @1..6"}},
             {"a.b(c).d?\n", "IpyEscapeCommand(kind='Help', value='.d')",
              {"Expected name, subscript or attribute expression in help end escape command @0..6"}},
         }) {
        SCOPED_TRACE(c.source);
        testing::ParseOutcome outcome = parse_text(c.source, Mode::Ipython);
        EXPECT_EQ(outcome.dump, c.dump);
        EXPECT_EQ(outcome.errors, c.errors);
    }
    // Outside IPython mode `?` is no token of the language: the lexer reports it, and the
    // statement list skips it and the rest of the line.
    EXPECT_EQ(parse_text("obj?\n", Mode::Module).errors,
              (std::vector<std::string>{"Got unexpected token ? @3..4", "Expected a statement @4..5"}));
}

TEST(Imports, FormsAndErrors) {
    expect_errors({
        {"import a, b.c as d\n", {}},
        {"import a,\n", {"Trailing comma not allowed @8..9"}},
        {"import\n", {"Expected one or more symbol names after import @6..7"}},
        {"import a b\n", {"Expected `,`, found identifier @9..10"}},
        {"import a as 1\n", {"Expected symbol after `as` @12..13"}},
        {"from . import x\n", {}},
        {"from import x\n", {"Expected a module name @5..11"}},
        {"from m import (a, b,)\n", {}},
        {"from m import a, b,\n", {"Trailing comma not allowed @18..19"}},
        {"from m import (*)\n", {"Star import cannot be parenthesized @14..16"}},
        {"from m import *, a\n", {"Star import must be the only import @14..18"}},
        // The lexer's error at the end of the file takes the place of the parser's there.
        {"from m import (a", {"unexpected EOF while parsing @16..16"}},
        {"from m x\n", {"Expected `import`, found identifier @7..8"}},
        {"from m import\n", {"Expected one or more symbol names after import @13..14"}},
        {"from m import x as match\n", {}},
    });
    expect_dumps({
        {"from .... import x\n", "ImportFrom(names=[alias(name='x')], level=4)", {}},
        {"from ...a.b import *\n", "ImportFrom(module='a.b', names=[alias(name='*')], level=3)", {}},
        {"import a b\n", "Import(names=[alias(name='a'), alias(name='b')])", {"Expected `,`, found identifier @9..10"}},
        {"from m x\n", "ImportFrom(module='m', names=[alias(name='x')], level=0)",
         {"Expected `import`, found identifier @7..8"}},
    });
}

TEST(CompoundStatements, IfWhileFor) {
    expect_errors({
        {"if x\n    pass\n", {"Expected `:`, found newline @4..5"}},
        {"for x y: pass\n", {"Expected `in`, found identifier @6..7"}},
        {"for 1 in x: pass\n", {"Invalid assignment target @4..5"}},
        {"elif x: pass\n",
         {"Expected a statement @0..4", "Expected an identifier, but found a keyword `pass` that cannot be used here @8..12"}},
        {"if a: pass\nelif: pass\n", {"Expected an expression @15..16"}},
    });
    expect_dumps({
        {"if a: pass\nelif b: pass\nelif c: pass\nelse: pass\n",
         "If(test=Name(id='a', ctx=Load()), body=[Pass()], orelse=[If(test=Name(id='b', ctx=Load()), body=[Pass()], "
         "orelse=[If(test=Name(id='c', ctx=Load()), body=[Pass()], orelse=[Pass()])])])",
         {}},
        {"for x y: pass\n",
         "For(target=Name(id='x', ctx=Store()), iter=Name(id='y', ctx=Load()), body=[Pass()], orelse=[])",
         {"Expected `in`, found identifier @6..7"}},
        {"while x: pass\nelse: pass\n", "While(test=Name(id='x', ctx=Load()), body=[Pass()], orelse=[Pass()])", {}},
    });
}

TEST(CompoundStatements, Try) {
    expect_errors({
        {"try: pass\nfinally: pass\nelse: pass\n",
         {"`else` block must come before `finally` block @24..28", "Expected a statement @28..29"}},
        {"try: pass\nelse: pass\n", {"Expected `except` or `finally` after `try` block @21..21"}},
        {"try: pass\nexcept A: pass\nexcept* B: pass\nexcept C: pass\n",
         {"Cannot have both 'except' and 'except*' on the same 'try' @25..40"}},
        {"try: pass\nexcept*: pass\n", {"Expected one or more exception types @17..18"}},
        {"try: pass\nexcept as e: pass\n", {"Expected one or more exception types @17..19"}},
        {"try: pass\nexcept: pass\n", {}},
        {"try: pass\nexcept A, B as e: pass\n", {"Multiple exception types must be parenthesized when using `as` @17..21"}},
        {"try: pass\nexcept A, B: pass\n", {}},
        // After the error the rest of the line is the handler's body (`1: pass`).
        {"try: pass\nexcept A as 1: pass\n",
         {"Expected name after `as` @22..23",
          "Expected an identifier, but found a keyword `pass` that cannot be used here @25..29"}},
    });
}

TEST(CompoundStatements, With) {
    expect_errors({
        {"with (a, b): pass\n", {}},
        {"with a, b,: pass\n", {"Trailing comma not allowed @9..10"}},
        {"with : pass\n", {"Expected the start of an expression after `with` keyword @5..6"}},
        {"with x as 1: pass\n", {"Invalid assignment target @10..11"}},
        {"with (a := b, c as d): pass\n", {"Unparenthesized named expression cannot be used here @6..12"}},
        {"with (*a, b as c): pass\n", {"Starred expression cannot be used here @6..8"}},
        {"with a\n    pass\n", {"Expected `:`, found newline @6..7"}},
    });
    expect_dumps({
        {"with (a, b): pass\n",
         "With(items=[withitem(context_expr=Name(id='a', ctx=Load())), withitem(context_expr=Name(id='b', ctx=Load()))], "
         "body=[Pass()])",
         {}},
        {"with (a, b) as c: pass\n",
         "With(items=[withitem(context_expr=Tuple(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], ctx=Load()), "
         "optional_vars=Name(id='c', ctx=Store()))], body=[Pass()])",
         {}},
        {"with (a): pass\n", "With(items=[withitem(context_expr=Name(id='a', ctx=Load()))], body=[Pass()])", {}},
        {"with (a := b): pass\n",
         "With(items=[withitem(context_expr=NamedExpr(target=Name(id='a', ctx=Store()), value=Name(id='b', ctx=Load())))], "
         "body=[Pass()])",
         {}},
        {"with (open(f) as g, open(h)): pass\n",
         "With(items=[withitem(context_expr=Call(func=Name(id='open', ctx=Load()), args=[Name(id='f', ctx=Load())], "
         "keywords=[]), optional_vars=Name(id='g', ctx=Store())), withitem(context_expr=Call(func=Name(id='open', "
         "ctx=Load()), args=[Name(id='h', ctx=Load())], keywords=[]))], body=[Pass()])",
         {}},
        {"with open(f) as (a, b): pass\n",
         "With(items=[withitem(context_expr=Call(func=Name(id='open', ctx=Load()), args=[Name(id='f', ctx=Load())], "
         "keywords=[]), optional_vars=Tuple(elts=[Name(id='a', ctx=Store()), Name(id='b', ctx=Store())], "
         "ctx=Store()))], body=[Pass()])",
         {}},
    });
}

TEST(Definitions, ClassesFunctionsParameters) {
    expect_errors({
        {"def f() -> int, str: pass\n", {"Multiple return types must be parenthesized @11..19"}},
        {"def f() -> (int, str): pass\n", {}},
        {"def f() -> : pass\n", {"Expected an expression @11..12"}},
        {"class A\n    pass\n", {"Expected `:`, found newline @7..8"}},
        {"def f(a, /, b, *, c, **d): pass\n", {}},
        {"def f(/, a): pass\n", {"Position-only parameter separator not allowed as first parameter @6..7"}},
        {"def f(a, /, b, /): pass\n", {"Only one '/' separator allowed @15..16"}},
        {"def f(*, a, /): pass\n", {"'/' parameter must appear before '*' parameter @12..13"}},
        {"def f(a=1, b): pass\n", {"Parameter without a default cannot follow a parameter with a default @11..12"}},
        {"def f(a=1, *, b): pass\n", {}},
        {"def f(*): pass\n", {"Expected one or more keyword parameter after `*` separator @6..7"}},
        {"def f(*, **k): pass\n", {"Expected one or more keyword parameter after `*` separator @9..12"}},
        {"def f(*a, *b): pass\n", {"Only one '*' parameter allowed @10..12"}},
        {"def f(**a, **b): pass\n", {"Parameter cannot follow var-keyword parameter @11..13"}},
        {"def f(a, **a, **b): pass\n", {"Parameter cannot follow var-keyword parameter @14..16"}},
        {"def f(**k, a): pass\n", {"Parameter cannot follow var-keyword parameter @11..12"}},
        {"def f(a b): pass\n", {"Expected `,`, found identifier @8..9"}},
        {"def f(x:): pass\n", {"Expected an expression @8..9"}},
        {"def f[](): pass\n", {"Type parameter list cannot be empty @6..7"}},
        {"def f[T:](): pass\n", {"Expected an expression @8..9"}},
        {"def f[T U](): pass\n", {"Expected `,`, found identifier @8..9"}},
        {"type X[T", {"unexpected EOF while parsing @8..8"}},
    });
    expect_dumps({
        {"def f(*, a, /): pass\n",
         "FunctionDef(name='f', args=arguments(posonlyargs=[], args=[], kwonlyargs=[arg(arg='a')], kw_defaults=[None], "
         "defaults=[]), body=[Pass()], decorator_list=[])",
         {"'/' parameter must appear before '*' parameter @12..13"}},
        {"def f(*a, *b): pass\n",
         "FunctionDef(name='f', args=arguments(posonlyargs=[], args=[], vararg=arg(arg='a'), kwonlyargs=[], "
         "kw_defaults=[], defaults=[]), body=[Pass()], decorator_list=[])",
         {"Only one '*' parameter allowed @10..12"}},
        {"class A(): pass\nclass B: pass\n",
         "ClassDef(name='A', bases=[], keywords=[], body=[Pass()], decorator_list=[])\n"
         "ClassDef(name='B', bases=[], keywords=[], body=[Pass()], decorator_list=[])",
         {}},
        {"def f[T: (int, str), *Ts, **P](): pass\n",
         "FunctionDef(name='f', args=arguments(posonlyargs=[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[]), "
         "body=[Pass()], decorator_list=[], type_params=[TypeVar(name='T', bound=Tuple(elts=[Name(id='int', "
         "ctx=Load()), Name(id='str', ctx=Load())], ctx=Load())), TypeVarTuple(name='Ts'), ParamSpec(name='P')])",
         {}},
    });
}

TEST(MatchStatement, SoftKeywordDecisionAndCases) {
    expect_dumps({
        {"match(x)\n", "Call(func=Name(id='match', ctx=Load()), args=[Name(id='x', ctx=Load())], keywords=[])",
         {}},
        {"match - x\n", "BinOp(left=Name(id='match', ctx=Load()), op=Sub(), right=Name(id='x', ctx=Load()))",
         {}},
        {"match not in y\n",
         "Compare(left=Name(id='match', ctx=Load()), ops=[NotIn()], comparators=[Name(id='y', ctx=Load())])",
         {}},
        {"match = 3\nmatch.x = 3\n",
         "Assign(targets=[Name(id='match', ctx=Store())], value=Constant(value=3))\n"
         "Assign(targets=[Attribute(value=Name(id='match', ctx=Load()), attr='x', ctx=Store())], value=Constant(value=3))",
         {}},
        {"match -x:\n    case 1: pass\n",
         "Match(subject=UnaryOp(op=USub(), operand=Name(id='x', ctx=Load())), cases=[match_case(pattern=MatchValue("
         "value=Constant(value=1)), body=[Pass()])])",
         {}},
        {"match [a, b]\n    case 1: pass\n",
         "Match(subject=List(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], ctx=Load()), "
         "cases=[match_case(pattern=MatchValue(value=Constant(value=1)), body=[Pass()])])",
         {"Expected `:`, found newline @12..13"}},
        // The missing dedent at `pass` is not recorded: an error starts there already.
        {"match x:\n    pass\n", "Match(subject=Name(id='x', ctx=Load()), cases=[])\nPass()",
         {"Expected `case` block @13..17", "Expected a statement @18..18"}},
        {"match a, *b:\n    case _: pass\n",
         "Match(subject=Tuple(elts=[Name(id='a', ctx=Load()), Starred(value=Name(id='b', ctx=Load()), ctx=Load())], "
         "ctx=Load()), cases=[match_case(pattern=MatchAs(), body=[Pass()])])",
         {}},
        {"match a,:\n    case _: pass\n",
         "Match(subject=Tuple(elts=[Name(id='a', ctx=Load())], ctx=Load()), cases=[match_case(pattern=MatchAs(), "
         "body=[Pass()])])",
         {}},
        {"match x := f():\n    case _: pass\n",
         "Match(subject=NamedExpr(target=Name(id='x', ctx=Store()), value=Call(func=Name(id='f', ctx=Load()), args=[], "
         "keywords=[])), cases=[match_case(pattern=MatchAs(), body=[Pass()])])",
         {}},
        {"match x:\n    case x if : pass\n",
         "Match(subject=Name(id='x', ctx=Load()), cases=[match_case(pattern=MatchAs(name='x'), body=[Pass()])])",
         {"Expected an expression @23..24"}},
    });
    expect_errors({
        {"match *a:\n    case _: pass\n", {"Starred expression cannot be used here @6..8"}},
        {"match x:\n    case *rest: pass\n", {"Star pattern cannot be used here @18..23"}},
        {"match x:\n    case a, *rest: pass\n", {}},
    });
}

TEST(Patterns, ClosedPatternsAndRecovery) {
    // Each source is the pattern of `match x:\n    case <pattern>: pass`; offsets are in it.
    struct Case {
        const char* pattern;
        const char* dump;
        std::vector<std::string> errors;  // offsets from the start of the pattern
    };
    const std::string head = "match x:\n    case ";
    for (const Case& c : std::vector<Case>{
             {"_", "MatchAs()", {}},
             {"a.b", "MatchValue(value=Attribute(value=Name(id='a', ctx=Load()), attr='b', ctx=Load()))", {}},
             {"[a, *_]", "MatchSequence(patterns=[MatchAs(name='a'), MatchStar()])", {}},
             {"1 | 2 | 3",
              "MatchOr(patterns=[MatchValue(value=Constant(value=1)), MatchValue(value=Constant(value=2)), "
              "MatchValue(value=Constant(value=3))])",
              {}},
             {"(1 | 2) as x",
              "MatchAs(pattern=MatchOr(patterns=[MatchValue(value=Constant(value=1)), MatchValue(value=Constant("
              "value=2))]), name='x')",
              {}},
             {"*a | b", "MatchOr(patterns=[MatchStar(name='a'), MatchAs(name='b')])", {"Star pattern cannot be used here @0..2"}},
             {"[a, *b | c]", "MatchSequence(patterns=[MatchAs(name='a'), MatchOr(patterns=[MatchStar(name='b'), MatchAs(name='c')])])",
              {"Star pattern cannot be used here @4..6"}},
             {"x as _", "MatchAs(pattern=MatchAs(name='x'), name='_')", {"cannot use '_' as a target @5..6"}},
             {"[a,]", "MatchSequence(patterns=[MatchAs(name='a')])", {}},
             {"(a,)", "MatchSequence(patterns=[MatchAs(name='a')])", {}},
             {"[a b]", "MatchSequence(patterns=[MatchAs(name='a'), MatchAs(name='b')])", {"Expected `,`, found identifier @3..4"}},
             {"()", "MatchSequence(patterns=[])", {}},
             {"(x)", "MatchAs(name='x')", {}},
             {"{**r, **s}", "MatchMapping(keys=[], patterns=[], rest='s')", {"Only one double star pattern is allowed @6..9"}},
             {"{**r, 1: x}", "MatchMapping(keys=[Constant(value=1)], patterns=[MatchAs(name='x')], rest='r')",
              {"Pattern cannot follow a double star pattern @6..10"}},
             {"{a: 1}", "MatchMapping(keys=[Name(id='a', ctx=Store())], patterns=[MatchValue(value=Constant(value=1))])",
              {"Invalid mapping pattern key @1..2"}},
             {"{*a: 1}",
              "MatchMapping(keys=[Starred(value=Name(id='a', ctx=Store()), ctx=Store())], patterns=[MatchValue(value="
              "Constant(value=1))])",
              {"Star pattern cannot be used here @1..3"}},
             {"P(a=1, b)", "MatchClass(cls=Name(id='P', ctx=Load()), patterns=[MatchAs(name='b')], kwd_attrs=['a'], "
                           "kwd_patterns=[MatchValue(value=Constant(value=1))])",
              {"Positional patterns cannot follow keyword patterns @7..8"}},
             {"P(1=2)", "MatchClass(cls=Name(id='P', ctx=Load()), patterns=[], kwd_attrs=[''], kwd_patterns=[MatchValue(value="
                        "Constant(value=2))])",
              {"Expected an identifier for the keyword pattern @2..3"}},
             {"1(a)", "MatchClass(cls=Constant(value=1), patterns=[MatchAs(name='a')], kwd_attrs=[], kwd_patterns=[])",
              {"Invalid value for a class pattern @0..1"}},
             {"-1 + 2j",
              "MatchValue(value=BinOp(left=UnaryOp(op=USub(), operand=Constant(value=1)), op=Add(), right=Constant("
              "value=2j)))",
              {}},
             {"1j + 2j", "MatchValue(value=BinOp(left=Constant(value=1j), op=Add(), right=Constant(value=2j)))",
              {"Expected a real number in complex literal pattern @0..2"}},
             {"1 + 2", "MatchValue(value=BinOp(left=Constant(value=1), op=Add(), right=Constant(value=2)))",
              {"Expected an imaginary number in complex literal pattern @4..5"}},
             {"1 + 2j + 3j",
              "MatchValue(value=BinOp(left=Constant(value=1), op=Add(), right=BinOp(left=Constant(value=2j), op=Add(), "
              "right=Constant(value=3j))))",
              {"Expected a real number in complex literal pattern @4..6"}},
             {"if", "MatchAs(name='if')", {"Expected an identifier, but found a keyword `if` that cannot be used here @0..2"}},
             {"-a", "MatchValue(value=BinOp(left=Name(id='', ctx=Invalid()), op=Sub(), right=Name(id='a', ctx=Store())))",
              {"Expected a pattern @0..1", "Expected a real number in complex literal pattern @-1..-1",
               "Expected an imaginary number in complex literal pattern @1..2"}},
         }) {
        SCOPED_TRACE(c.pattern);
        std::string source = head + c.pattern + ": pass\n";
        testing::ParseOutcome outcome = parse_text(source, Mode::Module);
        std::string expected_dump = std::string("Match(subject=Name(id='x', ctx=Load()), cases=[match_case(pattern=") +
                                    c.dump + ", body=[Pass()])])";
        EXPECT_EQ(outcome.dump, expected_dump);
        std::vector<std::string> errors;
        for (const std::string& e : c.errors) {
            // Shift "@a..b" by the length of the head.
            size_t at = e.rfind('@');
            size_t dots = e.find("..", at);
            int a = std::stoi(e.substr(at + 1, dots - at - 1)) + static_cast<int>(head.size());
            int b = std::stoi(e.substr(dots + 2)) + static_cast<int>(head.size());
            errors.push_back(e.substr(0, at + 1) + std::to_string(a) + ".." + std::to_string(b));
        }
        EXPECT_EQ(outcome.errors, errors);
    }
    // Missing closers.
    expect_errors({
        {"match x:\n    case (:\n        pass\n", {"Missing ')' @19..20", "unexpected EOF while parsing @34..34"}},
    });
}

// ---- Syntax that the target version lacks ----

TEST(UnsupportedSyntax, RecordedBelowTheVersionThatAddedIt) {
    struct Case {
        const char* source;
        ast::PythonVersion below;  // records at this version, none at `since`
        ast::PythonVersion since;
        std::vector<std::string> records;
    };
    for (const Case& c : std::vector<Case>{
             {"match x:\n    case 1: pass\n", {3, 9}, {3, 10}, {"Cannot use `match` statement on Python 3.9 (syntax was added in Python 3.10) @0..5"}},
             {"match (x):\n    case 1: pass\n", {3, 9}, {3, 10}, {}},
             {"try: pass\nexcept* E: pass\n", {3, 10}, {3, 11}, {"Cannot use `except*` on Python 3.10 (syntax was added in Python 3.11) @16..17"}},
             {"return *a, b\n", {3, 7}, {3, 8},
              {"Cannot use iterable unpacking in return statements on Python 3.7 (syntax was added in Python 3.8) @7..9"}},
             {"return (*a, b)\n", {3, 7}, {3, 8}, {}},
             {"for x in *a, *b: pass\n", {3, 8}, {3, 9},
              {"Cannot use iterable unpacking in `for` statements on Python 3.8 (syntax was added in Python 3.9) @9..11",
               "Cannot use iterable unpacking in `for` statements on Python 3.8 (syntax was added in Python 3.9) @13..15"}},
             {"def f(a, /): pass\n", {3, 7}, {3, 8},
              {"Cannot use positional-only parameter separator on Python 3.7 (syntax was added in Python 3.8) @9..10"}},
             {"def f[T](x: T) -> T: ...\n", {3, 11}, {3, 12},
              {"Cannot use type parameter lists on Python 3.11 (syntax was added in Python 3.12) @5..8"}},
             {"class C[T]: pass\n", {3, 11}, {3, 12},
              {"Cannot use type parameter lists on Python 3.11 (syntax was added in Python 3.12) @7..10"}},
             {"type X = int\n", {3, 11}, {3, 12},
              {"Cannot use `type` alias statement on Python 3.11 (syntax was added in Python 3.12) @0..4"}},
             {"type X[T = int] = T\n", {3, 12}, {3, 13},
              {"Cannot set default type for a type parameter on Python 3.12 (syntax was added in Python 3.13) @9..14"}},
             {"with (a, b): pass\n", {3, 8}, {3, 9},
              {"Cannot use parentheses within a `with` statement on Python 3.8 (syntax was added in Python 3.9) @5..6"}},
             {"with (a,): pass\n", {3, 8}, {3, 9},
              {"Cannot use parentheses within a `with` statement on Python 3.8 (syntax was added in Python 3.9) @5..6"}},
             {"with (a): pass\n", {3, 8}, {3, 9}, {}},
             {"@a[0]\ndef f(): pass\n", {3, 8}, {3, 9},
              {"Cannot use subscript expression outside function call arguments in a decorator on Python 3.8 (syntax "
               "was added in Python 3.9) @1..5"}},
             {"@a.b(c)\ndef f(): pass\n", {3, 8}, {3, 9}, {}},
             {"def f(*args: *Ts): pass\n", {3, 10}, {3, 11},
              {"Cannot use star annotation on Python 3.10 (syntax was added in Python 3.11) @13..16"}},
             {"try: pass\nexcept A, B: pass\n", {3, 13}, {3, 14},
              {"Multiple exception types must be parenthesized on Python 3.13 (syntax was added in Python 3.14) @17..21"}},
             {"lazy import a\n", {3, 14}, {3, 15},
              {"Cannot use `lazy` import statement on Python 3.14 (syntax was added in Python 3.15) @0..4"}},
             {"lazy from a import b\n", {3, 14}, {3, 15},
              {"Cannot use `lazy` import statement on Python 3.14 (syntax was added in Python 3.15) @0..4"}},
             {"match x:\n    case +1: pass\n", {3, 14}, {3, 15},
              {"Unary '+' is not allowed in a literal pattern on Python 3.14 (syntax was added in Python 3.15) @18..20"}},
         }) {
        SCOPED_TRACE(c.source);
        testing::ParseOutcome old = parse_text(c.source, Mode::Module, c.below);
        EXPECT_EQ(old.errors, std::vector<std::string>{});
        EXPECT_EQ(old.unsupported, c.records);
        EXPECT_EQ(parse_text(c.source, Mode::Module, c.since).unsupported, std::vector<std::string>{});
    }
    // Every record carries the version it was made for, from 3.7 on.
    for (uint8_t minor = 7; minor <= 15; ++minor) {
        testing::ParseOutcome outcome = parse_text("match x:\n    case 1: pass\n", Mode::Module, {3, minor});
        EXPECT_EQ(outcome.unsupported.size(), minor < 10 ? 1u : 0u) << "3." << int(minor);
    }
    testing::ParseOutcome lazy = parse_text("lazy import a\n", Mode::Module, {3, 14});
    EXPECT_EQ(lazy.dump, "Import(names=[alias(name='a')])");
}

}  // namespace statement_test
}  // namespace yarl::parser

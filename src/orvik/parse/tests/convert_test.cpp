// The conversion of parsed programs into the interpreter's tree, checked through a text dump
// of the tree.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "orvik/intern/interns.h"
#include "orvik/parse/parse.h"
#include "orvik/testing/tree_dump.h"

namespace orvik {
namespace convert_test {

struct Outcome {
    std::string dump;      // the statements, one per line, when the conversion succeeded
    std::string error;     // else the exception's message
    std::string exc_type;  // and its type
};

Outcome convert_source(std::string_view source, uint64_t scan_threshold = kNoSourceScan) {
    Interns run;
    CompileInterner interner(run);
    const StringId file = interner.intern("main.py");
    auto out = parse_to_ast(source, file, interner, scan_threshold, false);
    if (!out) {
        auto exc = ParseError(out.error()).into_exception("main.py", source);
        return {"", exc.message, std::string(types::exc_type_name(exc.exc_type))};
    }
    return {testing::dump_block(interner, out->statements), "", ""};
}

struct DumpCase {
    const char* source;
    const char* dump;
};

class ExpressionDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(ExpressionDump, MatchesTheExpectedTree) {
    const Outcome got = convert_source(GetParam().source);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.dump, std::string(GetParam().dump) + "\n") << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, ExpressionDump,
    ::testing::Values(
        // Boolean chains nest to the right, one operator node per operand.
        DumpCase{"a or b or c", "Expr(Op(Or, Name(a), Op(Or, Name(b), Name(c))))"},
        DumpCase{"a and b", "Expr(Op(And, Name(a), Name(b)))"},
        // One comparison is a plain comparison; a chain keeps its leftmost operand apart.
        DumpCase{"a == b", "Expr(CmpOp(Eq, Name(a), Name(b)))"},
        DumpCase{"a < b <= c is not d", "Expr(ChainCmp(Name(a), [Lt Name(b), LtE Name(c), IsNot Name(d)]))"},
        DumpCase{"x not in y", "Expr(CmpOp(NotIn, Name(x), Name(y)))"},
        // The argument form follows the shape of the arguments.
        DumpCase{"f()", "Expr(Call(f, Empty))"},
        DumpCase{"f(x)", "Expr(Call(f, One(Name(x))))"},
        DumpCase{"f(x, y)", "Expr(Call(f, Two(Name(x), Name(y))))"},
        DumpCase{"f(x, y, z)", "Expr(Call(f, Args([Name(x), Name(y), Name(z)])))"},
        DumpCase{"f(k=1)", "Expr(Call(f, Kwargs([k=Int(1)])))"},
        DumpCase{"f(x, k=1)", "Expr(Call(f, ArgsKargs([Name(x)], [k=Int(1)], *-, **-)))"},
        DumpCase{"f(x, *y, k=1, **z)", "Expr(Call(f, ArgsKargs([Name(x)], [k=Int(1)], *Name(y), **Name(z))))"},
        DumpCase{"f(*a, b)", "Expr(Call(f, General([*Name(a), Name(b)], [])))"},
        DumpCase{"f(**a, **b)", "Expr(Call(f, General([], [**Name(a), **Name(b)])))"},
        DumpCase{"f(**a, c=1)", "Expr(Call(f, General([], [**Name(a), c=Int(1)])))"},
        DumpCase{"f(c=1, **a)", "Expr(Call(f, ArgsKargs([], [c=Int(1)], *-, **Name(a))))"},
        // The callee picks the call node.
        DumpCase{"o.m(1)", "Expr(AttrCall(Name(o), m, One(Int(1))))"},
        DumpCase{"f()(1)", "Expr(IndirectCall(Call(f, Empty), One(Int(1))))"},
        // Integers beyond 2^63 - 1 are big-integer constants; negation is an operator.
        DumpCase{"9223372036854775807", "Expr(Int(9223372036854775807))"},
        DumpCase{"9223372036854775808", "Expr(LongInt(9223372036854775808))"},
        DumpCase{"0x1_0000_0000_0000_0000", "Expr(LongInt(18446744073709551616))"},
        DumpCase{"-1", "Expr(Neg(Int(1)))"},
        DumpCase{"1.5; 2j", "Expr(Float(1.5))\nExpr(Imaginary(2))"},
        DumpCase{"None, True, ...", "Expr(Tuple[None, True, Ellipsis])"},
        DumpCase{"'a' 'b'", "Expr(Str('ab'))"},
        // A generator expression evaluates eagerly as a list comprehension.
        DumpCase{"(x for x in y if x)", "Expr(ListComp(Name(x), [for x in Name(y) if [Name(x)]]))"},
        DumpCase{"{k: v for k, v in items}", "Expr(DictComp(Name(k): Name(v), [for [k, v] in Name(items) if []]))"},
        DumpCase{"{**a, 'k': 1}", "Expr(Dict[**Name(a), Str('k'): Int(1)])"},
        DumpCase{"[*a, b]", "Expr(List[*Name(a), Name(b)])"},
        DumpCase{"x[1:2, ::3]", "Expr(Subscript(Name(x), Tuple[Slice(Int(1), Int(2), -), Slice(-, -, Int(3))]))"},
        DumpCase{"a if b else c", "Expr(IfElse(Name(b), Name(a), Name(c)))"},
        DumpCase{"lambda a, /, b=1, *c, d, **e: a", "Expr(Lambda([a] / [b=Int(1)] *c [d] **e: Name(a)))"},
        DumpCase{"(y := 2)", "Expr(Named(y, Int(2)))"},
        DumpCase{"not -~+x", "Expr(Not(Neg(Invert(Pos(Name(x))))))"},
        // F-strings: literal pieces, fields with their conversion, debug text and packed spec.
        DumpCase{"f'abc'", "Expr(Str('abc'))"},
        DumpCase{"f''", "Expr(FString[])"},
        DumpCase{"'a' f'b'", "Expr(FString['a', 'b'])"},
        DumpCase{"'' f'{x}'", "Expr(FString[{Name(x) conv=0 spec=- debug=-}])"},
        DumpCase{"f'{x:>10}'", "Expr(FString[{Name(x) conv=0 spec=Encoded(0x28220) debug=-}])"},
        DumpCase{"f'{x: >10}'", "Expr(FString[{Name(x) conv=0 spec=Dynamic([' >10']) debug=-}])"},
        DumpCase{"f'{x:,.2f}'", "Expr(FString[{Name(x) conv=0 spec=Encoded(0x1300000c00000020) debug=-}])"},
        DumpCase{"f'{x:.2097151f}'", "Expr(FString[{Name(x) conv=0 spec=Dynamic(['.2097151f']) debug=-}])"},
        DumpCase{"f'{x!r:>{w}}'",
                 "Expr(FString[{Name(x) conv=2 spec=Dynamic(['>', {Name(w) conv=0 spec=- debug=-}]) debug=-}])"},
        DumpCase{"f'{x=}'", "Expr(FString[{Name(x) conv=0 spec=- debug='x='}])"},
        DumpCase{"f'{ x = }'", "Expr(FString[{Name(x) conv=0 spec=- debug=' x = '}])"},
        DumpCase{"f'{x=:}'", "Expr(FString[{Name(x) conv=1 spec=- debug='x='}])"},
        // A nested field keeps its own specification and debug text.
        DumpCase{"f'{x:{y=:>3}}'",
                 "Expr(FString[{Name(x) conv=0 spec=Dynamic([{Name(y) conv=0 spec=Encoded(0xc220) debug='y='}]) debug=-}])"}));

INSTANTIATE_TEST_SUITE_P(
    Statements, ExpressionDump,
    ::testing::Values(
        DumpCase{"x = 1", "Assign(x, Int(1))"},
        DumpCase{"a, *b = c", "UnpackAssign([a, *b], Name(c))"},
        DumpCase{"[] = x", "UnpackAssign([], Name(x))"},
        DumpCase{"a = b.c = d[0] = 1", "MultiAssign([a, Name(b).c, Name(d)[Int(0)]], Int(1))"},
        DumpCase{"o.a = 1; o[i] = 2", "AttrAssign(Name(o), a, Int(1))\nSubscriptAssign(Name(o), Name(i), Int(2))"},
        DumpCase{"x += 1; o.a -= 2; o[i] *= 3",
                 "OpAssign(Add, x, Int(1))\nAttrOpAssign(Sub, Name(o), a, Int(2))\nSubscriptOpAssign(Mult, Name(o), Name(i), Int(3))"},
        DumpCase{"x: int = 1\ny: int", "Assign(x, Int(1))\nPass"},
        // Several with items nest, the first outermost.
        DumpCase{"with a as x, b:\n    pass", "With(Name(a) as x, [With(Name(b) as -, [Pass])])"},
        DumpCase{"import a.b.c", "Import[a b@a.b c@a.b.c as a (top)]"},
        DumpCase{"import a.b as c, d", "Import[a b@a.b as c, d as d]"},
        DumpCase{"from a.b import c as d, e", "ImportFrom(a b@a.b, [c as d, e as e])"},
        DumpCase{"from m import *", "ImportStar(m)"},
        DumpCase{"from __future__ import annotations\nx = 1", "Pass\nAssign(x, Int(1))"},
        DumpCase{"'doc'\nfrom __future__ import annotations", "Expr(Str('doc'))\nPass"},
        // elif clauses fold into nested ifs in the else block.
        DumpCase{"if a:\n    pass\nelif b:\n    x = 1\nelse:\n    x = 2",
                 "If(Name(a), [Pass], [If(Name(b), [Assign(x, Int(1))], [Assign(x, Int(2))])])"},
        DumpCase{"for i, j in x:\n    break\nelse:\n    continue", "For([i, j], Name(x), [Break], [Continue])"},
        DumpCase{"while x:\n    pass", "While(Name(x), [Pass], [])"},
        DumpCase{"try:\n    pass\nexcept E as e:\n    raise X from e\nexcept:\n    raise\nelse:\n    pass\nfinally:\n    pass",
                 "Try([Pass], [except Name(E) as e: [Raise(Name(X), Name(e))], except - as -: [Raise(-, -)]], [Pass], [Pass])"},
        DumpCase{"assert x, 'm'", "Assert(Name(x), Str('m'))"},
        DumpCase{"global a, b", "Global[a, b]"},
        // The parser's identifier text: a declaration and the binding agree after NFKC.
        DumpCase{"global \xef\xac\x81\n\xef\xac\x81 = 1", "Global[fi]\nAssign(fi, Int(1))"}));

INSTANTIATE_TEST_SUITE_P(
    Definitions, ExpressionDump,
    ::testing::Values(
        DumpCase{"def f(a, /, b=1, *c, d, e=2, **g):\n    return a",
                 "FunctionDef(f([a] / [b=Int(1)] *c [d, e=Int(2)] **g): [Return(Name(a))], decorators=[])"},
        DumpCase{"@d\nasync def f():\n    await x",
                 "FunctionDef(f([] / [] *- [] **-) async: [Expr(Await(Name(x)))], decorators=[Name(d)])"},
        DumpCase{"def f(x: int) -> str:\n    pass",
                 "FunctionDef(f([] / [x] *- [] **-): [Pass] annotate=__annotate__([] / [format] *- [] **-): [If(CmpOp(Gt, Name(format), Int(2)), [Raise(Name(NotImplementedError), -)], []), Return(Dict[Str('x'): Name(int), Str('return'): Name(str)])], decorators=[])"},
        DumpCase{"def f(a: int, /, b: str, *c: C, d: D, **e: E):\n    pass",
                 "FunctionDef(f([a] / [b] *c [d] **e): [Pass] annotate=__annotate__([] / [format] *- [] **-): [If(CmpOp(Gt, Name(format), Int(2)), [Raise(Name(NotImplementedError), -)], []), Return(Dict[Str('b'): Name(str), Str('a'): Name(int), Str('c'): Name(C), Str('d'): Name(D), Str('e'): Name(E)])], decorators=[])"},
        DumpCase{"class A:\n    pass",
                 "ClassDef(A, bases=[], keywords=[], members=[__doc__], body=A([] / [] *- [] **-): [Assign(__doc__, None)], decorators=[])"},
        DumpCase{"class A(B, *C, x=1):\n    'doc'\n    y = 2\n    'not doc'\n    ...\n    def m(self, a=3):\n        pass",
                 "ClassDef(A, bases=[Name(B), *Name(C)], keywords=[x=Int(1)], members=[y, m, __doc__], body=A([] / [] *- [] **-): [Assign(y, Int(2)), FunctionDef(m([] / [self, a=Int(3)] *- [] **-): [Pass], decorators=[]), Assign(__doc__, Str('doc'))], decorators=[])"},
        DumpCase{"class A:\n    x: int\n    y: str = 'a'\n    a.b: int",
                 "ClassDef(A, bases=[], keywords=[], members=[y, __doc__, __annotate_func__], body=A([] / [] *- [] **-): [Assign(y, Str('a')), Assign(__doc__, None), FunctionDef(__annotate_func__([] / [format] *- [] **-): [If(CmpOp(Gt, Name(format), Int(2)), [Raise(Name(NotImplementedError), -)], []), Return(Dict[Str('x'): Name(int), Str('y'): Name(str)])], decorators=[])], decorators=[])"},
        DumpCase{"from __future__ import annotations\ndef f(a: 'q', b: Dict[ str,int ]) -> (int):\n    pass",
                 // Regenerated from the tree: spacing and parentheses follow the generator.
                 "Pass\nFunctionDef(f([] / [a, b] *- [] **-): [Pass] annotate=__annotate__([] / [format] *- [] **-): [If(CmpOp(Gt, Name(format), Int(2)), [Raise(Name(NotImplementedError), -)], []), Return(Dict[Str('a'): Str(''q''), Str('b'): Str('Dict[str, int]'), Str('return'): Str('int')])], decorators=[])"},
        DumpCase{"from __future__ import annotations\nclass A:\n    x: List[int]",
                 "Pass\nClassDef(A, bases=[], keywords=[], members=[__doc__, __annotations__], body=A([] / [] *- [] **-): [Assign(__doc__, None), Assign(__annotations__, Dict[Str('x'): Str('List[int]')])], decorators=[])"},
        DumpCase{"@dec\nclass A:\n    pass",
                 "ClassDef(A, bases=[], keywords=[], members=[__doc__], body=A([] / [] *- [] **-): [Assign(__doc__, None)], decorators=[Name(dec)])"},
        DumpCase{"match x:\n    case 1 | 'a' | None:\n        pass\n    case [a, *rest] if a:\n        pass\n    case {'k': v, **kw}:\n        pass\n    case P(1, y=_) as p:\n        pass\n    case [*_]:\n        pass",
                 "Match(Name(x), [case Or[Value(Int(1)), Value(Str('a')), Singleton(None)] if -: [Pass], case Sequence[As(-, a), Star(rest)] if Name(a): [Pass], case Mapping([Str('k')], [As(-, v)], **kw) if -: [Pass], case As(Class(Name(P), [Value(Int(1))], [y], [As(-, -)]), p) if -: [Pass], case Sequence[Star(-)] if -: [Pass]])"}));

struct ErrorCase {
    const char* source;
    const char* exc_type;
    const char* message;
};

class ConversionError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ConversionError, GivesTheExpectedException) {
    const Outcome got = convert_source(GetParam().source);
    EXPECT_EQ(got.dump, "") << GetParam().source;
    EXPECT_EQ(got.exc_type, GetParam().exc_type) << GetParam().source;
    EXPECT_EQ(got.error, GetParam().message) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, ConversionError,
    ::testing::Values(
        ErrorCase{"(yield)", "NotImplementedError", "The orvik syntax parser does not yet support yield expressions"},
        ErrorCase{"t'x'", "NotImplementedError",
                  "The orvik syntax parser does not yet support template strings (t-strings)"},
        ErrorCase{"f(k=1, k=2)", "SyntaxError", "keyword argument repeated: k"},
        ErrorCase{"f'{x:abc}'", "SyntaxError", "Invalid format specifier 'abc'"},
        ErrorCase{"f'{x:99999999999999999999}'", "SyntaxError", "Too many decimal digits in format string"},
        ErrorCase{"{**k for k in y}", "SyntaxError", "dict unpacking is not allowed in dict comprehension"},
        ErrorCase{"[x async for x in y]", "NotImplementedError",
                  "The orvik syntax parser does not yet support async comprehensions"},
        ErrorCase{"1 +", "SyntaxError", "Expected an expression"}));

// Every form the interpreter does not run, refused where the conversion meets it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ConversionError,
    ::testing::Values(
        ErrorCase{"del x", "NotImplementedError", "The orvik syntax parser does not yet support the 'del' statement"},
        ErrorCase{"type X = int", "NotImplementedError", "The orvik syntax parser does not yet support type aliases"},
        ErrorCase{"try:\n    pass\nexcept* E:\n    pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support exception groups (try*/except*)"},
        ErrorCase{"from __future__ import annotations as a", "NotImplementedError",
                  "The orvik syntax parser does not yet support aliasing a `__future__` feature"},
        ErrorCase{"from __future__ import barry_as_FLUFL", "NotImplementedError",
                  "The orvik syntax parser does not yet support the 'barry_as_FLUFL' future feature"},
        ErrorCase{"from __future__ import braces", "SyntaxError", "future feature braces is not defined"},
        ErrorCase{"x = 1\nfrom __future__ import annotations", "SyntaxError",
                  "from __future__ imports must occur at the beginning of the file"},
        ErrorCase{"from . import x", "ImportError", "attempted relative import with no known parent package"},
        ErrorCase{"import a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.aa.bb.cc.dd.ee.ff.gg", "SyntaxError",
                  "dotted import has more than 32 components"},
        ErrorCase{"x: (y := 1) = 2", "SyntaxError", "named expression cannot be used within an annotation"},
        ErrorCase{"*a = b", "SyntaxError", "starred assignment target must be in a list or tuple"},
        ErrorCase{"*a, *b = c", "SyntaxError", "multiple starred expressions in assignment"},
        ErrorCase{"a, [] = x", "SyntaxError", "empty list in unpack target"},
        ErrorCase{"for () in x:\n    pass", "SyntaxError", "empty tuple in unpack target"},
        ErrorCase{"async def f():\n    async for x in y:\n        pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support async for loops"},
        ErrorCase{"async def f():\n    async with x:\n        pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support async context managers (async with)"},
        ErrorCase{"def f(x: (y := 1)):\n    del z", "SyntaxError", "named expression cannot be used within an annotation"},
        ErrorCase{"def f() -> (await x):\n    pass", "SyntaxError", "await expression cannot be used within an annotation"}));

// The class-body rules.
INSTANTIATE_TEST_SUITE_P(
    ClassBodies, ConversionError,
    ::testing::Values(
        ErrorCase{"class A(metaclass=M):\n    pass", "NotImplementedError", "The orvik syntax parser does not yet support metaclasses"},
        ErrorCase{"class A(**kw):\n    pass", "NotImplementedError", "The orvik syntax parser does not yet support **kwargs unpacking in class definition"},
        ErrorCase{"class A(B, x=1, x=2):\n    pass", "SyntaxError", "keyword argument repeated: x"},
        ErrorCase{"class A:\n    @staticmethod\n    def m():\n        pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support method decorators (classmethod/staticmethod/property)"},
        ErrorCase{"class A:\n    a, b = 1, 2", "NotImplementedError",
                  "The orvik syntax parser does not yet support complex class variable targets (only `name = <expr>` is allowed)"},
        ErrorCase{"class A:\n    a.b: int = 1", "NotImplementedError",
                  "The orvik syntax parser does not yet support complex class variable targets (only `name = <expr>` is allowed)"},
        ErrorCase{"class A:\n    x = (y := 1)", "NotImplementedError", "The orvik syntax parser does not yet support assignment expressions (`:=`) in class bodies"},
        ErrorCase{"class A:\n    def m(self, a=(y := 1)):\n        pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support assignment expressions (`:=`) in class bodies"},
        ErrorCase{"class A:\n    from m import *", "SyntaxError", "import * only allowed at module level"},
        ErrorCase{"class A:\n    from m import x", "NotImplementedError",
                  "The orvik syntax parser does not yet support class bodies containing anything other than methods and simple class variables"},
        ErrorCase{"class A:\n    class B:\n        pass", "NotImplementedError",
                  "The orvik syntax parser does not yet support class bodies containing anything other than methods and simple class variables"},
        ErrorCase{"class A:\n    f(x)", "NotImplementedError",
                  "The orvik syntax parser does not yet support class bodies containing anything other than methods and simple class variables"},
        ErrorCase{"class A:\n    x += 1", "NotImplementedError",
                  "The orvik syntax parser does not yet support class bodies containing anything other than methods and simple class variables"},
        ErrorCase{"from __future__ import annotations\nclass A:\n    __annotations__ = {}\n    x: int", "NotImplementedError",
                  "The orvik syntax parser does not yet support assigning `__annotations__` in a class body with annotated names"}));

// The pattern rules.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ConversionError,
    ::testing::Values(
        ErrorCase{"match x:\n    case [*a, *b]:\n        pass", "SyntaxError", "multiple starred names in sequence pattern"},
        ErrorCase{"match x:\n    case [*_, *_]:\n        pass", "SyntaxError", "multiple starred names in sequence pattern"},
        ErrorCase{"match x:\n    case C(x=1, x=2):\n        pass", "SyntaxError", "attribute name repeated in class pattern: x"},
        ErrorCase{"match x:\n    case C(x=[*a, *b], x=2):\n        pass", "SyntaxError", "multiple starred names in sequence pattern"},
        ErrorCase{"match x:\n    case {1: a, True: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (True)"},
        ErrorCase{"match x:\n    case {1: a, 1.0: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (1.0)"},
        ErrorCase{"match x:\n    case {'s': a, \"s\": b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key ('s')"},
        ErrorCase{"match x:\n    case {None: a, None: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (None)"},
        ErrorCase{"match x:\n    case {b'x': a, b'x': b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (b'x')"},
        ErrorCase{"match x:\n    case {0j: a, -0j: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key ((-0-0j))"},
        ErrorCase{"match x:\n    case {1j: a, 0+1j: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (1j)"},
        // The value of a negated zero is 0, as Python shows it.
        ErrorCase{"match x:\n    case {0: a, -0: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (0)"},
        ErrorCase{"match x:\n    case {-1.5: a, -1.5: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (-1.5)"},
        ErrorCase{"match x:\n    case {1 + 2j: a, 1.0 + 2j: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key ((1+2j))"},
        // An int's real part is rounded to the nearest double (2**64 + 2049 rounds up), and
        // adding the imaginary part turns a real part of -0.0 into 0.0.
        ErrorCase{"match x:\n    case {18446744073709553665+0j: a, 18446744073709555712.0+0j: b}:\n        pass",
                  "SyntaxError", "mapping pattern checks duplicate key ((1.8446744073709556e+19+0j))"},
        ErrorCase{"match x:\n    case {1j: a, -0.0+1j: b}:\n        pass", "SyntaxError", "mapping pattern checks duplicate key (1j)"},
        ErrorCase{"match x:\n    case {9223372036854775808: a, 0x8000000000000000: b}:\n        pass", "SyntaxError",
                  "mapping pattern checks duplicate key (9223372036854775808)"}));

TEST(ParseErrors, ARefusalBecomesAHostExceptionWithItsFrame) {
    Interns run;
    CompileInterner interner(run);
    const std::string source = "x = 1\ndel x\n";
    auto out = parse_to_ast(source, interner.intern("main.py"), interner, kNoSourceScan, false);
    ASSERT_FALSE(out.has_value());
    ParseError::Exception exc = ParseError(out.error()).into_exception("main.py", source);
    EXPECT_EQ(exc.exc_type, types::ExcType::NotImplementedError);
    EXPECT_EQ(exc.message, "The orvik syntax parser does not yet support the 'del' statement");
    EXPECT_EQ(exc.frame.filename, "main.py");
    EXPECT_EQ(exc.frame.start.line, 2u);
    EXPECT_EQ(exc.frame.start.column, 1u);
    EXPECT_EQ(exc.frame.end.line, 2u);
    EXPECT_EQ(exc.frame.end.column, 6u);
    ASSERT_TRUE(exc.frame.preview_line);
    EXPECT_EQ(*exc.frame.preview_line, "del x");
    EXPECT_FALSE(exc.frame.hide_frame_name);
    EXPECT_FALSE(exc.frame.hide_caret);

    // The same error for source compiled inside a run: a "<string>" frame.
    RunError in_run = ParseError(out.error()).into_run_error(source);
    ASSERT_TRUE(in_run.raise().snippet_frame);
    EXPECT_EQ(in_run.raise().snippet_frame->filename, "<string>");
    EXPECT_EQ(in_run.raise().snippet_frame->start.line, 2u);
    EXPECT_EQ(in_run.message(), std::optional<std::string>(exc.message));
}

TEST(ParseErrors, ASyntaxErrorInsideARunNamesItsLine) {
    Interns run;
    CompileInterner interner(run);
    const std::string source = "a = 1\nb = 2\nc = = 3\n";
    auto out = parse_to_ast(source, interner.intern("<string>"), interner, kNoSourceScan, false);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), ParseError::Kind::Syntax);
    const std::string text(out.error().text());
    RunError in_run = ParseError(out.error()).into_run_error(source);
    EXPECT_EQ(in_run.message(), std::optional<std::string>(text + " (<string>, line 3)"));
    EXPECT_FALSE(in_run.raise().snippet_frame);
    EXPECT_FALSE(in_run.raise().frame);
    // The host form hides the frame name of a syntax error.
    EXPECT_TRUE(ParseError(out.error()).into_exception("main.py", source).frame.hide_frame_name);
}

std::string mapping_pattern(int keys) {
    std::string s = "match x:\n    case {";
    for (int i = 0; i < keys; ++i) s += fmt::format("{}{}: _", i ? ", " : "", i);
    return s + "}:\n        pass";
}

std::string class_pattern(int positional, int keywords) {
    std::string s = "match x:\n    case C(";
    for (int i = 0; i < positional; ++i) s += fmt::format("{}, ", i);
    for (int i = 0; i < keywords; ++i) s += fmt::format("a{}={}, ", i, i);
    return s + "):\n        pass";
}

TEST(MatchPatterns, SubPatternLimitsAndKeysOutsideTheDuplicateCheck) {
    EXPECT_EQ(convert_source(mapping_pattern(255)).error, "");
    EXPECT_EQ(convert_source(mapping_pattern(256)).error, "too many sub-patterns in mapping pattern");
    EXPECT_EQ(convert_source(class_pattern(100, 155)).error, "");
    EXPECT_EQ(convert_source(class_pattern(200, 56)).error, "too many sub-patterns in class pattern");
    // A sequence pattern has no limit; each sequence counts its own star.
    EXPECT_EQ(convert_source("match x:\n    case [[*a], *b]:\n        pass").error, "");
    // Attribute keys never take part in the duplicate check.
    EXPECT_EQ(convert_source("match x:\n    case {Color.RED: a, Color.RED: b}:\n        pass").error, "");
    EXPECT_EQ(convert_source("match x:\n    case {1: a, 2: b, '1': c}:\n        pass").error, "");
}

TEST(MatchPatterns, TheBudgetIsRestoredAfterATooDeepPattern) {
    // 150 nested sequence patterns inside a case fit; 250 do not, and the failure is reported
    // at the first pattern that finds the budget at zero.
    auto nested = [](int n) { return "match x:\n    case " + std::string(n, '[') + "a" + std::string(n, ']') + ":\n        pass"; };
    EXPECT_EQ(convert_source(nested(150)).error, "");
    const std::string deep = nested(250);
    Interns run;
    CompileInterner interner(run);
    auto out = parse_to_ast(deep, interner.intern("main.py"), interner, kNoSourceScan, false);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().text(), "Source is too deeply nested");
    // The match statement spends one unit, each pattern one more: the 200th pattern finds none.
    const uint32_t first_pattern = static_cast<uint32_t>(deep.find('['));
    EXPECT_EQ(out.error().position().start_byte, first_pattern + 199);
}

TEST(ClassDefinitions, ADecoratedClassStartsAtItsClassKeyword) {
    Interns run;
    CompileInterner interner(run);
    const std::string source = "@dec\nclass A:\n    pass\nclass B:\n    pass\n";
    auto out = parse_to_ast(source, interner.intern("main.py"), interner, kNoSourceScan, false);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->statements.size(), 2u);
    EXPECT_EQ(out->statements[0].as<node::ClassDef>().position.start_byte, source.find("class A"));
    EXPECT_EQ(out->statements[0].as<node::ClassDef>().position.end_byte, source.find("pass") + 4);
    EXPECT_EQ(out->statements[1].as<node::ClassDef>().position.start_byte, source.find("class B"));
}

// __init_subclass__ and __class_getitem__ are class methods already: `@classmethod` on them is
// accepted and not applied; on any other method, and any other decorator, it is refused.
TEST(ClassDefinitions, AClassmethodDecoratorOnAnImplicitClassMethodIsDropped) {
    for (const char* method : {"__init_subclass__", "__class_getitem__"}) {
        const Outcome got = convert_source(fmt::format("class A:\n    @classmethod\n    def {}(cls):\n        pass", method));
        EXPECT_EQ(got.error, "") << method;
    }
    for (const char* refused : {"class A:\n    @classmethod\n    def m(cls):\n        pass",
                                "class A:\n    @staticmethod\n    def __init_subclass__(cls):\n        pass",
                                "class A:\n    @classmethod\n    @classmethod\n    def __init_subclass__(cls):\n        pass"}) {
        const Outcome got = convert_source(refused);
        EXPECT_EQ(got.exc_type, "NotImplementedError") << refused;
    }
}

TEST(FunctionDefinitions, GeneratedNodesArePlacedAtTheFunctionName) {
    Interns run;
    CompileInterner interner(run);
    const std::string source = "def name(x: int):\n    pass\n";
    auto out = parse_to_ast(source, interner.intern("main.py"), interner, kNoSourceScan, false);
    ASSERT_TRUE(out.has_value());
    const RawFunctionDef& def = *out->statements[0].as<node::FunctionDef>().definition;
    ASSERT_TRUE(def.annotate.has_value());
    const RawFunctionDef& annotate = **def.annotate;
    EXPECT_TRUE(annotate.is_annotate_function);
    EXPECT_EQ(annotate.name.position, def.name.position);
    EXPECT_EQ(def.name.position.start_byte, 4u);
    EXPECT_EQ(def.name.position.end_byte, 8u);
    const auto& dict = annotate.body[1].as<node::Return>().value->as<expr::Dict>();
    // The key at the name, the value at the annotation.
    EXPECT_EQ(dict.entries[0].key->position(), def.name.position);
    EXPECT_EQ(dict.entries[0].value.position().start_byte, source.find("int"));
}

struct LimitOutcome {
    std::string message;
    uint64_t start_column = 0;
    uint64_t end_column = 0;
};

LimitOutcome parse_limits(const std::string& source, uint64_t scan_threshold) {
    Interns run;
    CompileInterner interner(run);
    auto out = parse_to_ast(source, interner.intern("main.py"), interner, scan_threshold, false);
    if (out) return {};
    auto exc = ParseError(out.error()).into_exception("main.py", source);
    return {exc.message, exc.frame.start.column, exc.frame.end.column};
}

std::string nested_brackets(int n) { return std::string(n, '(') + "x" + std::string(n, ')'); }

TEST(ParseLimits, TheBracketPreScanStopsAtThe201stBracket) {
    EXPECT_EQ(parse_limits(nested_brackets(200), 0).message, "");
    const LimitOutcome refused = parse_limits(nested_brackets(201), 0);
    EXPECT_EQ(refused.message, "Source is too deeply nested");
    EXPECT_EQ(refused.start_column, 201u);
    EXPECT_EQ(refused.end_column, 202u);
    // Only sources longer than the threshold are scanned.
    EXPECT_EQ(parse_limits(nested_brackets(201), 403).message, "");
    EXPECT_EQ(parse_limits(nested_brackets(201), 402).message, "Source is too deeply nested");
}

TEST(ParseLimits, DeepTreesFailInTheDepthWalkOrTheConversionBudget) {
    // x+x+...: a left-leaning chain of additions, one level per operator.
    auto chain = [](int n) {
        std::string s = "x";
        for (int i = 0; i < n; ++i) s += "+x";
        return s;
    };
    // Within 2000 bytes the walk does not run; the conversion budget of 200 stops at the 200th
    // level below the statement.
    const LimitOutcome budget = parse_limits(chain(300), kNoSourceScan);
    EXPECT_EQ(budget.message, "Source is too deeply nested");
    EXPECT_EQ(budget.start_column, 1u);
    EXPECT_EQ(budget.end_column, 1u + 2 * (300 - 199) + 1);
    // Over 2000 bytes the tree-depth walk reports the first node at depth 2001 it takes (the
    // statement is 1): the right operand of the addition at depth 2000, whose children are
    // taken last first.
    const LimitOutcome walk = parse_limits(chain(2100), kNoSourceScan);
    EXPECT_EQ(walk.message, "Source is too deeply nested");
    EXPECT_EQ(walk.start_column, 2u * (2100 - 1998) + 1);
    EXPECT_EQ(walk.end_column, 2u * (2100 - 1998) + 2);
    // Deep but within the budget: converts.
    EXPECT_EQ(parse_limits(chain(150), kNoSourceScan).message, "");
}

TEST(ParseLimits, TooDeepWinsOverASyntaxErrorOnlyWhenTheWalkRuns) {
    std::string deep = "x";
    for (int i = 0; i < 2100; ++i) deep += "+x";
    EXPECT_EQ(parse_limits(deep + " +", kNoSourceScan).message, "Source is too deeply nested");
    EXPECT_EQ(parse_limits("x + (", kNoSourceScan).message.find("too deeply"), std::string::npos);
}

TEST(ParseLimits, CheckSourceLimitsIgnoresSyntaxErrorsAndCountsExpressionNesting) {
    EXPECT_FALSE(check_source_limits("x = = 1", "main.py", kNoSourceScan).has_value());
    std::string shallow = "[" + std::string(199, '[') + "]" + std::string(199, ']');
    EXPECT_FALSE(check_source_limits(shallow, "main.py", kNoSourceScan).has_value());
    std::string deep = "[" + std::string(200, '[') + "]" + std::string(200, ']');
    auto refused = check_source_limits(deep, "stubs.pyi", kNoSourceScan);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->exc_type, types::ExcType::SyntaxError);
    EXPECT_EQ(refused->message, "Source is too deeply nested");
    ASSERT_EQ(refused->frames.size(), 1u);
    EXPECT_EQ(refused->frames[0].filename, "stubs.pyi");
    EXPECT_EQ(refused->frames[0].start.column, 201u);
}

TEST(ParseLimits, AnEmptySourceKeepsTheCallersFutureFlag) {
    Interns run;
    CompileInterner interner(run);
    for (bool flag : {false, true}) {
        auto out = parse_to_ast("", interner.intern("main.py"), interner, kNoSourceScan, flag);
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->statements.empty());
        EXPECT_EQ(out->future_annotations, flag);
    }
}

}  // namespace convert_test
}  // namespace orvik

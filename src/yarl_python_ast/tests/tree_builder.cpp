#include "tree_builder.h"

namespace yarl::ast::testing {

namespace {

using Ctx = ExpressionContext;

FString fstring_part(TreeBuilder& b, Expr field_value) {
    Arena& a = b.arena();
    auto* literal = a.make<InterpolatedStringLiteralElement>(b.next(), Text(a.copy_str("lit")));
    auto* spec_literal = a.make<InterpolatedStringLiteralElement>(b.next(), Text(a.copy_str(">")));
    auto* spec = a.make<InterpolatedStringFormatSpec>(b.next(),
                                                      b.list<InterpolatedSegment>({spec_literal}));
    auto* field = a.make<InterpolatedElement>(b.next(), field_value,
                                              Option<DebugText>(DebugText::make(a, "", "x", " = ")),
                                              Conversion::Repr,
                                              Option<Box<InterpolatedStringFormatSpec>>(spec));
    return FString(b.next(), b.list<InterpolatedSegment>({literal, field}),
                   FStringFlags().with_quote_style(Quote::Double));
}

std::vector<Expr> every_expression(TreeBuilder& b) {
    Arena& a = b.arena();
    std::vector<Expr> out;
    out.push_back(a.make<ExprBoolOp>(b.next(), BooleanOperator::Or, b.list<Expr>({b.name("p"), b.name("q")})));
    out.push_back(a.make<ExprNamed>(b.next(), b.name("y", Ctx::Store), b.integer(1)));
    out.push_back(b.binop(b.name("a"), BinaryOperator::Add, b.integer(2)));
    out.push_back(a.make<ExprUnaryOp>(b.next(), UnaryOperator::USub, b.name("u")));
    auto* lambda_params = a.make<Parameters>(b.next(), Span<ParameterWithDefault>(),
                                             b.list({b.param("l", Option<Expr>(b.integer(0)))}),
                                             Option<Box<Parameter>>(), Span<ParameterWithDefault>(),
                                             Option<Box<Parameter>>());
    out.push_back(a.make<ExprLambda>(b.next(), Option<Box<Parameters>>(lambda_params), b.name("l")));
    out.push_back(a.make<ExprIf>(b.next(), b.name("t"), b.name("yes"), b.name("no")));
    out.push_back(a.make<ExprDict>(
        b.next(), b.list({DictItem(Option<Expr>(b.string("k")), b.integer(3)), DictItem(Option<Expr>(), b.name("m"))})));
    out.push_back(a.make<ExprSet>(b.next(), b.list<Expr>({b.integer(4)})));
    auto gens = [&] {
        return b.list({Comprehension(b.next(), b.name("x", Ctx::Store), b.name("xs"),
                                     b.list<Expr>({b.name("c")}), false)});
    };
    out.push_back(a.make<ExprListComp>(b.next(), b.name("x"), gens()));
    out.push_back(a.make<ExprSetComp>(b.next(), b.name("x"), gens()));
    out.push_back(a.make<ExprDictComp>(b.next(), Option<Expr>(b.name("x")), b.name("v"), gens()));
    out.push_back(a.make<ExprGenerator>(b.next(), b.name("x"), gens(), true));
    out.push_back(a.make<ExprAwait>(b.next(), b.name("aw")));
    out.push_back(a.make<ExprYield>(b.next(), Option<Expr>(b.name("yv"))));
    out.push_back(a.make<ExprYieldFrom>(b.next(), b.name("yf")));
    out.push_back(a.make<ExprCompare>(b.next(), b.list({ComparisonOperator::Lt, ComparisonOperator::IsNot}),
                                      b.list<Expr>({b.name("c1"), b.name("c2"), b.name("c3")})));
    out.push_back(b.call(b.name("f"), {b.name("arg"), b.starred(b.name("rest"))},
                         {b.keyword("k", b.integer(5)), b.double_star(b.name("kw"))}));
    // f'lit{x = !r:>}' 'plain'
    std::vector<FStringValuePart> parts;
    parts.push_back(a.make<FString>(fstring_part(b, b.name("x"))));
    parts.push_back(a.make<StringLiteral>(b.string_part("plain")));
    out.push_back(a.make<ExprFString>(b.next(), FStringValue::concatenated(b.list(parts))));
    out.push_back(a.make<ExprTString>(
        b.next(), TStringValue::single(a, TString(b.next(), b.list<InterpolatedSegment>({}), TStringFlags()))));
    out.push_back(a.make<ExprStringLiteral>(
        b.next(), StringLiteralValue::concatenated(a, b.list({b.string_part("a"), b.string_part("b")}))));
    out.push_back(a.make<ExprBytesLiteral>(
        b.next(), BytesLiteralValue::single(a, BytesLiteral(b.next(), Bytes(a.copy_str("by")), BytesLiteralFlags()))));
    out.push_back(b.number(NumberValue::complex(0.0, 2.5)));
    out.push_back(a.make<ExprBooleanLiteral>(b.next(), true));
    out.push_back(a.make<ExprNoneLiteral>(b.next()));
    out.push_back(a.make<ExprEllipsisLiteral>(b.next()));
    out.push_back(b.attr(b.name("o"), "attr"));
    out.push_back(a.make<ExprSubscript>(b.next(), b.name("s"),
                                        a.make<ExprSlice>(b.next(), Option<Expr>(b.integer(1)), Option<Expr>(),
                                                          Option<Expr>(b.integer(2))),
                                        Ctx::Load));
    out.push_back(b.list_expr({b.name("e")}));
    out.push_back(b.tuple({b.name("e")}));
    out.push_back(a.make<ExprIpyEscapeCommand>(b.next(), EscapeCommandKind::Help, Text(a.copy_str("obj"))));
    return out;
}

Span<Stmt> body(TreeBuilder& b) { return b.list<Stmt>({b.pass()}); }

}  // namespace

Root build_every_kind(TreeBuilder& b) {
    Arena& a = b.arena();
    std::vector<Stmt> stmts;

    auto* type_params = a.make<TypeParams>(
        b.next(), b.list<TypeParam>({a.make<TypeParamTypeVar>(b.next(), b.ident("T"), Option<Expr>(b.name("int")),
                                                              Option<Expr>()),
                                     a.make<TypeParamTypeVarTuple>(b.next(), b.ident("Ts"), Option<Expr>()),
                                     a.make<TypeParamParamSpec>(b.next(), b.ident("P"), Option<Expr>(b.name("d")))}));
    auto* params = a.make<Parameters>(b.next(), b.list({b.param("a")}), b.list({b.param("b", Option<Expr>(b.integer(1)))}),
                                      Option<Box<Parameter>>(b.variadic("args")), b.list({b.param("c")}),
                                      Option<Box<Parameter>>(b.variadic("kw")));
    stmts.push_back(a.make<StmtFunctionDef>(
        b.next(), false, b.list({Decorator(b.next(), b.name("deco"))}), b.ident("f"),
        Option<Box<TypeParams>>(type_params), Box<Parameters>(params), Option<Expr>(b.name("R")),
        b.list<Stmt>({a.make<StmtReturn>(b.next(), Option<Expr>(b.name("r")))})));
    stmts.push_back(a.make<StmtClassDef>(
        b.next(), Span<Decorator>(), b.ident("C"), Option<Box<TypeParams>>(),
        Option<Box<Arguments>>(a.make<Arguments>(b.next(), b.list<Expr>({b.name("Base")}),
                                                 b.list({b.keyword("metaclass", b.name("M"))}))),
        body(b)));
    stmts.push_back(a.make<StmtDelete>(b.next(), b.list<Expr>({b.name("gone", Ctx::Del)})));
    stmts.push_back(a.make<StmtTypeAlias>(b.next(), b.name("Alias", Ctx::Store), Option<Box<TypeParams>>(),
                                          b.name("int")));
    for (Expr e : every_expression(b)) stmts.push_back(a.make<StmtExpr>(b.next(), e));
    stmts.push_back(a.make<StmtAssign>(b.next(), b.list<Expr>({b.name("t", Ctx::Store)}), b.integer(6)));
    stmts.push_back(a.make<StmtAugAssign>(b.next(), b.name("t", Ctx::Store), BinaryOperator::Mult, b.integer(7)));
    stmts.push_back(a.make<StmtAnnAssign>(b.next(), b.name("t", Ctx::Store), b.name("int"),
                                          Option<Expr>(b.integer(8)), true));
    stmts.push_back(a.make<StmtFor>(b.next(), true, b.name("i", Ctx::Store), b.name("it"), body(b), body(b)));
    stmts.push_back(a.make<StmtWhile>(b.next(), b.name("w"), body(b), Span<Stmt>()));
    stmts.push_back(a.make<StmtIf>(b.next(), b.name("c"), body(b),
                                   b.list({ElifElseClause(b.next(), Option<Expr>(b.name("d")), body(b)),
                                           ElifElseClause(b.next(), Option<Expr>(), body(b))})));
    stmts.push_back(a.make<StmtWith>(
        b.next(), false, b.list({WithItem(b.next(), b.name("cm"), Option<Expr>(b.name("v", Ctx::Store)))}), body(b)));

    std::vector<Pattern> patterns;
    patterns.push_back(a.make<PatternMatchValue>(b.next(), b.integer(1)));
    patterns.push_back(a.make<PatternMatchSingleton>(b.next(), SingletonConstant::None));
    patterns.push_back(a.make<PatternMatchSequence>(
        b.next(), b.list<Pattern>({a.make<PatternMatchStar>(b.next(), Option<Identifier>(b.ident("rest")))})));
    patterns.push_back(a.make<PatternMatchMapping>(
        b.next(), b.list<Expr>({b.string("key")}),
        b.list<Pattern>({a.make<PatternMatchAs>(b.next(), Option<Pattern>(), Option<Identifier>())}),
        Option<Identifier>(b.ident("others"))));
    patterns.push_back(a.make<PatternMatchClass>(
        b.next(), b.name("Point"),
        PatternArguments(b.next(), b.list<Pattern>({a.make<PatternMatchAs>(b.next(), Option<Pattern>(),
                                                                           Option<Identifier>(b.ident("px")))}),
                         b.list({PatternKeyword(b.next(), b.ident("y"),
                                                a.make<PatternMatchValue>(b.next(), b.integer(0)))}))));
    patterns.push_back(a.make<PatternMatchOr>(
        b.next(), b.list<Pattern>({a.make<PatternMatchValue>(b.next(), b.integer(1)),
                                   a.make<PatternMatchValue>(b.next(), b.integer(2))})));
    std::vector<MatchCase> cases;
    for (Pattern p : patterns) cases.push_back(MatchCase(b.next(), p, Option<Expr>(b.name("g")), body(b)));
    stmts.push_back(a.make<StmtMatch>(b.next(), b.name("subject"), b.list(cases)));

    stmts.push_back(a.make<StmtRaise>(b.next(), Option<Expr>(b.name("E")), Option<Expr>(b.name("cause"))));
    stmts.push_back(a.make<StmtTry>(
        b.next(), body(b),
        b.list<ExceptHandler>({a.make<ExceptHandlerExceptHandler>(b.next(), Option<Expr>(b.name("E")),
                                                                  Option<Identifier>(b.ident("err")), body(b))}),
        body(b), body(b), false));
    stmts.push_back(a.make<StmtAssert>(b.next(), b.name("ok"), Option<Expr>(b.string("msg"))));
    stmts.push_back(a.make<StmtImport>(b.next(), b.list({Alias(b.next(), b.ident("os.path"), Option<Identifier>(b.ident("p")))}),
                                       false));
    stmts.push_back(a.make<StmtImportFrom>(b.next(), Option<Identifier>(b.ident("m")),
                                           b.list({Alias(b.next(), b.ident("x"), Option<Identifier>())}), 2, false));
    stmts.push_back(a.make<StmtGlobal>(b.next(), b.list({b.ident("g")})));
    stmts.push_back(a.make<StmtNonlocal>(b.next(), b.list({b.ident("n")})));
    stmts.push_back(a.make<StmtBreak>(b.next()));
    stmts.push_back(a.make<StmtContinue>(b.next()));
    stmts.push_back(a.make<StmtIpyEscapeCommand>(b.next(), EscapeCommandKind::Shell, Text(a.copy_str("ls"))));

    return a.make<RootModule>(b.next(), b.list(stmts));
}

}  // namespace yarl::ast::testing

// The comparable form of expressions and literal keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <functional>
#include <vector>

#include "orvik_platform/thread.h"

#include "tree_builder.h"
#include "yarl_python_ast/comparable_expr.h"
#include "yarl_python_ast/expr_key.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;
using Ctx = ExpressionContext;

// Small expression builders over one arena; every node gets a fresh range, so no two built
// expressions are equal as nodes.
struct Exprs {
    Arena arena;
    TreeBuilder b{arena};

    Expr i(uint64_t v) { return b.integer(v); }
    Expr f(double v) { return b.number(NumberValue::from_float(v)); }
    Expr j(double imag, double real = 0) { return b.number(NumberValue::complex(real, imag)); }
    Expr big(std::string_view text) {
        return b.number(NumberValue::from_int(IntValue::big(Text(arena.copy_str(text)))));
    }
    Expr unary(UnaryOperator op, Expr e) { return arena.make<ExprUnaryOp>(b.next(), op, e); }
    Expr neg(Expr e) { return unary(UnaryOperator::USub, e); }
    Expr add(Expr l, Expr r) { return b.binop(l, BinaryOperator::Add, r); }
    Expr sub(Expr l, Expr r) { return b.binop(l, BinaryOperator::Sub, r); }
    Expr boolean(bool v) { return arena.make<ExprBooleanLiteral>(b.next(), v); }
    Expr tuple(std::initializer_list<Expr> elts, bool parenthesized = true) {
        return arena.make<ExprTuple>(b.next(), b.list<Expr>(elts), Ctx::Load, parenthesized);
    }
    Expr name(std::string_view id, Ctx ctx = Ctx::Load) { return b.name(id, ctx); }
    StringLiteral part(std::string_view value, StringLiteralFlags flags = {}) { return b.string_part(value, flags); }
    Expr str(std::initializer_list<StringLiteral> parts) {
        if (parts.size() == 1) return arena.make<ExprStringLiteral>(b.next(), StringLiteralValue::single(arena, *parts.begin()));
        return arena.make<ExprStringLiteral>(b.next(), StringLiteralValue::concatenated(arena, b.list(parts)));
    }
    Expr str(std::string_view value) { return str({part(value)}); }
    Expr bytes(std::initializer_list<std::string_view> parts) {
        std::vector<BytesLiteral> list;
        for (std::string_view p : parts) list.push_back(BytesLiteral(b.next(), Bytes(arena.copy_str(p)), BytesLiteralFlags()));
        if (list.size() == 1) return arena.make<ExprBytesLiteral>(b.next(), BytesLiteralValue::single(arena, list[0]));
        return arena.make<ExprBytesLiteral>(b.next(), BytesLiteralValue::concatenated(b.list(list)));
    }
    Expr named(Expr target, Expr value) { return arena.make<ExprNamed>(b.next(), target, value); }
    InterpolatedSegment lit(std::string_view text) {
        return arena.make<InterpolatedStringLiteralElement>(b.next(), Text(arena.copy_str(text)));
    }
    InterpolatedSegment field(Expr e, Conversion conversion = Conversion::None,
                              std::initializer_list<InterpolatedSegment> spec = {}, bool has_spec = false,
                              std::string_view debug = {}) {
        Option<Box<InterpolatedStringFormatSpec>> format_spec;
        if (has_spec || spec.size() > 0)
            format_spec = arena.make<InterpolatedStringFormatSpec>(b.next(), b.list<InterpolatedSegment>(spec));
        Option<DebugText> debug_text;
        if (!debug.empty()) debug_text = DebugText::make(arena, "", arena.copy_str(debug), "=");
        return arena.make<InterpolatedElement>(b.next(), e, debug_text, conversion, format_spec);
    }
    FString fpart(std::initializer_list<InterpolatedSegment> elements) {
        return FString(b.next(), b.list<InterpolatedSegment>(elements), FStringFlags());
    }
    Expr fstr(std::initializer_list<FStringValuePart> parts) {
        return arena.make<ExprFString>(b.next(), FStringValue::concatenated(b.list<FStringValuePart>(parts)));
    }
    Expr fstr(FString part) { return arena.make<ExprFString>(b.next(), FStringValue::single(arena, part)); }
    FStringValuePart fp(FString part) { return arena.make<FString>(part); }
    FStringValuePart sp(std::string_view value) { return arena.make<StringLiteral>(part(value)); }
    Expr tstr(std::initializer_list<InterpolatedSegment> elements) {
        return arena.make<ExprTString>(
            b.next(), TStringValue::single(arena, TString(b.next(), b.list<InterpolatedSegment>(elements), TStringFlags())));
    }
    Expr call(Expr func, std::initializer_list<Expr> args, std::initializer_list<Keyword> keywords) {
        return b.call(func, args, keywords);
    }
};

bool same_shape(Expr a, Expr b) {
    ExprShape sa = ExprShape::of(a), sb = ExprShape::of(b);
    bool equal = sa == sb;
    if (equal) {
        EXPECT_EQ(sa.hash(), sb.hash());
    }
    return equal;
}

TEST(ExprShape, DropsHowAnExpressionWasWritten) {
    Exprs x;
    StringLiteralFlags dq = StringLiteralFlags().with_quote_style(Quote::Double);
    StringLiteralFlags u = StringLiteralFlags().with_prefix(PlainStringPrefix::unicode());
    StringLiteralFlags raw = StringLiteralFlags().with_prefix(PlainStringPrefix::raw(false));
    struct Case {
        const char* what;
        Expr a, b;
        bool equal;
    };
    const Case cases[] = {
        {"(a, b) and a, b", x.tuple({x.name("a"), x.name("b")}, true), x.tuple({x.name("a"), x.name("b")}, false), true},
        {"contexts", x.name("v", Ctx::Store), x.name("v"), true},
        {"quotes", x.str({x.part("a")}), x.str({x.part("a", dq)}), true},
        {"u prefix", x.str({x.part("a")}), x.str({x.part("a", u)}), true},
        {"raw and escaped", x.str({x.part("\\d", raw)}), x.str("\\d"), true},
        {"concatenation", x.str({x.part("a"), x.part("b")}), x.str("ab"), true},
        {"bytes concatenation", x.bytes({"a", "b"}), x.bytes({"ab"}), true},
        {"strings differ", x.str("a"), x.str("b"), false},
        {"str and bytes", x.str("a"), x.bytes({"a"}), false},
        {"1.0 and 1.00", x.f(1.0), x.f(1.00), true},
        {"1 and 1.0", x.i(1), x.f(1.0), false},
        {"0.0 and -0.0", x.f(0.0), x.f(-0.0), false},
        {"NaN bits", x.f(std::numeric_limits<double>::quiet_NaN()), x.f(std::numeric_limits<double>::quiet_NaN()), true},
        {"complex parts", x.j(2, 1), x.j(2, 1), true},
        {"long integers by text", x.big("0x1_0000_0000_0000_0000"), x.big("18446744073709551616"), false},
        {"operators", x.add(x.name("a"), x.i(1)), x.sub(x.name("a"), x.i(1)), false},
        {"unary", x.neg(x.i(1)), x.unary(UnaryOperator::Invert, x.i(1)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(same_shape(c.a, c.b), c.equal) << c.what;
}

TEST(ExprShape, CallsKeepKeywordOrderButNotPositions) {
    Exprs x;
    auto kw = [&](std::string_view n, Expr v) { return x.b.keyword(n, v); };
    // The same arguments; the keyword written before or after the positional argument.
    Expr early = x.call(x.name("f"), {x.name("a")}, {kw("k", x.i(1))});
    Expr late = x.call(x.name("f"), {x.name("a")}, {kw("k", x.i(1))});
    EXPECT_TRUE(same_shape(early, late));
    Expr ab = x.call(x.name("f"), {}, {kw("a", x.i(1)), kw("b", x.i(2))});
    Expr ba = x.call(x.name("f"), {}, {kw("b", x.i(2)), kw("a", x.i(1))});
    EXPECT_FALSE(same_shape(ab, ba));
    // A ** entry is not a keyword with an empty name.
    Expr unpack = x.call(x.name("f"), {}, {x.b.double_star(x.name("m"))});
    Expr empty_name = x.call(x.name("f"), {}, {kw("", x.name("m"))});
    EXPECT_FALSE(same_shape(unpack, empty_name));
    // A positional argument is not a keyword.
    EXPECT_FALSE(same_shape(x.call(x.name("f"), {x.i(1)}, {}), x.call(x.name("f"), {}, {x.b.double_star(x.i(1))})));
}

TEST(ExprShape, InterpolatedStrings) {
    Exprs x;
    // 'a' f'b{x}c' 'd' and f'ab{x}cd'
    Expr split = x.fstr({x.sp("a"), x.fp(x.fpart({x.lit("b"), x.field(x.name("x")), x.lit("c")})), x.sp("d")});
    Expr whole = x.fstr(x.fpart({x.lit("ab"), x.field(x.name("x")), x.lit("cd")}));
    EXPECT_TRUE(same_shape(split, whole));
    EXPECT_FALSE(same_shape(x.fstr(x.fpart({x.field(x.name("x"))})),
                            x.fstr(x.fpart({x.field(x.name("x"), Conversion::Repr)}))));
    // f'{x:>4}' and f'{x:{4}}': a literal against a field in the spec.
    EXPECT_FALSE(same_shape(x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {x.lit(">4")})})),
                            x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {x.field(x.i(4))})}))));
    // An empty spec is not an absent one.
    EXPECT_FALSE(same_shape(x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {}, true)})),
                            x.fstr(x.fpart({x.field(x.name("x"))}))));
    // Debug texts: CR LF and CR read as LF.
    EXPECT_TRUE(same_shape(x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {}, false, "x\r\n+\r1")})),
                           x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {}, false, "x\n+\n1")}))));
    EXPECT_FALSE(same_shape(x.fstr(x.fpart({x.field(x.name("x"), Conversion::None, {}, false, "x")})),
                            x.fstr(x.fpart({x.field(x.name("x"))}))));
}

TEST(ExprShape, TStringsAlternateLiteralsAndFields) {
    Exprs x;
    // t'{a}{b}': three empty literal texts around two fields.
    ExprShape two = ExprShape::of(x.tstr({x.field(x.name("a")), x.field(x.name("b"))}));
    std::vector<std::string> kinds;
    for (const ShapeNode* child : two.root()->child_span())
        kinds.push_back(child->kind == static_cast<uint8_t>(ShapeKind::Literal) ? "L(" + std::string(child->text) + ")" : "I");
    EXPECT_EQ(kinds, (std::vector<std::string>{"L()", "I", "L()", "I", "L()"}));
    // t'x{a}': the literal x, the field, an empty text.
    ExprShape one = ExprShape::of(x.tstr({x.lit("x"), x.field(x.name("a"))}));
    ASSERT_EQ(one.root()->child_count, 3u);
    EXPECT_EQ(one.root()->children[0]->text, "x");
    EXPECT_EQ(one.root()->children[2]->text, "");
    EXPECT_FALSE(same_shape(x.tstr({x.lit("x"), x.field(x.name("a"))}), x.tstr({x.field(x.name("a")), x.lit("x")})));
}

std::optional<ExprKey> literal_key(Expr e) { return ExprKey::from_literal(e); }

TEST(ExprKey, NumbersAreKeyedByValue) {
    Exprs x;
    const double inf = std::numeric_limits<double>::infinity();
    // Groups of expressions with one key each; keys of different groups differ.
    std::vector<std::pair<const char*, std::vector<Expr>>> groups = {
        {"one", {x.i(1), x.f(1.0), x.boolean(true), x.unary(UnaryOperator::UAdd, x.i(1)), x.add(x.i(1), x.j(0)),
                 x.add(x.f(1.0), x.j(0)), x.neg(x.neg(x.i(1))), x.j(0, 1)}},
        {"zero", {x.i(0), x.f(0.0), x.f(-0.0), x.boolean(false), x.j(0), x.neg(x.i(0))}},
        {"'1'", {x.str("1")}},
        {"0.5", {x.f(0.5)}},
        {"1/2", {x.b.binop(x.i(1), BinaryOperator::Div, x.i(2))}},
        {"1+2j", {x.add(x.i(1), x.j(2)), x.add(x.f(1.0), x.j(2.0)), x.j(2, 1)}},
        {"1-2j", {x.sub(x.i(1), x.j(2)), x.j(-2, 1)}},
        {"2j+1", {x.add(x.j(2), x.i(1))}},
        {"(1, 2.0)", {x.tuple({x.i(1), x.f(2.0)}), x.tuple({x.f(1.0), x.i(2)}, false)}},
        {"2**64 int", {x.big("18446744073709551616")}},
        {"2**64 float", {x.f(18446744073709551616.0)}},
        {"inf", {x.f(inf), x.f(2 * inf)}},
        {"-inf", {x.neg(x.f(inf))}},
        {"not 1", {x.unary(UnaryOperator::Not, x.i(1))}},
        {"~1", {x.unary(UnaryOperator::Invert, x.i(1))}},
        // Python's complex arithmetic rounds the real part to a float.
        {"2**53+1j", {x.add(x.i(9007199254740993), x.j(1)), x.j(1, 9007199254740992.0)}},
        {"-(2**64-1)", {x.neg(x.i(UINT64_MAX))}},
    };
    std::vector<ExprKey> firsts;
    for (auto& [what, exprs] : groups) {
        ExprKey first = ExprKey::from_expr(exprs[0]);
        for (size_t k = 1; k < exprs.size(); ++k) {
            ExprKey other = ExprKey::from_expr(exprs[k]);
            EXPECT_TRUE(first == other) << what << " #" << k;
            EXPECT_EQ(first.hash(), other.hash()) << what << " #" << k;
        }
        for (size_t g = 0; g < firsts.size(); ++g) EXPECT_FALSE(firsts[g] == first) << what << " vs group " << g;
        firsts.push_back(std::move(first));
    }
}

TEST(ExprKey, KindsOfKeys) {
    Exprs x;
    using K = ExprKey::Kind;
    struct Case {
        const char* what;
        Expr e;
        std::optional<K> literal;
        K any;
    };
    const Case cases[] = {
        {"1", x.i(1), K::Number, K::Number},
        {"'s'", x.str("s"), K::Comparable, K::Comparable},
        {"None", x.arena.make<ExprNoneLiteral>(x.b.next()), K::Comparable, K::Comparable},
        {"(1, 's')", x.tuple({x.i(1), x.str("s")}), K::Tuple, K::Tuple},
        {"(1, v)", x.tuple({x.i(1), x.name("v")}), std::nullopt, K::Comparable},
        {"v", x.name("v"), std::nullopt, K::Comparable},
        {"2**64", x.big("18446744073709551616"), K::Comparable, K::Comparable},
        {"not 1", x.unary(UnaryOperator::Not, x.i(1)), std::nullopt, K::Comparable},
        {"(v := 1)", x.named(x.name("v", Ctx::Store), x.i(1)), std::nullopt, K::Named},
    };
    for (const Case& c : cases) {
        auto literal = literal_key(c.e);
        EXPECT_EQ(literal.has_value(), c.literal.has_value()) << c.what;
        if (literal && c.literal) {
            EXPECT_EQ(literal->kind(), *c.literal) << c.what;
        }
        EXPECT_EQ(ExprKey::from_expr(c.e).kind(), c.any) << c.what;
    }
    EXPECT_FALSE(NumberKey::from_expr(x.unary(UnaryOperator::Invert, x.i(1))).has_value());
    // Named keys: the target's shape and the value's key.
    EXPECT_TRUE(ExprKey::from_expr(x.named(x.name("v", Ctx::Store), x.i(1))) ==
                ExprKey::from_expr(x.named(x.name("v", Ctx::Store), x.f(1.0))));
    EXPECT_FALSE(ExprKey::from_expr(x.named(x.name("v", Ctx::Store), x.i(1))) ==
                 ExprKey::from_expr(x.named(x.name("w", Ctx::Store), x.i(1))));
    EXPECT_FALSE(ExprKey::from_expr(x.named(x.name("v", Ctx::Store), x.i(1))) == ExprKey::from_expr(x.i(1)));
}

// Deep expressions: shapes and keys are built, compared and hashed on a stack far smaller
// than they need (the 200,000-term chains of real files are checked with the parser).
TEST(ExprShape, ChainsDeeperThanTheStack) {
    Exprs x;
    constexpr int kDepth = 20'000;
    auto chain = [&](std::string_view leaf) {
        Expr e = x.name(leaf);
        for (int k = 0; k < kDepth; ++k) e = x.add(e, x.name("a"));
        return e;
    };
    auto minus = [&](int depth) {
        Expr e = x.i(1);
        for (int k = 0; k < depth; ++k) e = x.neg(e);
        return e;
    };
    Expr a = chain("leaf"), b = chain("leaf"), c = chain("other");
    bool equal_ab = false, equal_ac = true, hashes_equal = false, keys_equal = false;
    std::function<void()> body = [&] {
        ExprShape sa = ExprShape::of(a), sb = ExprShape::of(b), sc = ExprShape::of(c);
        equal_ab = sa == sb;
        equal_ac = sa == sc;  // they differ only at the bottom
        hashes_equal = sa.hash() == sb.hash();
        keys_equal = ExprKey::from_expr(minus(kDepth)) == ExprKey::from_expr(x.i(1));
    };
    auto result = orvik::platform::run_on_thread(
        "deep-shape", 256 * 1024,
        [](void* f) -> uint32_t {
            (*static_cast<std::function<void()>*>(f))();
            return 0;
        },
        &body);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(equal_ab);
    EXPECT_FALSE(equal_ac);
    EXPECT_TRUE(hashes_equal);
    EXPECT_TRUE(keys_equal);  // an even number of minus signs
}

}  // namespace
}  // namespace yarl::ast

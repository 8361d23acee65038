#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;
using R = TreeBuilder;

TEST(DebugText, NodesPrintTheirFieldsInDeclarationOrder) {
    Arena arena;
    TreeBuilder b(arena);
    auto* x = b.name_at("x", R::at(0, 1));
    EXPECT_EQ(debug_string(*x), "ExprName { node_index: NodeIndex(None), range: 0..1, id: Name(\"x\"), ctx: Load }");
    // An expression prints as its variant around the node.
    EXPECT_EQ(debug_string(Expr(x)),
              "Name(ExprName { node_index: NodeIndex(None), range: 0..1, id: Name(\"x\"), ctx: Load })");
    // Identifiers put their text first; clauses and arguments their range first.
    EXPECT_EQ(debug_string(Identifier(R::at(4, 5), Name("k"))),
              "Identifier { id: Name(\"k\"), range: 4..5, node_index: NodeIndex(None) }");
    auto* handler = arena.make<ExceptHandlerExceptHandler>(R::at(0, 9), Option<Expr>(), Option<Identifier>(),
                                                           Span<Stmt>());
    EXPECT_EQ(debug_string(ExceptHandler(handler)),
              "ExceptHandler(ExceptHandlerExceptHandler { range: 0..9, node_index: NodeIndex(None), "
              "type_: None, name: None, body: [] })");
    auto* type_var = arena.make<TypeParamTypeVar>(R::at(1, 2), Identifier(R::at(1, 2), Name("T")),
                                                  Option<Expr>(), Option<Expr>(b.name_at("int", R::at(5, 8))));
    EXPECT_EQ(debug_string(TypeParam(type_var)),
              "TypeVar(TypeParamTypeVar { node_index: NodeIndex(None), range: 1..2, name: Identifier { id: "
              "Name(\"T\"), range: 1..2, node_index: NodeIndex(None) }, bound: None, default: Some(Name(ExprName "
              "{ node_index: NodeIndex(None), range: 5..8, id: Name(\"int\"), ctx: Load })) })");
    DictItem item(Option<Expr>(), b.name_at("m", R::at(3, 4)));
    EXPECT_EQ(debug_string(item),
              "DictItem { key: None, value: Name(ExprName { node_index: NodeIndex(None), range: 3..4, id: "
              "Name(\"m\"), ctx: Load }) }");
}

TEST(DebugText, CallShowsTheRangeBuiltFromItsArguments) {
    Arena arena;
    TreeBuilder b(arena);
    auto* call = arena.make<ExprCall>(R::at(0, 1), b.name_at("f", R::at(0, 1)),
                                      Arguments(R::at(1, 3), Span<Expr>(), Span<Keyword>()));
    EXPECT_EQ(debug_string(*call),
              "ExprCall { node_index: NodeIndex(None), range: 0..3, func: Name(ExprName { node_index: "
              "NodeIndex(None), range: 0..1, id: Name(\"f\"), ctx: Load }), arguments: Arguments { range: 1..3, "
              "node_index: NodeIndex(None), args: [], keywords: [] } }");
}

TEST(DebugText, PrettyFormIndentsEveryFieldAndItem) {
    Arena arena;
    StringLiteral part(R::at(0, 3), Text("a"), StringLiteralFlags());
    auto* literal = arena.make<ExprStringLiteral>(R::at(0, 3), StringLiteralValue::single(arena, part));
    auto* stmt = arena.make<StmtExpr>(R::at(0, 3), literal);
    auto* module = arena.make<RootModule>(R::at(0, 3), arena.copy_span<Stmt>({stmt}));
    EXPECT_EQ(debug_string(Root(module), {.pretty = true}),
              R"(Module(
    RootModule {
        node_index: NodeIndex(None),
        range: 0..3,
        body: [
            Expr(
                StmtExpr {
                    node_index: NodeIndex(None),
                    range: 0..3,
                    value: StringLiteral(
                        ExprStringLiteral {
                            node_index: NodeIndex(None),
                            range: 0..3,
                            value: StringLiteralValue {
                                inner: Single(
                                    StringLiteral {
                                        range: 0..3,
                                        node_index: NodeIndex(None),
                                        value: "a",
                                        flags: StringLiteralFlags {
                                            quote_style: Single,
                                            prefix: Empty,
                                            triple_quoted: false,
                                            unclosed: false,
                                        },
                                    },
                                ),
                            },
                        },
                    ),
                },
            ),
        ],
    },
))");
    auto* empty = arena.make<RootModule>(R::at(0, 0), Span<Stmt>());
    EXPECT_EQ(debug_string(*empty, {.pretty = true}),
              "RootModule {\n    node_index: NodeIndex(None),\n    range: 0..0,\n    body: [],\n}");
}

TEST(DebugText, LiteralValuesAndFlags) {
    Arena arena;
    auto concatenated = StringLiteralValue::concatenated(
        arena, arena.copy_span({StringLiteral(R::at(0, 3), Text("a"), StringLiteralFlags()),
                                StringLiteral(R::at(4, 7), Text("b"),
                                              StringLiteralFlags().with_quote_style(Quote::Double))}));
    EXPECT_EQ(debug_string(concatenated),
              "StringLiteralValue { inner: Concatenated(ConcatenatedStringLiteral { strings: [StringLiteral { "
              "range: 0..3, node_index: NodeIndex(None), value: \"a\", flags: StringLiteralFlags { quote_style: "
              "Single, prefix: Empty, triple_quoted: false, unclosed: false } }, StringLiteral { range: 4..7, "
              "node_index: NodeIndex(None), value: \"b\", flags: StringLiteralFlags { quote_style: Double, "
              "prefix: Empty, triple_quoted: false, unclosed: false } }], value: \"ab\" }) }");

    struct Case {
        std::string text;
        const char* expected;
    };
    for (const Case& c : {
             Case{debug_string(BytesLiteralFlags::from_bits(0x0B)),
                  "BytesLiteralFlags { quote_style: Double, prefix: Raw { uppercase_r: true }, triple_quoted: "
                  "true, unclosed: false }"},
             Case{debug_string(StringLiteralFlags().with_invalid(true)),
                  "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: "
                  "false, invalid: true }"},
             Case{debug_string(StringLiteralFlags::from_bits(0x04)),
                  "StringLiteralFlags { quote_style: Single, prefix: Unicode, triple_quoted: false, unclosed: "
                  "false }"},
             Case{debug_string(StringLiteralFlags::from_bits(0x08)),
                  "StringLiteralFlags { quote_style: Single, prefix: Raw { uppercase: false }, triple_quoted: "
                  "false, unclosed: false }"},
             Case{debug_string(FStringFlags::from_bits(0x10)),
                  "FStringFlags { quote_style: Single, prefix: Regular, triple_quoted: false, unclosed: true }"},
             Case{debug_string(NumberValue::from_int(IntValue::small(42))), "Int(42)"},
             Case{debug_string(NumberValue::from_int(IntValue::big(Text("0x1_0000_0000_0000_0000")))),
                  "Int(0x1_0000_0000_0000_0000)"},
             Case{debug_string(NumberValue::from_float(1.5)), "Float(1.5)"},
             Case{debug_string(NumberValue::complex(0.0, 2.0)), "Complex { real: 0.0, imag: 2.0 }"},
             Case{debug_string(DebugText::make(arena, "", "x", " = ")),
                  "DebugText { leading: \"\", expression: \"x\", trailing: \" = \" }"},
             Case{debug_string(Conversion::Repr), "Repr"},
             Case{debug_string(Conversion::None), "None"},
             Case{debug_string(Bytes("ab")), "[97, 98]"},
             Case{debug_string(Text("q\"\\\n\r\t\x01\x7f\xc3\xa9")), "\"q\\\"\\\\\\n\\r\\t\\u{1}\\u{7f}\xc3\xa9\""},
             Case{debug_string(Name("")), "Name(\"\")"},
         })
        EXPECT_EQ(c.text, c.expected);
}

TEST(DebugText, FloatsUseTheShortestTextThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    for (Case c : {Case{1.0, "1.0"}, Case{0.1, "0.1"}, Case{-2.5, "-2.5"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
                   Case{123456.789, "123456.789"}, Case{1e-4, "0.0001"}, Case{1.5e-5, "1.5e-5"},
                   Case{1e15, "1000000000000000.0"}, Case{1e16, "1e16"}, Case{2.5e-7, "2.5e-7"},
                   Case{1.7976931348623157e308, "1.7976931348623157e308"}, Case{5e-324, "5e-324"},
                   Case{std::numeric_limits<double>::infinity(), "inf"},
                   Case{-std::numeric_limits<double>::infinity(), "-inf"}, Case{std::nan(""), "NaN"}}) {
        std::string out;
        DebugWriter w(out);
        w.float64(c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(DebugText, HexStyleChangesIntegersButNotRanges) {
    Arena arena;
    auto* import = arena.make<StmtImportFrom>(R::at(10, 20), Option<Identifier>(), Span<Alias>(), 255, false);
    EXPECT_EQ(debug_string(*import, {.hex = true}),
              "StmtImportFrom { node_index: NodeIndex(None), range: 10..20, module: None, names: [], level: ff, "
              "is_lazy: false }");
}

}  // namespace
}  // namespace yarl::ast

// Equality, deep copies and child visits over hand-built trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::build_every_kind;
using testing::TreeBuilder;
using R = TreeBuilder;

// Every node reachable from `root`, in pre-order through the direct children.
std::vector<AnyNodeRef> all_nodes(AnyNodeRef root) {
    std::vector<AnyNodeRef> out;
    std::vector<AnyNodeRef> stack{root};
    while (!stack.empty()) {
        AnyNodeRef node = stack.back();
        stack.pop_back();
        out.push_back(node);
        std::vector<AnyNodeRef> children;
        for_each_child(node, [&](AnyNodeRef child) { children.push_back(child); });
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

TEST(TreeOps, SampleTreeHoldsEveryKind) {
    Arena arena;
    TreeBuilder b(arena);
    Root module = build_every_kind(b);
    auto* expression_root = arena.make<RootExpression>(b.next(), b.name("e"));
    std::set<NodeKind> seen;
    for (AnyNodeRef n : all_nodes(module)) seen.insert(n.kind());
    for (AnyNodeRef n : all_nodes(expression_root)) seen.insert(n.kind());
    std::string missing;
    for (uint32_t k = 0; k < kNodeKindCount; ++k)
        if (!seen.count(NodeKind(k))) missing += std::string(kind_name(NodeKind(k))) + " ";
    EXPECT_EQ(missing, "");
}

TEST(TreeOps, EqualityComparesEveryField) {
    // Two trees built the same way are equal; a change of any one field makes them unequal.
    Arena arena;
    TreeBuilder first(arena), second(arena);
    Root a = build_every_kind(first);
    Root b = build_every_kind(second);
    EXPECT_TRUE(equal(a, b));
    EXPECT_TRUE(equal(AnyNodeRef(a), AnyNodeRef(b)));

    std::vector<AnyNodeRef> nodes_b = all_nodes(b);
    // Numbering one node of one tree makes the trees differ, and only there.
    nodes_b[40].node_index().set(NodeIndex::from_ordinal(7));
    EXPECT_FALSE(equal(a, b));
    nodes_b[40].node_index().set(NodeIndex::NONE);
    EXPECT_TRUE(equal(a, b));

    // A different range of one name.
    auto name = std::find_if(nodes_b.begin(), nodes_b.end(), [](AnyNodeRef n) { return n.is<ExprName>(); });
    const_cast<Node*>(name->node())->set_range(R::at(900, 901));
    EXPECT_FALSE(equal(a, b));
}

TEST(TreeOps, EqualityCases) {
    Arena arena;
    TreeBuilder b(arena);
    auto compare = [&](ComparisonOperator op) {
        return Expr(arena.make<ExprCompare>(R::at(0, 5), arena.copy_span({op}),
                                            arena.copy_span<Expr>({b.name_at("a", R::at(0, 1)),
                                                                   b.name_at("b", R::at(4, 5))})));
    };
    auto number = [&](NumberValue v) { return Expr(arena.make<ExprNumberLiteral>(R::at(0, 3), v)); };
    auto name_at = [&](uint32_t start) { return Expr(b.name_at("x", R::at(start, start + 1))); };
    auto* stmt = arena.make<StmtExpr>(R::at(0, 1), name_at(0));
    struct Case {
        const char* what;
        AnyNodeRef left, right;
        bool equal;
    };
    const double nan = std::nan("");
    for (const Case& c : {
             Case{"same text, same place", name_at(0), name_at(0), true},
             Case{"same text, other place", name_at(0), name_at(2), false},
             Case{"a < b against a > b", compare(ComparisonOperator::Lt), compare(ComparisonOperator::Gt), false},
             Case{"statement against its expression", stmt, stmt->value, false},
             Case{"NaN against itself", number(NumberValue::from_float(nan)), number(NumberValue::from_float(nan)),
                  false},
             Case{"0.0 against -0.0", number(NumberValue::from_float(0.0)), number(NumberValue::from_float(-0.0)),
                  true},
             Case{"int word against long form", number(NumberValue::from_int(IntValue::small(1))),
                  number(NumberValue::from_int(IntValue::big(Text("1")))), false},
             Case{"int against float", number(NumberValue::from_int(IntValue::small(1))),
                  number(NumberValue::from_float(1.0)), false},
             Case{"complex parts", number(NumberValue::complex(1.0, 2.0)), number(NumberValue::complex(1.0, 2.0)),
                  true},
         })
        EXPECT_EQ(equal(c.left, c.right), c.equal) << c.what;

    // Lists compare lengths and then elements; options compare presence.
    auto tuple = [&](std::initializer_list<Expr> elts) {
        return Expr(arena.make<ExprTuple>(R::at(0, 9), arena.copy_span(elts), ExpressionContext::Load, false));
    };
    EXPECT_FALSE(equal(tuple({name_at(1)}), tuple({name_at(1), name_at(3)})));
    EXPECT_TRUE(equal(tuple({name_at(1), name_at(3)}), tuple({name_at(1), name_at(3)})));
    auto ret = [&](Option<Expr> v) { return Stmt(arena.make<StmtReturn>(R::at(0, 9), v)); };
    EXPECT_FALSE(equal(ret(Option<Expr>()), ret(Option<Expr>(name_at(7)))));
    EXPECT_TRUE(equal(ret(Option<Expr>()), ret(Option<Expr>())));

    // A single string part is not equal to a concatenation, even of the same text.
    StringLiteral ab(R::at(0, 4), Text("ab"), StringLiteralFlags());
    StringLiteral a_part(R::at(0, 4), Text("a"), StringLiteralFlags());
    StringLiteral b_part(R::at(0, 4), Text("b"), StringLiteralFlags());
    EXPECT_FALSE(equal(StringLiteralValue::single(arena, ab),
                       StringLiteralValue::concatenated(arena, arena.copy_span({a_part, b_part}))));
}

TEST(TreeOps, CloneIsDeepAndOutlivesTheOriginal) {
    Arena target;
    Root copy;
    std::string before;
    std::vector<AnyNodeRef> copied;
    {
        Arena source;
        TreeBuilder b(source);
        Root original = build_every_kind(b);
        // Number the original so that the copy keeps the indices.
        uint32_t ordinal = 0;
        for (AnyNodeRef n : all_nodes(original)) n.node_index().set(NodeIndex::from_ordinal(ordinal++));
        Cloner cloner(target);
        copy = clone(cloner, original);
        EXPECT_TRUE(equal(original, copy));
        EXPECT_NE(original.node(), copy.node());
        // No node of the copy lies in the source arena: addresses differ pairwise.
        std::vector<AnyNodeRef> originals = all_nodes(original);
        copied = all_nodes(copy);
        ASSERT_EQ(originals.size(), copied.size());
        for (size_t i = 0; i < originals.size(); ++i) EXPECT_NE(originals[i].node(), copied[i].node());
        before = debug_string(original);
    }
    // The source arena is gone; the copy (texts included) must not point into it.
    EXPECT_EQ(debug_string(copy), before);
    EXPECT_EQ(copied[1].node_index().load(), NodeIndex::from_ordinal(1));
}

TEST(TreeOps, ChildrenInDeclarationOrder) {
    Arena arena;
    TreeBuilder b(arena);
    auto kinds = [](AnyNodeRef node) {
        std::string out;
        for_each_child(node, [&](AnyNodeRef child) {
            if (!out.empty()) out += " ";
            out += kind_name(child.kind());
            if (auto* n = child.dyn<ExprName>()) out += ":" + std::string(n->id.as_str());
            if (auto* i = child.dyn<Identifier>()) out += ":" + std::string(i->id.as_str());
        });
        return out;
    };
    // Declaration order, not source order: a conditional gives its test first.
    auto* cond = arena.make<ExprIf>(b.next(), b.name("test"), b.name("body"), b.name("orelse"));
    EXPECT_EQ(kinds(cond), "ExprName:test ExprName:body ExprName:orelse");

    auto* dict = arena.make<ExprDict>(
        b.next(), b.list({DictItem(Option<Expr>(b.name("k")), b.name("v")), DictItem(Option<Expr>(), b.name("m"))}));
    EXPECT_EQ(kinds(dict), "ExprName:k ExprName:v ExprName:m");

    auto* params = arena.make<Parameters>(b.next(), b.list({b.param("a")}), b.list({b.param("b")}),
                                          Option<Box<Parameter>>(b.variadic("args")), b.list({b.param("c")}),
                                          Option<Box<Parameter>>(b.variadic("kw")));
    EXPECT_EQ(kinds(params), "ParameterWithDefault ParameterWithDefault Parameter ParameterWithDefault Parameter");

    auto* def = arena.make<StmtFunctionDef>(b.next(), false, b.list({Decorator(b.next(), b.name("d"))}), b.ident("f"),
                                            Option<Box<TypeParams>>(), Box<Parameters>(params),
                                            Option<Expr>(b.name("ret")), b.list<Stmt>({b.pass()}));
    EXPECT_EQ(kinds(def), "Decorator Identifier:f Parameters ExprName:ret StmtPass");

    auto* call = b.call(b.name("f"), {b.name("x")}, {b.keyword("k", b.name("y"))});
    EXPECT_EQ(kinds(call), "ExprName:f Arguments");
    EXPECT_EQ(kinds(&call->arguments), "ExprName:x Keyword");

    auto* attribute = b.attr(b.name("o"), "a");
    EXPECT_EQ(kinds(attribute), "ExprName:o Identifier:a");

    auto* strings = arena.make<ExprStringLiteral>(
        b.next(), StringLiteralValue::concatenated(arena, b.list({b.string_part("a"), b.string_part("b")})));
    EXPECT_EQ(kinds(strings), "StringLiteral StringLiteral");
    EXPECT_EQ(kinds(b.name("leaf")), "");
}

}  // namespace
}  // namespace yarl::ast

// A parsed file whose one statement is a 200,000-term chain `a + a + ... + a` (the parser
// builds it in a loop, 200,000 levels deep): every walk over the tree survives it.
#include <gtest/gtest.h>

#include <string>

#include "yarl_python_ast/comparable_expr.h"
#include "yarl_python_ast/expr_key.h"
#include "yarl_python_ast/find_node.h"
#include "yarl_python_ast/node_numbering.h"
#include "yarl_python_codegen/generator.h"
#include "yarl_python_parser/parse.h"

namespace yarl::codegen {
namespace {

constexpr size_t kTerms = 200'000;

std::string chain_source(char last) {
    std::string text = "a";
    for (size_t i = 1; i < kTerms; ++i) text += i + 1 == kTerms ? std::string(" + ") + last : std::string(" + a");
    return text + "\n";
}

ast::Expr statement_value(const ast::RootModule& module) {
    return module.body[0].as<ast::StmtExpr>()->value;
}

TEST(DeepParsedChain, NumberedComparedAndPrinted) {
    const std::string source = chain_source('a');
    const std::string other_source = chain_source('b');
    auto first = parser::parse_module(source);
    auto second = parser::parse_module(source);
    auto other = parser::parse_module(other_source);
    ASSERT_TRUE(first.has_value() && second.has_value() && other.has_value());
    const ast::RootModule& a = first->syntax();
    const ast::RootModule& b = second->syntax();

    // The statement, the 199,999 operations and the 200,000 names.
    ast::NodeTable table = ast::number_module(a);
    EXPECT_EQ(table.size(), 2 * kTerms);
    ast::number_module(b);
    EXPECT_TRUE(ast::equal(a, b));
    ast::number_module(other->syntax());
    EXPECT_FALSE(ast::equal(a, other->syntax()));

    ast::Expr value = statement_value(a);
    ast::ExprShape shape = ast::ExprShape::of(value);
    EXPECT_TRUE(shape == ast::ExprShape::of(statement_value(b)));
    EXPECT_EQ(shape.hash(), ast::ExprShape::of(statement_value(b)).hash());
    EXPECT_FALSE(shape == ast::ExprShape::of(statement_value(other->syntax())));
    EXPECT_TRUE(ast::ExprKey::from_expr(value) == ast::ExprKey::from_expr(statement_value(b)));

    // The first name lies at the bottom: its path holds every level.
    ast::CoveringPath path = ast::find_covering_node(ast::AnyNodeRef(value), TextRange(TextSize(0), TextSize(1)));
    EXPECT_EQ(path.nodes().size(), kTerms);

    EXPECT_EQ(generate_expression(value) + "\n", source);
}

}  // namespace
}  // namespace yarl::codegen

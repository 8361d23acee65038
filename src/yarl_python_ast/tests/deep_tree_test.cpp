// Trees deeper than any fixed stack: the parser builds operator chains in a loop, so every
// walk over a tree must survive them.
#include <gtest/gtest.h>

#include <functional>

#include "orvik_platform/thread.h"
#include "tree_builder.h"

namespace yarl::ast {
namespace {

// Far deeper than the small stack of the thread the walks run on.
constexpr int kDepth = 20'000;
constexpr size_t kSmallStack = 256 * 1024;

void on_small_stack(std::function<void()> body) {
    auto result = orvik::platform::run_on_thread(
        "deep-walk", kSmallStack,
        [](void* f) -> uint32_t {
            (*static_cast<std::function<void()>*>(f))();
            return 0;
        },
        &body);
    ASSERT_TRUE(result.has_value());
}

// a + a + ... + leaf, nested to the left as the parser builds it.
Expr chain(Arena& arena, int depth, std::string_view leaf, ExpressionContext leaf_ctx = ExpressionContext::Load) {
    Expr e = arena.make<ExprName>(TextRange(), Name(leaf), leaf_ctx);
    for (int i = 0; i < depth; ++i)
        e = arena.make<ExprBinOp>(TextRange(), e, BinaryOperator::Add,
                                  Expr(arena.make<ExprName>(TextRange(), Name("a"), ExpressionContext::Load)));
    return e;
}

TEST(DeepTrees, EqualityCopiesAndQueriesSurviveAnyDepth) {
    on_small_stack([] {
    Arena arena;
    Expr a = chain(arena, kDepth, "leaf");
    Expr b = chain(arena, kDepth, "leaf");
    Expr other = chain(arena, kDepth, "other");
    EXPECT_TRUE(equal(a, b));
    EXPECT_FALSE(equal(a, other));  // they differ only at the bottom

    Arena target;
    Cloner cloner(target);
    Expr copy = clone(cloner, a);
    EXPECT_TRUE(equal(a, copy));

    EXPECT_TRUE(any_subexpression(a, [](Expr e) {
        auto* n = e.dyn<ExprName>();
        return n && n->id == "leaf";
    }));
    Expr stored = chain(arena, kDepth, "bottom", ExpressionContext::Store);
    std::vector<std::string> names;
    collect_stored_names(stored, [&](Name n) { names.emplace_back(n.as_str()); });
    EXPECT_EQ(names, std::vector<std::string>{"bottom"});
    });
}

TEST(DeepTrees, DebugTextOfADeepChain) {
    Arena arena;
    constexpr int depth = kDepth;
    std::string text;
    on_small_stack([&] { text = debug_string(chain(arena, depth, "leaf")); });
    std::string_view level = "BinOp(ExprBinOp { node_index: NodeIndex(None), range: 0..0, left: ";
    EXPECT_TRUE(text.starts_with(level));
    size_t levels = 0;
    for (size_t at = text.find(level); at != std::string::npos; at = text.find(level, at + level.size())) ++levels;
    EXPECT_EQ(levels, static_cast<size_t>(depth));
    EXPECT_NE(text.find("id: Name(\"leaf\")"), std::string::npos);
}

}  // namespace
}  // namespace yarl::ast

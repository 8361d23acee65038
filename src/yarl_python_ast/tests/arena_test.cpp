#include <gtest/gtest.h>

#include <vector>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;

TEST(Arena, DeepTreesAreDroppedWithoutRecursion) {
    // A million-deep chain of each shape; a recursive teardown would overflow the stack.
    for (int shape = 0; shape < 2; ++shape) {
        Arena arena;
        Expr e = arena.make<ExprName>(TextRange(), Name("a"), ExpressionContext::Load);
        for (int i = 0; i < 1'000'000; ++i) {
            if (shape == 0)
                e = arena.make<ExprBinOp>(TextRange(), e, BinaryOperator::Add,
                                          Expr(arena.make<ExprName>(TextRange(), Name("a"), ExpressionContext::Load)));
            else
                e = arena.make<ExprUnaryOp>(TextRange(), UnaryOperator::Not, e);
        }
        EXPECT_GT(arena.reserved_bytes(), size_t{1'000'000} * sizeof(ExprUnaryOp));
    }
}

TEST(Arena, AlignsLargeBlocksAndMoves) {
    Arena arena;
    std::vector<void*> blocks;
    for (size_t size : {1, 3, 16, 100000, 5, 1 << 20, 7}) {
        for (size_t align : {1, 2, 4, 8, 16}) {
            auto* p = static_cast<unsigned char*>(arena.allocate(size, align));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            std::fill(p, p + size, 0xAB);  // the whole block is usable (checked by the sanitizer)
            blocks.push_back(p);
        }
    }
    std::string_view copied = arena.copy_str("text");
    Arena moved = std::move(arena);
    EXPECT_EQ(copied, "text");
    EXPECT_EQ(arena.reserved_bytes(), 0u);
    EXPECT_GT(moved.reserved_bytes(), size_t{1} << 20);
}

TEST(Arena, TeardownsRunInReverseOrder) {
    std::vector<int> order;
    struct Entry {
        std::vector<int>* order;
        int id;
    };
    {
        Arena arena;
        for (int id = 0; id < 3; ++id) {
            auto* entry = arena.make<Entry>(Entry{&order, id});
            arena.on_teardown([](void* p) {
                auto* e = static_cast<Entry*>(p);
                e->order->push_back(e->id);
            }, entry);
        }
        EXPECT_TRUE(order.empty());
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

}  // namespace
}  // namespace yarl::ast

// What the syntax tree costs the parser and its readers: building nodes in an arena, and the
// generated equality, copy, child visits and debug text over a balanced tree.
#include <benchmark/benchmark.h>

#include "yarl_python_ast/tree.h"

namespace {

using namespace yarl::ast;
using yarl::TextRange;
using yarl::TextSize;

// A balanced tree of binary operations over names: 2^depth - 1 operations, 2^depth names.
Expr balanced(Arena& arena, int depth, uint32_t& pos) {
    TextRange r(TextSize(pos), TextSize(pos + 1));
    ++pos;
    if (depth == 0) return arena.make<ExprName>(r, Name("name"), ExpressionContext::Load);
    Expr left = balanced(arena, depth - 1, pos);
    Expr right = balanced(arena, depth - 1, pos);
    return arena.make<ExprBinOp>(r, left, BinaryOperator::Add, right);
}

constexpr int kDepth = 16;  // 131,071 nodes

void BM_BuildAndDrop(benchmark::State& state) {
    for (auto _ : state) {
        Arena arena;
        uint32_t pos = 0;
        benchmark::DoNotOptimize(balanced(arena, kDepth, pos).node());
    }
    state.SetItemsProcessed(state.iterations() * ((2 << kDepth) - 1));
}
BENCHMARK(BM_BuildAndDrop);

void BM_Equal(benchmark::State& state) {
    Arena arena;
    uint32_t p1 = 0, p2 = 0;
    Expr a = balanced(arena, kDepth, p1), b = balanced(arena, kDepth, p2);
    for (auto _ : state) benchmark::DoNotOptimize(equal(a, b));
    state.SetItemsProcessed(state.iterations() * ((2 << kDepth) - 1));
}
BENCHMARK(BM_Equal);

void BM_Clone(benchmark::State& state) {
    Arena arena;
    uint32_t pos = 0;
    Expr a = balanced(arena, kDepth, pos);
    for (auto _ : state) {
        Arena target;
        Cloner cloner(target);
        benchmark::DoNotOptimize(clone(cloner, a).node());
    }
    state.SetItemsProcessed(state.iterations() * ((2 << kDepth) - 1));
}
BENCHMARK(BM_Clone);

void count_nodes(AnyNodeRef node, size_t& count) {
    ++count;
    for_each_child(node, [&](AnyNodeRef child) { count_nodes(child, count); });
}

void BM_ForEachChild(benchmark::State& state) {
    Arena arena;
    uint32_t pos = 0;
    Expr a = balanced(arena, kDepth, pos);
    for (auto _ : state) {
        size_t count = 0;
        count_nodes(a, count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * ((2 << kDepth) - 1));
}
BENCHMARK(BM_ForEachChild);

void BM_DebugText(benchmark::State& state) {
    Arena arena;
    uint32_t pos = 0;
    Expr a = balanced(arena, 12, pos);
    for (auto _ : state) benchmark::DoNotOptimize(debug_string(a).size());
    state.SetItemsProcessed(state.iterations() * ((2 << 12) - 1));
}
BENCHMARK(BM_DebugText);

}  // namespace

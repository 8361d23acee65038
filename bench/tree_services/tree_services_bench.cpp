// The services over parsed trees, on the installed CPython 3.11 standard library parsed once
// (outside the timing): numbering every module, the covering-node search at every statement
// start, printing every outermost expression back as source; and float_text on a million
// doubles of every kind.
#include <benchmark/benchmark.h>

#include "../stdlib_corpus.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "yarl_python_ast/find_node.h"
#include "yarl_python_ast/node_numbering.h"
#include "yarl_python_codegen/generator.h"
#include "yarl_python_literal/float.h"
#include "yarl_python_parser/parse.h"

namespace {

using namespace yarl;

struct Corpus {
    std::vector<std::string> sources;
    std::vector<parser::Parsed<ast::RootModule>> modules;
    std::vector<ast::Expr> expressions;  // the outermost expressions of every statement
    size_t nodes = 0;
};

// The expressions a statement holds directly (its own, not those of nested statements).
struct OutermostExpressions {
    std::vector<ast::Expr>& out;
    ast::TraversalSignal enter(ast::AnyNodeRef node) {
        if (!ast::is_expr_kind(node.kind())) return ast::TraversalSignal::Traverse;
        out.push_back(ast::Expr::from_node(const_cast<ast::Node*>(node.node())));
        return ast::TraversalSignal::Skip;
    }
    void leave(ast::AnyNodeRef) {}
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        c.sources = bench::read_stdlib_corpus("TREE_SERVICES_BENCH_ROOT");
        for (const std::string& source : c.sources) {
            auto parsed = parser::parse_module(source);
            if (!parsed) continue;
            c.nodes += ast::number_module(parsed->syntax()).size();
            OutermostExpressions collect{c.expressions};
            ast::walk_body(collect, parsed->syntax().body);
            c.modules.push_back(std::move(*parsed));
        }
        return c;
    }();
    return c;
}

void BM_NumberCorpus(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const auto& module : c.modules) benchmark::DoNotOptimize(ast::number_module(module.syntax()).size());
    }
    state.counters["modules"] = static_cast<double>(c.modules.size());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(c.nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NumberCorpus)->Unit(benchmark::kMillisecond);

void BM_CoveringNodeAtStatementStarts(benchmark::State& state) {
    const Corpus& c = corpus();
    size_t searches = 0;
    for (const auto& module : c.modules)
        for (ast::Stmt s : module.syntax().body) searches += s.range().len().raw > 0 ? 1 : 0;
    for (auto _ : state) {
        for (const auto& module : c.modules) {
            ast::AnyNodeRef root(&module.syntax());
            for (ast::Stmt s : module.syntax().body) {
                TextSize at = s.range().start();
                benchmark::DoNotOptimize(ast::find_covering_node(root, TextRange(at, at)).nodes().size());
            }
        }
    }
    state.counters["searches/s"] = benchmark::Counter(static_cast<double>(searches), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoveringNodeAtStatementStarts)->Unit(benchmark::kMillisecond);

void BM_GenerateExpressions(benchmark::State& state) {
    const Corpus& c = corpus();
    size_t bytes = 0;
    for (ast::Expr e : c.expressions) bytes += codegen::generate_expression(e).size();
    for (auto _ : state) {
        for (ast::Expr e : c.expressions) benchmark::DoNotOptimize(codegen::generate_expression(e));
    }
    state.counters["expressions"] = static_cast<double>(c.expressions.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GenerateExpressions)->Unit(benchmark::kMillisecond);

// SplitMix64 bit patterns (NaNs, infinities and subnormals included) and short decimals.
std::vector<double> float_sample() {
    std::vector<double> out;
    uint64_t z = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 1'000'000; ++i) {
        uint64_t r = (z += 0x9E3779B97F4A7C15ull);
        r = (r ^ (r >> 30)) * 0xBF58476D1CE4E5B9ull;
        r = (r ^ (r >> 27)) * 0x94D049BB133111EBull;
        r ^= r >> 31;
        out.push_back(i % 2 ? std::bit_cast<double>(r) : static_cast<double>(r % 1'000'001) / 1000.0);
    }
    return out;
}

void BM_FloatText(benchmark::State& state) {
    static const std::vector<double> values = float_sample();
    for (auto _ : state) {
        for (double v : values) benchmark::DoNotOptimize(literal::float_text(v));
    }
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(values.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FloatText)->Unit(benchmark::kMillisecond);

}  // namespace

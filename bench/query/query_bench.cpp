// The framework's verification path: a binary tree of one million memoised queries over a
// thousand inputs, confirmed after a write of an input that nothing reads.
//
// BM_VerifyAfterUnrelatedWrite: every memo has low durability, so the fetch of the root walks
// every dependency of every memo once (one million deep verifications, no body runs).
// BM_VerifyDurableAfterUnrelatedWrite: the inputs are of high durability and the write is
// low: the root is confirmed by the durability shortcut alone.
// BM_FetchVerified: a fetch of a memo already confirmed in this revision.
#include <benchmark/benchmark.h>

#include <vector>

#include "yarl_query/yarl_query.h"

namespace {

using namespace yarl::query;

constexpr uint32_t kQueries = 1'000'000;
constexpr uint32_t kInputs = 1000;

struct LeafData {
    int64_t value = 0;
};
YARL_INPUT(Leaf, LeafData, "Leaf", value);

std::vector<Leaf>* leaves = nullptr;

struct Node {
    using Key = uint32_t;
    using Value = int64_t;
    static constexpr std::string_view kDebugName = "bench::node";
    static Value execute(Database& db, uint32_t i) {
        uint32_t left = 2 * i + 1, right = 2 * i + 2;
        if (left >= kQueries) return (*leaves)[i % kInputs].value(db);
        int64_t sum = fetch<Node>(db, left);
        if (right < kQueries) sum += fetch<Node>(db, right);
        return sum % 1000003;
    }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

struct Graph {
    Database db;
    std::vector<Leaf> inputs;
    Leaf unrelated;
    explicit Graph(Durability durability) {
        for (uint32_t i = 0; i < kInputs; ++i) inputs.push_back(Leaf::create(db, LeafData{int64_t(i)}, durability));
        unrelated = Leaf::create(db, LeafData{0});
        leaves = &inputs;
        fetch<Node>(db, 0);
    }
};

void verify_after_write(benchmark::State& state, Durability durability) {
    Graph g(durability);
    int64_t v = 0;
    for (auto _ : state) {
        g.unrelated.set_value(g.db, ++v);
        benchmark::DoNotOptimize(fetch<Node>(g.db, 0));
    }
    if (g.db.counters().executions != kQueries) state.SkipWithError("a query body ran again");
    state.counters["queries"] = kQueries;
    state.counters["ns_per_query"] =
        benchmark::Counter(double(kQueries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VerifyAfterUnrelatedWrite(benchmark::State& state) { verify_after_write(state, Durability::Low); }
BENCHMARK(BM_VerifyAfterUnrelatedWrite)->Unit(benchmark::kMillisecond);

void BM_VerifyDurableAfterUnrelatedWrite(benchmark::State& state) { verify_after_write(state, Durability::High); }
BENCHMARK(BM_VerifyDurableAfterUnrelatedWrite)->Unit(benchmark::kMicrosecond);

void BM_FetchVerified(benchmark::State& state) {
    Graph g(Durability::Low);
    for (auto _ : state) benchmark::DoNotOptimize(fetch<Node>(g.db, 0));
}
BENCHMARK(BM_FetchVerified);

}  // namespace

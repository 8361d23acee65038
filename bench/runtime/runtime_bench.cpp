// Per-value costs of the runtime support: the identity key that every repr, copy and snapshot
// guard computes, the float hash, the type query on a heap object, and a debug form.
#include <benchmark/benchmark.h>

#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/runtime/identity.h"
#include "orvik/value/debug_form.h"
#include "orvik/value/value_view.h"

namespace orvik {
namespace {

std::vector<Value> mixed_values() {
    std::vector<Value> out;
    for (int i = 0; i < 1000; ++i) {
        out.push_back(Value::integer(i * 7919));
        out.push_back(Value::floating(i * 0.37));
        out.push_back(Value::inline_string("name_" + std::to_string(i % 100)));
        out.push_back(Value::ref_unresolved(HeapId(static_cast<uint32_t>(i))));
    }
    return out;
}

// 1M identity keys over ints, floats, inline strings and references.
void BM_IdentityKeys(benchmark::State& state) {
    const std::vector<Value> values = mixed_values();
    for (auto _ : state) {
        uint64_t acc = 0;
        for (int round = 0; round < 250; ++round)
            for (const Value& v : values) acc ^= IdentityPayload::from_value(v).low;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 250 * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_IdentityKeys)->Unit(benchmark::kMillisecond);

// 1M float hashes, integral and fractional.
void BM_FloatHash(benchmark::State& state) {
    std::vector<double> xs;
    for (int i = 0; i < 1000; ++i) xs.push_back(i % 2 ? i * 1.0 : i * 0.001);
    for (auto _ : state) {
        uint64_t acc = 0;
        for (int round = 0; round < 1000; ++round)
            for (double x : xs) acc ^= float_hash(x);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_FloatHash)->Unit(benchmark::kMillisecond);

// 1M type queries on heap lists (a view with its reader guard, the type, the view dropped).
void BM_HeapTypeQuery(benchmark::State& state) {
    Heap heap;
    Interns interns;
    std::vector<Value> lists;
    for (int i = 0; i < 1000; ++i) lists.push_back(heap.allocate_value(List{}));
    for (auto _ : state) {
        int acc = 0;
        for (int round = 0; round < 1000; ++round)
            for (const Value& v : lists) acc += static_cast<int>(value_py_type(v, heap, interns).builtin);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    for (Value v : lists) heap.release(v);
}
BENCHMARK(BM_HeapTypeQuery)->Unit(benchmark::kMillisecond);

// 100k debug forms of inline strings (the longest value form).
void BM_DebugForm(benchmark::State& state) {
    const Value v = Value::inline_string("fifteen bytes!!");
    for (auto _ : state) {
        size_t n = 0;
        for (int i = 0; i < 100'000; ++i) n += debug_string(v).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DebugForm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik

BENCHMARK_MAIN();

// The value core's baseline: allocation, counted copies and release of small objects, and one
// collection over a large live or dead graph.
#include <benchmark/benchmark.h>

#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"

namespace orvik {
namespace {

// Allocate a small object, take a counted copy, release both: the cost of a short-lived
// temporary. 10 million iterations per run.
void BM_AllocateCopyRelease(benchmark::State& state) {
    Heap heap;
    for (auto _ : state) {
        for (int i = 0; i < 10'000'000; ++i) {
            Value v = heap.allocate_value(Cell{Value::integer(i)});
            Value copy = clone_value(v, heap);
            heap.release(v);
            heap.release(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_AllocateCopyRelease)->Unit(benchmark::kMillisecond);

// The same with two-item tuples holding a reference each (the free path visits a child).
void BM_AllocateTupleRelease(benchmark::State& state) {
    Heap heap;
    Value shared = heap.allocate_value(Cell{Value::none()});
    for (auto _ : state) {
        for (int i = 0; i < 10'000'000; ++i) {
            Value items[] = {clone_value(shared, heap), Value::integer(i)};
            Value t = heap.allocate_value(Tuple(items));
            heap.release(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_AllocateTupleRelease)->Unit(benchmark::kMillisecond);

// Building and dropping a list of 1 million lists of one integer.
void BM_BuildAndFreeMillion(benchmark::State& state) {
    Heap heap;
    for (auto _ : state) {
        List outer;
        outer.items.reserve(1'000'000);
        for (int i = 0; i < 1'000'000; ++i) outer.items.push_back(heap.allocate_value(List{{Value::integer(i)}, false}));
        outer.contains_refs = true;
        heap.release(heap.allocate_value(std::move(outer)));
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_BuildAndFreeMillion)->Unit(benchmark::kMillisecond);

// One collection whose purple root reaches 1 million live entries: all survive.
void BM_CollectMillionLive(benchmark::State& state) {
    Heap heap;
    List outer;
    for (int i = 0; i < 1'000'000; ++i) outer.items.push_back(heap.allocate_value(List{{Value::integer(i)}, false}));
    outer.contains_refs = true;
    Value root = heap.allocate_value(std::move(outer));
    for (auto _ : state) {
        heap.inc_ref(root.heap_id());
        heap.release(root);  // purple again
        benchmark::DoNotOptimize(heap.collect_garbage());
    }
    state.SetItemsProcessed(state.iterations() * 1'000'001);
    heap.release(root);
}
BENCHMARK(BM_CollectMillionLive)->Unit(benchmark::kMillisecond);

// One collection that finds 1 million entries to be garbage (a ring of cells) and frees them.
void BM_CollectMillionDead(benchmark::State& state) {
    Heap heap;
    for (auto _ : state) {
        state.PauseTiming();
        Value first = heap.allocate_value(Cell{Value::none()});
        Value prev = clone_value(first, heap);
        for (int i = 1; i < 1'000'000; ++i) prev = heap.allocate_value(Cell{prev});  // takes prev's count
        first.entry()->data<Cell>().value = prev;  // close the ring
        heap.release(first);                       // purple; only the ring holds it now
        state.ResumeTiming();
        benchmark::DoNotOptimize(heap.collect_garbage());
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_CollectMillionDead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik

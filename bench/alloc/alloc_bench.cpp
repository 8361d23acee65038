// The counting allocator's cost on a loop of small allocations (16 to 256 bytes, 64 alive at a
// time, freed in a scattered order), against plain malloc and free.
//
// Built twice: orvik_alloc_bench links the counting allocator's operator new and delete (as the
// worker does); orvik_alloc_bench_runtime links none, so its operator new is the C++ runtime's.
//   BM_SmallAllocations_new      operator new and delete
//   BM_SmallAllocations_malloc   malloc and free
//   BM_SmallAllocations_sized    the counting allocator's sized alloc and dealloc (no header;
//                                what the C libraries are routed through)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "orvik_alloc/alloc.h"

namespace {

template <class Alloc, class Free>
void small_allocations(benchmark::State& state, Alloc alloc, Free free) {
    constexpr size_t LIVE = 64;
    void* slots[LIVE] = {};
    size_t sizes[LIVE] = {};
    uint64_t step = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < 1024; ++k, ++step) {
            const size_t i = (step * 37) % LIVE;
            if (slots[i]) free(slots[i], sizes[i]);
            sizes[i] = 16 + (step * 2654435761u) % 241;
            slots[i] = alloc(sizes[i]);
            benchmark::DoNotOptimize(slots[i]);
        }
    }
    for (size_t i = 0; i < LIVE; ++i)
        if (slots[i]) free(slots[i], sizes[i]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1024));
}

void BM_SmallAllocations_new(benchmark::State& state) {
    small_allocations(
        state, [](size_t n) { return ::operator new(n); },
        [](void* p, size_t n) { ::operator delete(p, n); });
}
void BM_SmallAllocations_malloc(benchmark::State& state) {
    small_allocations(
        state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}
void BM_SmallAllocations_sized(benchmark::State& state) {
    small_allocations(
        state, [](size_t n) { return orvik::alloc::alloc(n, 8); },
        [](void* p, size_t n) { orvik::alloc::dealloc(p, n, 8); });
}
BENCHMARK(BM_SmallAllocations_new);
BENCHMARK(BM_SmallAllocations_malloc);
BENCHMARK(BM_SmallAllocations_sized);

}  // namespace

// What the stack guard costs: a recursion with and without it, no growth needed; and a deep
// recursion that moves across segments.
#include <benchmark/benchmark.h>

#include "orvik_platform/stack_guard.h"
#include "orvik_platform/thread.h"

namespace {

[[gnu::noinline]] uint64_t plain(uint32_t n) {
    if (n == 0) return 0;
    uint64_t below = plain(n - 1);
    benchmark::DoNotOptimize(below);  // keeps the recursion a recursion
    return below + 1;
}

[[gnu::noinline]] uint64_t guarded(uint32_t n) {
    if (n == 0) return 0;
    uint64_t below = orvik::platform::grow_stack_if_needed([&] { return guarded(n - 1); });
    benchmark::DoNotOptimize(below);
    return below + 1;
}

void BM_RecursionPlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain(1000));
}
BENCHMARK(BM_RecursionPlain);

void BM_RecursionGuarded(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(guarded(1000));
}
BENCHMARK(BM_RecursionGuarded);

uint32_t deep(void*) { return guarded(1'000'000) == 1'000'000 ? 1 : 0; }

// A million levels on a 16 MiB thread (growth on segments included).
void BM_MillionDeepOn16MiBThread(benchmark::State& state) {
    for (auto _ : state) {
        auto r = orvik::platform::run_on_thread("deep", 16u << 20, deep, nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MillionDeepOn16MiBThread)->Unit(benchmark::kMillisecond);

}  // namespace

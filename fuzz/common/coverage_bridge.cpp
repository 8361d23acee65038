// Feeds g++'s basic-block callbacks (-fsanitize-coverage=trace-pc) into libFuzzer's inline 8-bit
// counters: each block's return address is hashed into one counter of a fixed table. Compiled
// without instrumentation of its own.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);

namespace {

constexpr size_t COUNTERS = size_t{1} << 18;
alignas(64) uint8_t g_counters[COUNTERS];

struct Register {
    Register() { __sanitizer_cov_8bit_counters_init(g_counters, g_counters + COUNTERS); }
} g_register;

}  // namespace

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uint64_t h = (pc ^ (pc >> 17)) * 0x9E3779B97F4A7C15ull;
    ++g_counters[h >> (64 - 18)];
}

// g++ also reports floating-point comparisons, which libFuzzer does not trace.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}

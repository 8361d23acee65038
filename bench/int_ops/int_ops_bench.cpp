// Costs of the integer kernels and of complex arithmetic per operation.
#include <benchmark/benchmark.h>

#include "orvik/heap/heap_data.h"
#include "orvik/numbers/complex_ops.h"
#include "orvik/numbers/int_ops.h"

namespace orvik {
namespace {

// Runs `op` on 1000 operand pairs per iteration, releasing each result.
template <class Op>
void run(benchmark::State& state, Op op) {
    Heap heap;
    Interns interns;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            IntOpResult r = op(i, heap, interns);
            if (r && r->has_value()) heap.release(**r);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// 3 ** 0..39: square-and-multiply in 64 bits, no allocation.
void BM_SmallPow(benchmark::State& state) {
    run(state, [](int i, Heap& h, const Interns& in) { return int_pow_kernel(3, Value::integer(i % 40), false, h, in); });
}
BENCHMARK(BM_SmallPow);

// 3 ** 41..80: the 128-bit path, a heap big integer per result.
void BM_WidePow(benchmark::State& state) {
    run(state, [](int i, Heap& h, const Interns& in) { return int_pow_kernel(3, Value::integer(41 + i % 40), false, h, in); });
}
BENCHMARK(BM_WidePow);

// divmod of 64-bit operands: a tuple per result.
void BM_SmallDivmod(benchmark::State& state) {
    run(state, [](int i, Heap& h, const Interns& in) {
        return int_divmod_kernel(-1234567890123 + i, Value::integer(97 + i), false, h, in);
    });
}
BENCHMARK(BM_SmallDivmod);

// x << 0..62 and x >> 0..62 on 64-bit values.
void BM_SmallShifts(benchmark::State& state) {
    run(state, [](int i, Heap& h, const Interns& in) {
        return i & 1 ? int_lshift_kernel(5, Value::integer(i % 60), false, h, in)
                     : int_rshift_kernel(-123456789, Value::integer(i % 63), false, h, in);
    });
}
BENCHMARK(BM_SmallShifts);

// divmod of a 1000-bit dividend by a 64-bit divisor, through GMP.
void BM_BigDivmod(benchmark::State& state) {
    types::BigInt big;
    mpz_ui_pow_ui(big.raw(), 7, 356);  // about 1000 bits
    run(state, [&](int i, Heap& h, const Interns& in) { return bigint_divmod_kernel(big, Value::integer(1000003 + i), false, h, in); });
}
BENCHMARK(BM_BigDivmod);

// complex * complex and complex / complex.
void BM_ComplexMulDiv(benchmark::State& state) {
    Heap heap;
    Interns interns;
    const Complex z{1.5, -2.25};
    const Value w = heap.allocate_value(Complex{0.75, 3.5});
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            ComplexOpResult r = i & 1 ? complex_mul(z, w, heap, interns) : complex_truediv(z, w, heap, interns);
            if (r && r->has_value()) heap.release(**r);
            benchmark::DoNotOptimize(r);
        }
    }
    heap.release(w);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ComplexMulDiv);

}  // namespace
}  // namespace orvik

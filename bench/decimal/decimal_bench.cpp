// The decimal number core on the loops decimal_cpython.py times with CPython's decimal: money
// sums at the default precision (28), prices times quantities quantized to cents, and the
// harmonic series 1/1 + ... + 1/n at 50 digits (a division and an addition per term).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orvik/modules/decimal/decimal_number.h"

namespace {

using orvik::decimal::Coeff;
using orvik::decimal::Context;
using orvik::decimal::Decimal;
using orvik::decimal::OpContext;

std::vector<Decimal> prices() {
    std::vector<Decimal> out;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = std::to_string((i * 7919) % 100000) + "." + std::to_string(10 + (i * 31) % 90);
        out.push_back(orvik::decimal::parse_decimal_str(text).value);
    }
    return out;
}

void BM_MoneySum(benchmark::State& state) {
    const std::vector<Decimal> values = prices();
    for (auto _ : state) {
        OpContext op{orvik::decimal::default_context(), nullptr, 0};
        Decimal total = Decimal::finite(false, Coeff(), 0);
        for (const Decimal& v : values) total = *Decimal::add(total, v, op);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MoneySum);

void BM_MoneyTimesQuantityToCents(benchmark::State& state) {
    const std::vector<Decimal> values = prices();
    const Decimal rate = orvik::decimal::parse_decimal_str("1.0825").value;
    const Decimal cents = orvik::decimal::parse_decimal_str("0.01").value;
    for (auto _ : state) {
        OpContext op{orvik::decimal::default_context(), nullptr, 0};
        Decimal total = Decimal::finite(false, Coeff(), 0);
        int64_t qty = 1;
        for (const Decimal& v : values) {
            const Decimal q = Decimal::finite(false, Coeff(static_cast<uint64_t>(qty)), 0);
            qty = qty % 12 + 1;
            Decimal line = *Decimal::quantize(*Decimal::multiply(*Decimal::multiply(v, q, op), rate, op), cents, std::nullopt, op);
            total = *Decimal::add(total, line, op);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MoneyTimesQuantityToCents);

void BM_HarmonicSeries50Digits(benchmark::State& state) {
    Context ctx = orvik::decimal::default_context();
    ctx.prec = 50;
    const Decimal one = Decimal::finite(false, Coeff(1), 0);
    for (auto _ : state) {
        OpContext op{ctx, nullptr, 0};
        Decimal sum = Decimal::finite(false, Coeff(), 0);
        for (uint64_t k = 1; k <= 10000; ++k)
            sum = *Decimal::add(sum, *Decimal::divide(one, Decimal::finite(false, Coeff(k), 0), op), op);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_HarmonicSeries50Digits);

void BM_Divide50Digits(benchmark::State& state) {
    Context ctx = orvik::decimal::default_context();
    ctx.prec = 50;
    const Decimal a = orvik::decimal::parse_decimal_str("3.1415926535897932384626433832795028841971693993751").value;
    const Decimal b = orvik::decimal::parse_decimal_str("2.7182818284590452353602874713526624977572470936999").value;
    for (auto _ : state) {
        OpContext op{ctx, nullptr, 0};
        benchmark::DoNotOptimize(*Decimal::divide(a, b, op));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Divide50Digits);

}  // namespace

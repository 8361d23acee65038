// The statistics module: the means, the order statistics, the modes and the spreads of data.
// mean and the spreads sum exactly (exact_sum.h) and round once; the order statistics work on
// the sorted items with the interpreter's own operators; the modes count with a dict, so
// hashing and equality are the dict's.
#include <fmt/format.h>
#include <gmp.h>

#include <cmath>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exc_hierarchy.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/statistics/exact_sum.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using StatsFn = StatisticsFunction;
using P = NativeParam;
using types::BigInt;

RunError statistics_error(std::string m) { return RunError::exc(ExcType::StatisticsError, std::move(m)); }

// The bound values (absent where not given), released on scope exit. The fast forms f(data) and
// f(data, x) skip the binder.
using Bound = HeapGuard<std::vector<Value>>;

std::expected<Bound, RunError> bind(VM& vm, const NativeSignature& signature, ArgValues&& args, size_t fast_max) {
    std::vector<Value> values(signature.params.size(), Value::absent());
    const size_t p = args.positional_count();
    if (!args.has_keywords() && p >= 1 && p <= fast_max) {
        auto sources = std::move(args).into_sources();
        for (size_t i = 0; i < p; ++i) values[i] = sources.positional.take();
        return Bound(std::move(values), vm.heap);
    }
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < values.size(); ++i)
        if ((*bound)[i]) values[i] = *(*bound)[i];
    Bound held(std::move(values), vm.heap);
    if (!held.get()[0].is_present()) return std::unexpected(missing_argument_error(signature, 0));
    return held;
}

bool given(const Value& v) { return v.is_present() && !v.is_none(); }

std::expected<Value, RunError> div_int(VM& vm, Value a, int64_t b) {
    return binary_op_reflected(vm, BinaryOp::Div, a, Value::integer(b));
}

// The items of `data` sorted with `<`, held in a list.
std::expected<HeapGuard<Value>, RunError> sorted_data(VM& vm, const Value& data) {
    auto items = collect_iterable(vm, data);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<Value> list(allocate_list(std::move(*items), vm.heap), vm.heap);
    auto sorted = call_list_method(list.get(), vm, StrKey::owned("sort"), ArgValues{});
    if (!sorted) return std::unexpected(std::move(sorted.error()));
    vm.release(*sorted);
    return list;
}

std::span<const Value> list_items(const Value& list) { return list.entry()->data<List>().items; }

// ---- float sums --------------------------------------------------------------------------------

// A datum of a float sum: bools, ints, floats and big ints only.
std::expected<double, RunError> real_arg(VM& vm, const Value& v) {
    switch (v.kind()) {
        case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
        case ValueKind::Int: return static_cast<double>(v.as_int());
        case ValueKind::Float: return v.as_float();
        default: break;
    }
    if (std::optional<BigInt> big = to_bigint(v, vm.heap, vm.interns)) {
        std::optional<double> d = bigint_to_f64(*big);
        if (!d) return std::unexpected(RunError::exc(ExcType::OverflowError, "int too large to convert to float"));
        return *d;
    }
    return std::unexpected(type_error("must be real number, not " + value_type_name(vm, v)));
}

// The correctly rounded sum of doubles (exact partial sums), with the special values kept apart.
struct FloatSum {
    std::vector<double> partials;
    double special = 0.0;
    double infinities = 0.0;

    std::optional<RunError> add(double x) {
        const double original = x;
        size_t i = 0;
        for (double y : partials) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0) partials[i++] = lo;
            x = hi;
        }
        partials.resize(i);
        if (x != 0.0) {
            if (!std::isfinite(x)) {
                if (std::isfinite(original))
                    return RunError::exc(ExcType::OverflowError, "intermediate overflow in fsum");
                if (std::isinf(original)) infinities += original;
                special += original;
                partials.clear();
            } else {
                partials.push_back(x);
            }
        }
        return std::nullopt;
    }

    std::expected<double, RunError> total() const {
        if (special != 0.0) {
            if (std::isnan(infinities)) return std::unexpected(RunError::exc(ExcType::ValueError, "-inf + inf in fsum"));
            return special;
        }
        double hi = 0.0;
        size_t n = partials.size();
        if (n == 0) return hi;
        hi = partials[--n];
        double lo = 0.0;
        while (n > 0) {
            const double x = hi;
            const double y = partials[--n];
            hi = x + y;
            const double yr = hi - x;
            lo = y - yr;
            if (lo != 0.0) break;
        }
        if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
            const double y = lo * 2;
            const double x = hi + y;
            const double yr = x - hi;
            if (y == yr) hi = x;
        }
        return hi;
    }
};

std::expected<double, RunError> float_sum(VM& vm, std::span<const Value> items) {
    FloatSum sum;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 64 == 63)
            if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
        auto d = real_arg(vm, items[i]);
        if (!d) return std::unexpected(std::move(d.error()));
        if (auto e = sum.add(*d)) return std::unexpected(std::move(*e));
    }
    return sum.total();
}

// ---- means -------------------------------------------------------------------------------------

std::expected<Value, RunError> statistics_mean(VM& vm, const Value& data) {
    auto items = collect_iterable(vm, data);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    auto sum = exact_sum(vm, held.get());
    if (!sum) return std::unexpected(std::move(sum.error()));
    if (sum->count == 0) return std::unexpected(statistics_error("mean requires at least one data point"));
    if (const double* special = std::get_if<double>(&sum->total))
        return Value::floating(*special / static_cast<double>(sum->count));
    BigFraction total = std::move(std::get<BigFraction>(sum->total));
    total.div_count(sum->count);
    return convert_exact_result(vm, std::move(total), sum->any_float);
}

std::expected<Value, RunError> statistics_fmean(VM& vm, const Value& data, const Value& weights) {
    auto items = collect_iterable(vm, data);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    const size_t n = held->size();
    if (!given(weights)) {
        auto total = float_sum(vm, held.get());
        if (!total) return std::unexpected(std::move(total.error()));
        if (n == 0) return std::unexpected(statistics_error("fmean requires at least one data point"));
        return Value::floating(*total / static_cast<double>(n));
    }
    auto collected = collect_iterable(vm, weights);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> w(std::move(*collected), vm.heap);
    if (w->size() != n) return std::unexpected(statistics_error("data and weights must be the same length"));
    // The weighted sum: exact for ints, the correctly rounded sum of exact products otherwise.
    bool all_ints = true;
    for (size_t i = 0; i < n && all_ints; ++i)
        for (const Value& v : {held.get()[i], w.get()[i]})
            if (!(v.is(ValueKind::Bool) || v.is_int() || to_bigint(v, vm.heap, vm.interns))) all_ints = false;
    HeapGuard<Value> num(Value::none(), vm.heap);
    if (all_ints) {
        BigInt total;
        for (size_t i = 0; i < n; ++i) {
            BigInt a = *to_bigint(held.get()[i], vm.heap, vm.interns), b = *to_bigint(w.get()[i], vm.heap, vm.interns);
            mpz_addmul(total.raw(), a.raw(), b.raw());
        }
        num.get() = from_bigint(std::move(total), vm.heap);
    } else {
        FloatSum sum;
        for (size_t i = 0; i < n; ++i) {
            if (i % 64 == 63)
                if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
            auto a = real_arg(vm, held.get()[i]);
            if (!a) return std::unexpected(std::move(a.error()));
            auto b = real_arg(vm, w.get()[i]);
            if (!b) return std::unexpected(std::move(b.error()));
            const double p = *a * *b;
            if (std::isfinite(p)) {
                if (auto e = sum.add(p)) return std::unexpected(std::move(*e));
                if (auto e = sum.add(std::fma(*a, *b, -p))) return std::unexpected(std::move(*e));
            } else if (auto e = sum.add(p)) {
                return std::unexpected(std::move(*e));
            }
        }
        auto total = sum.total();
        if (!total) return std::unexpected(std::move(total.error()));
        num.get() = Value::floating(*total);
    }
    auto den = float_sum(vm, w.get());
    if (!den) return std::unexpected(std::move(den.error()));
    if (*den == 0.0) return std::unexpected(statistics_error("sum of weights must be non-zero"));
    return binary_op_reflected(vm, BinaryOp::Div, num.get(), Value::floating(*den));
}

// ---- median and quantiles ----------------------------------------------------------------------

std::expected<Value, RunError> statistics_median(VM& vm, const Value& data, int variant) {
    auto sorted = sorted_data(vm, data);
    if (!sorted) return std::unexpected(std::move(sorted.error()));
    std::span<const Value> items = list_items(sorted->get());
    const size_t c = items.size(), h = c / 2;
    if (c == 0) return std::unexpected(statistics_error("no median for empty data"));
    if (variant == 2 || c % 2 == 1) return clone_value(items[h], vm.heap);
    if (variant == 1) return clone_value(items[h - 1], vm.heap);
    const Value a = clone_value(items[h - 1], vm.heap), b = clone_value(items[h], vm.heap);
    HeapGuard<Value> ha(a, vm.heap), hb(b, vm.heap);
    auto sum = binary_op_reflected(vm, BinaryOp::Add, a, b);
    if (!sum) return sum;
    HeapGuard<Value> s(*sum, vm.heap);
    return div_int(vm, s.get(), 2);
}

std::expected<bool, RunError> below_one(VM& vm, const Value& n) {
    if (n.is(ValueKind::Bool)) return !n.as_bool();
    if (n.is_int() || n.is_float()) {
        const IntOrFloat a{n.is_int() ? std::variant<int64_t, double>(n.as_int()) : std::variant<int64_t, double>(n.as_float())};
        auto order = IntOrFloat::exact_cmp(a, IntOrFloat{int64_t{1}});
        return order && *order == std::partial_ordering::less;
    }
    return compare_ordering(vm, CmpOp::Lt, n, Value::integer(1));
}

std::expected<Value, RunError> quantiles_of_sorted(VM& vm, std::span<const Value> items, const Value& n_value,
                                                   const Value& method) {
    const size_t c = items.size();
    if (c == 0) return std::unexpected(statistics_error("must have at least one data point"));
    if (c == 1) {
        HeapGuard<Value> one(allocate_list({clone_value(items[0], vm.heap)}, vm.heap), vm.heap);
        auto count = binary_op_reflected(vm, BinaryOp::Sub, n_value, Value::integer(1));
        if (!count) return count;
        HeapGuard<Value> held(*count, vm.heap);
        return binary_op_reflected(vm, BinaryOp::Mul, one.get(), held.get());
    }
    bool inclusive = false;
    if (method.is_present()) {
        const std::optional<std::string_view> text = str_operand_text(vm, method);
        if (text && *text == "inclusive") inclusive = true;
        else if (!text || *text != "exclusive") {
            auto repr = py_repr_text(vm, method);
            if (!repr) return std::unexpected(std::move(repr.error()));
            return std::unexpected(RunError::exc(ExcType::ValueError, "Unknown method: " + *repr));
        }
    }
    auto n = py_index_saturating(n_value, vm.heap, vm.interns, instance_index_hook(vm));
    if (!n) return std::unexpected(std::move(n.error()));
    const __int128 count = *n - 1;
    if (count > 0 && static_cast<unsigned __int128>(count) * 16 > static_cast<unsigned __int128>(INT64_MAX))
        return std::unexpected(RunError::exc(ExcType::MemoryError));
    if (auto e = memory_room_error(vm, count > 0 ? static_cast<uint64_t>(count) : 0)) return std::unexpected(std::move(*e));
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, vm.heap);
    out->reserve(count > 0 ? static_cast<size_t>(count) : 0);
    const __int128 big_n = *n;
    const __int128 m = inclusive ? static_cast<__int128>(c) - 1 : static_cast<__int128>(c) + 1;
    auto weight = [&](__int128 w) { return from_wide_int(w, vm.heap); };
    for (__int128 i = 1; i < big_n; ++i) {
        if (i % 64 == 63)
            if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
        const __int128 t = i * m;
        __int128 j = t / big_n;  // t and N are positive
        size_t lower, upper;
        if (!inclusive) {
            j = std::clamp<__int128>(j, 1, static_cast<__int128>(c) - 1);
            lower = static_cast<size_t>(j - 1);
            upper = static_cast<size_t>(j);
        } else {
            lower = static_cast<size_t>(j);
            upper = static_cast<size_t>(j + 1);
        }
        if (lower >= c || upper >= c) platform::panic("cut point index is in range");
        const __int128 delta = t - j * big_n;
        HeapGuard<Value> w_low(weight(big_n - delta), vm.heap), w_high(weight(delta), vm.heap);
        auto a = binary_op_reflected(vm, BinaryOp::Mul, items[lower], w_low.get());
        if (!a) return a;
        HeapGuard<Value> ha(*a, vm.heap);
        auto b = binary_op_reflected(vm, BinaryOp::Mul, items[upper], w_high.get());
        if (!b) return b;
        HeapGuard<Value> hb(*b, vm.heap);
        auto sum = binary_op_reflected(vm, BinaryOp::Add, ha.get(), hb.get());
        if (!sum) return sum;
        HeapGuard<Value> hs(*sum, vm.heap);
        HeapGuard<Value> divisor(weight(big_n), vm.heap);
        auto cut = binary_op_reflected(vm, BinaryOp::Div, hs.get(), divisor.get());
        if (!cut) return cut;
        out->push_back(*cut);
    }
    return allocate_list(out.take(), vm.heap);
}

// ---- mode --------------------------------------------------------------------------------------

std::expected<Value, RunError> statistics_mode(VM& vm, const Value& data, bool multimode) {
    auto iterator = py_iter(vm, data);
    if (!iterator) return std::unexpected(std::move(iterator.error()));
    HeapGuard<Value> it(*iterator, vm.heap);
    HeapGuard<Value> counts(vm.heap.allocate_value(dict_with_capacity(0)), vm.heap);
    Dict& dict = counts->entry()->data<Dict>();
    for (uint64_t i = 0;; ++i) {
        if (i % 64 == 63)
            if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
        auto next = py_iter_next(vm, it.get());
        if (!next) return std::unexpected(std::move(next.error()));
        if (!*next) break;
        HeapGuard<Value> item(**next, vm.heap);
        auto seen = dict_get(dict, item.get(), vm);
        if (!seen) return std::unexpected(std::move(seen.error()));
        const int64_t count = *seen ? seen->value().as_int() + 1 : 1;
        auto stored = dict_set_item(dict, item.take(), Value::integer(count), vm);
        if (!stored) return std::unexpected(std::move(stored.error()));
        // An existing key keeps its first object: the new one was released by the store.
    }
    auto pairs = dict_clone_pairs(dict, vm.heap);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<std::pair<Value, Value>>> held(std::move(*pairs), vm.heap);
    if (held->empty()) {
        if (multimode) return allocate_list({}, vm.heap);
        return std::unexpected(statistics_error("no mode for empty data"));
    }
    int64_t best = 0;
    for (const auto& [k, v] : held.get()) best = std::max(best, v.as_int());
    if (!multimode) {
        for (const auto& [k, v] : held.get())
            if (v.as_int() == best) return clone_value(k, vm.heap);
        platform::panic("max came from pairs");
    }
    size_t selected = 0;
    for (const auto& [k, v] : held.get()) selected += v.as_int() == best;
    if (auto e = memory_room_error(vm, selected)) return std::unexpected(std::move(*e));
    std::vector<Value> out;
    out.reserve(selected);
    for (const auto& [k, v] : held.get())
        if (v.as_int() == best) out.push_back(clone_value(k, vm.heap));
    return allocate_list(std::move(out), vm.heap);
}

// ---- variance and standard deviation -----------------------------------------------------------

std::expected<Value, RunError> statistics_spread(VM& vm, const Value& data, const Value& centre, int variant) {
    static constexpr std::string_view kNames[] = {"variance", "pvariance", "stdev", "pstdev"};
    const bool population = variant & 1;
    const bool deviation = variant >= 2;
    auto items = collect_iterable(vm, data);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    uint64_t n = 0;
    bool any_float = false;
    std::optional<double> special;
    BigFraction ssd;
    if (!given(centre)) {
        DyadicSum sx, sxx;
        for (size_t i = 0; i < held->size(); ++i) {
            if (i % 64 == 63)
                if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
            auto term = exact_fraction_of(vm, held.get()[i]);
            if (!term) return std::unexpected(std::move(term.error()));
            ++n;
            any_float |= term->from_float;
            if (term->non_finite) {
                special = special.value_or(0.0) + *term->non_finite;
                continue;
            }
            sx.add_scaled(term->numerator, term->exponent);
            BigInt square;
            mpz_mul(square.raw(), term->numerator.raw(), term->numerator.raw());
            sxx.add_scaled(square, 2 * term->exponent);
        }
        if (!special && n > 0) {
            // (n * Sxx - Sx * Sx) / n, over the common denominator 2**(2a) * 2**b.
            BigInt left, right;
            mpz_mul_ui(left.raw(), sxx.numerator.raw(), n);
            mpz_mul_2exp(left.raw(), left.raw(), 2 * static_cast<mp_bitcnt_t>(sx.scale));
            mpz_mul(right.raw(), sx.numerator.raw(), sx.numerator.raw());
            mpz_mul_2exp(right.raw(), right.raw(), sxx.scale);
            mpz_sub(ssd.numerator.raw(), left.raw(), right.raw());
            mpz_set_ui(ssd.denominator.raw(), n);
            mpz_mul_2exp(ssd.denominator.raw(), ssd.denominator.raw(),
                         static_cast<mp_bitcnt_t>(sxx.scale) + 2 * static_cast<mp_bitcnt_t>(sx.scale));
        }
    } else {
        DyadicSum sum;
        for (size_t i = 0; i < held->size(); ++i) {
            if (i % 64 == 63)
                if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
            auto d = binary_op_reflected(vm, BinaryOp::Sub, held.get()[i], centre);
            if (!d) return std::unexpected(std::move(d.error()));
            HeapGuard<Value> hd(*d, vm.heap);
            auto q = binary_op_reflected(vm, BinaryOp::Mul, hd.get(), hd.get());
            if (!q) return std::unexpected(std::move(q.error()));
            HeapGuard<Value> hq(*q, vm.heap);
            auto term = exact_fraction_of(vm, hq.get());
            if (!term) return std::unexpected(std::move(term.error()));
            ++n;
            any_float |= term->from_float;
            if (term->non_finite) special = special.value_or(0.0) + *term->non_finite;
            else sum.add_scaled(term->numerator, term->exponent);
        }
        if (!special) ssd = fraction_of(sum);
    }
    const uint64_t minimum = population ? 1 : 2;
    if (n < minimum)
        return std::unexpected(statistics_error(fmt::format("{} requires at least {}", kNames[variant],
                                                            population ? "one data point" : "two data points")));
    const uint64_t divisor = population ? n : n - 1;
    if (special) {
        if (deviation) return std::unexpected(RunError::exc(ExcType::ValueError, "inf or nan encountered in data"));
        return Value::floating(*special / static_cast<double>(divisor));
    }
    ssd.div_count(divisor);
    if (!deviation) return convert_exact_result(vm, std::move(ssd), any_float);
    ssd.reduce();
    if (mpz_sgn(ssd.numerator.raw()) < 0)
        return std::unexpected(RunError::exc(ExcType::ValueError, "isqrt() argument must be nonnegative"));
    auto root = float_sqrt_of_fraction(ssd.numerator, ssd.denominator);
    if (!root) return std::unexpected(std::move(root.error()));
    return Value::floating(*root);
}

}  // namespace

ValueResult dispatch_statistics(VM& vm, uint32_t function, ArgValues&& args) {
    static const NativeSignature kOne[] = {
        NativeSignature::make("mean", ArgErrorStyle::Python, {P::positional("data", true)}),
        NativeSignature::make("median", ArgErrorStyle::Python, {P::positional("data", true)}),
        NativeSignature::make("median_low", ArgErrorStyle::Python, {P::positional("data", true)}),
        NativeSignature::make("median_high", ArgErrorStyle::Python, {P::positional("data", true)}),
        NativeSignature::make("mode", ArgErrorStyle::Python, {P::positional("data", true)}),
        NativeSignature::make("multimode", ArgErrorStyle::Python, {P::positional("data", true)}),
    };
    static const NativeSignature kFmean = NativeSignature::make(
        "fmean", ArgErrorStyle::Python, {P::positional("data", true), P::positional("weights", false)});
    static const NativeSignature kSpread[] = {
        NativeSignature::make("variance", ArgErrorStyle::Python, {P::positional("data", true), P::positional("xbar", false)}),
        NativeSignature::make("pvariance", ArgErrorStyle::Python, {P::positional("data", true), P::positional("mu", false)}),
        NativeSignature::make("stdev", ArgErrorStyle::Python, {P::positional("data", true), P::positional("xbar", false)}),
        NativeSignature::make("pstdev", ArgErrorStyle::Python, {P::positional("data", true), P::positional("mu", false)}),
    };
    static const NativeSignature kQuantiles = NativeSignature::make(
        "quantiles", ArgErrorStyle::Python,
        {P::positional("data", true), P::keyword_only("n"), P::keyword_only("method")});
    const auto f = static_cast<StatsFn>(function);
    auto one = [&](size_t i) { return bind(vm, kOne[i], std::move(args), 1); };
    switch (f) {
        case StatsFn::Mean: {
            auto b = one(0);
            if (!b) return std::unexpected(std::move(b.error()));
            return statistics_mean(vm, b->get()[0]);
        }
        case StatsFn::Fmean: {
            auto b = bind(vm, kFmean, std::move(args), 2);
            if (!b) return std::unexpected(std::move(b.error()));
            return statistics_fmean(vm, b->get()[0], b->get()[1]);
        }
        case StatsFn::Median:
        case StatsFn::MedianLow:
        case StatsFn::MedianHigh: {
            const int variant = f == StatsFn::Median ? 0 : f == StatsFn::MedianLow ? 1 : 2;
            auto b = one(1 + static_cast<size_t>(variant));
            if (!b) return std::unexpected(std::move(b.error()));
            return statistics_median(vm, b->get()[0], variant);
        }
        case StatsFn::Mode:
        case StatsFn::Multimode: {
            auto b = one(f == StatsFn::Mode ? 4 : 5);
            if (!b) return std::unexpected(std::move(b.error()));
            return statistics_mode(vm, b->get()[0], f == StatsFn::Multimode);
        }
        case StatsFn::Variance:
        case StatsFn::Pvariance:
        case StatsFn::Stdev:
        case StatsFn::Pstdev: {
            const int variant = f == StatsFn::Variance ? 0 : f == StatsFn::Pvariance ? 1 : f == StatsFn::Stdev ? 2 : 3;
            auto b = bind(vm, kSpread[variant], std::move(args), 2);
            if (!b) return std::unexpected(std::move(b.error()));
            return statistics_spread(vm, b->get()[0], b->get()[1], variant);
        }
        case StatsFn::Quantiles: {
            auto b = bind(vm, kQuantiles, std::move(args), 1);
            if (!b) return std::unexpected(std::move(b.error()));
            const Value n = b->get()[1].is_present() ? b->get()[1] : Value::integer(4);
            auto low = below_one(vm, n);
            if (!low) return std::unexpected(std::move(low.error()));
            if (*low) return std::unexpected(statistics_error("n must be at least 1"));
            auto sorted = sorted_data(vm, b->get()[0]);
            if (!sorted) return std::unexpected(std::move(sorted.error()));
            return quantiles_of_sorted(vm, list_items(sorted->get()), n, b->get()[2]);
        }
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("statistics has twelve functions");
}

}  // namespace orvik

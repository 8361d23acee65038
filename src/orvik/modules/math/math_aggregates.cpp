// The math functions that combine several numbers: fsum (exact summation), hypot and dist (an
// accurate Euclidean norm), sumprod (an exact integer total, a triple-length float total and a
// general one), prod and fma.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/operators/operators.h"

namespace orvik {

namespace {

using Item = std::expected<std::optional<Value>, RunError>;

// A growable list of floats that lives inline up to N items.
template <size_t N>
class FloatList {
public:
    void push(double x) {
        if (count_ < N) {
            inline_[count_++] = x;
            return;
        }
        if (spilled_.empty()) spilled_.assign(inline_, inline_ + N);
        spilled_.push_back(x);
        ++count_;
    }
    double* data() { return spilled_.empty() ? inline_ : spilled_.data(); }
    size_t size() const { return count_; }
    // Keeps the first n items.
    void truncate(size_t n) {
        count_ = n;
        if (!spilled_.empty()) spilled_.resize(std::max(n, N));
        if (!spilled_.empty() && n <= N) {
            std::copy(spilled_.begin(), spilled_.begin() + static_cast<std::ptrdiff_t>(n), inline_);
            spilled_.clear();
        }
    }

private:
    double inline_[N]{};
    std::vector<double> spilled_;
    size_t count_ = 0;
};

// Both operands' floats when one is a float and the other a bool, an int of any size or a float;
// none otherwise; the conversion's error (an int too large for a float).
std::expected<std::optional<std::pair<double, double>>, RunError> float_pair(VM& vm, Value a, Value b) {
    const auto real_number = [](Value v) {
        return v.is_float() || v.is_int() || v.is(ValueKind::Bool) || v.is(ValueKind::InternLongInt) ||
               (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
    };
    if (!((a.is_float() && real_number(b)) || (b.is_float() && real_number(a)))) return std::nullopt;
    std::expected<double, RunError> x = math_real_arg(vm, a);
    if (!x) return std::unexpected(std::move(x.error()));
    std::expected<double, RunError> y = math_real_arg(vm, b);
    if (!y) return std::unexpected(std::move(y.error()));
    return std::pair<double, double>(*x, *y);
}

// total + x, replacing the total (both owned by the caller; x is borrowed).
std::expected<void, RunError> general_add(VM& vm, HeapGuard<Value>& total, Value x) {
    std::expected<std::optional<std::pair<double, double>>, RunError> pair = float_pair(vm, total.get(), x);
    if (pair && *pair) {
        vm.heap.release(std::exchange(total.get(), Value::floating((*pair)->first + (*pair)->second)));
        return {};
    }
    OperatorResult sum = binary_op_reflected(vm, BinaryOp::Add, total.get(), x);
    if (!sum) return std::unexpected(std::move(sum.error()));
    vm.heap.release(std::exchange(total.get(), *sum));
    return {};
}

// a * b: the float product of a float pair, else the interpreter's multiplication.
OperatorResult general_mul(VM& vm, Value a, Value b) {
    std::expected<std::optional<std::pair<double, double>>, RunError> pair = float_pair(vm, a, b);
    if (pair && *pair) return Value::floating((*pair)->first * (*pair)->second);
    return binary_op_reflected(vm, BinaryOp::Mul, a, b);
}

std::optional<RunError> fsum_type_errors(VM& vm, ArgValues& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return type_error_no_kwargs("math.fsum");
    }
    if (args.positional_count() != 1) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return type_error_arg_count("math.fsum", 1, given);
    }
    return std::nullopt;
}

}  // namespace

TripleSum tl_fma_step(double x, double y, TripleSum total) {
    const auto two_sum = [](double a, double b, double& e) {
        const double s = a + b;
        const double bb = s - a;
        e = (b - bb) + (a - (s - bb));
        return s;
    };
    const double p = x * y;
    const double pe = std::fma(x, y, -p);
    double e1 = 0.0, e2 = 0.0, e3 = 0.0;
    const double s1 = two_sum(total.high, p, e1);
    const double s2 = two_sum(total.middle, pe, e2);
    const double s3 = two_sum(s2, e1, e3);
    return TripleSum{s1, s3, (e2 + total.low) + e3};
}

double triple_sum_value(TripleSum t) {
    const double x = t.high + t.middle;
    const double z = x - t.middle;
    const double y = (t.high - z) + (t.middle - (x - z));
    return (t.low + y) + x;
}

double vector_norm(std::span<double> values) {
    double max = 0.0;
    bool found_nan = false;
    for (double v : values) {
        if (std::isnan(v)) {
            found_nan = true;
        } else if (v > max) {
            max = v;
        }
    }
    if (std::isinf(max)) return max;
    if (found_nan) return std::numeric_limits<double>::quiet_NaN();
    if (values.size() <= 1 || max == 0.0) return max;
    int e = 0;
    std::frexp(max, &e);
    if (e < -1023) {
        for (double& v : values) v *= 0x1p1022;
        return 0x1p-1022 * vector_norm(values);
    }
    const double scale = std::ldexp(1.0, -e);
    double csum = 1.0, frac1 = 0.0, frac2 = 0.0;
    for (double v : values) {
        const double x = v * scale;
        const double hi = x * x;
        const double lo = std::fma(x, x, -hi);
        const double s = csum + hi;
        frac2 += (csum - s) + hi;
        csum = s;
        frac1 += lo;
    }
    double h = std::sqrt((csum - 1.0) + (frac1 + frac2));
    const double phi = -h * h;
    const double plo = std::fma(-h, h, -phi);
    const double s = csum + phi;
    frac2 += (csum - s) + phi;
    frac1 += plo;
    csum = s;
    const double x = (csum - 1.0) + (frac1 + frac2);
    h = h + x / (2.0 * h);
    return h / scale;
}

std::expected<Value, RunError> math_fsum(VM& vm, ArgValues&& args) {
    if (std::optional<RunError> e = fsum_type_errors(vm, args)) return std::unexpected(std::move(*e));
    HeapGuard<Value> iterable(std::get<args::One>(std::exchange(args.form, args::Empty{})).a, vm.heap);
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable.get());
    if (!drain) return std::unexpected(std::move(drain.error()));
    FloatList<32> partials;
    double special_sum = 0.0, inf_sum = 0.0;
    for (;;) {
        Item item = drain->next();
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) break;
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<double, RunError> converted = math_real_arg(vm, held.get());
        if (!converted) return std::unexpected(std::move(converted.error()));
        double x = *converted;
        const double xsave = x;
        double* p = partials.data();
        size_t kept = 0;
        for (size_t j = 0; j < partials.size(); ++j) {
            double y = p[j];
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0) p[kept++] = lo;
            x = hi;
        }
        partials.truncate(kept);
        if (x != 0.0) {
            if (!std::isfinite(x)) {
                if (std::isfinite(xsave))
                    return std::unexpected(RunError::exc(ExcType::OverflowError, "intermediate overflow in fsum"));
                if (std::isinf(xsave)) inf_sum += xsave;
                special_sum += xsave;
                partials.truncate(0);
            } else {
                partials.push(x);
            }
        }
    }
    if (special_sum != 0.0) {
        if (std::isnan(inf_sum)) return std::unexpected(RunError::exc(ExcType::ValueError, "-inf + inf in fsum"));
        return Value::floating(special_sum);
    }
    const double* p = partials.data();
    size_t n = partials.size();
    double hi = 0.0, lo = 0.0;
    if (n > 0) {
        hi = p[--n];
        while (n > 0) {
            const double x = hi;
            const double y = p[--n];
            hi = x + y;
            lo = y - (hi - x);
            if (lo != 0.0) break;
        }
        if (n > 0 && ((lo < 0.0 && p[n - 1] < 0.0) || (lo > 0.0 && p[n - 1] > 0.0))) {
            const double y = lo * 2.0;
            const double x = hi + y;
            if (y == x - hi) hi = x;
        }
    }
    return Value::floating(hi);
}

std::expected<Value, RunError> math_hypot(VM& vm, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("math.hypot", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    HeapGuard<PositionalArgs> held(std::move(*positional), vm.heap);
    FloatList<16> values;
    while (!held->empty()) {
        HeapGuard<Value> item(held->take(), vm.heap);
        std::expected<double, RunError> x = math_real_arg(vm, item.get());
        if (!x) return std::unexpected(std::move(x.error()));
        values.push(std::fabs(*x));
    }
    return Value::floating(vector_norm(std::span<double>(values.data(), values.size())));
}

std::expected<Value, RunError> math_dist(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("dist", ArgErrorStyle::PositionalExpected,
                              {P::positional_only("p", true), P::positional_only("q", true)}, {.error_name = "math.dist"});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> p(*(*bound)[0], vm.heap), q(*(*bound)[1], vm.heap);
    std::expected<std::vector<Value>, RunError> ps = collect_items(vm, p.get());
    if (!ps) return std::unexpected(std::move(ps.error()));
    HeapGuard<std::vector<Value>> p_items(std::move(*ps), vm.heap);
    std::expected<std::vector<Value>, RunError> qs = collect_items(vm, q.get());
    if (!qs) return std::unexpected(std::move(qs.error()));
    HeapGuard<std::vector<Value>> q_items(std::move(*qs), vm.heap);
    if (p_items->size() != q_items->size())
        return std::unexpected(RunError::exc(ExcType::ValueError, "both points must have the same number of dimensions"));
    FloatList<16> values;
    for (size_t i = 0; i < p_items->size(); ++i) {
        std::expected<double, RunError> a = math_real_arg(vm, p_items.get()[i]);
        if (!a) return std::unexpected(std::move(a.error()));
        std::expected<double, RunError> b = math_real_arg(vm, q_items.get()[i]);
        if (!b) return std::unexpected(std::move(b.error()));
        values.push(std::fabs(*a - *b));
    }
    return Value::floating(vector_norm(std::span<double>(values.data(), values.size())));
}

std::expected<Value, RunError> math_fma(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "fma", ArgErrorStyle::PositionalExpected,
        {P::positional_only("x", true), P::positional_only("y", true), P::positional_only("z", true)},
        {.error_name = "math.fma"});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> held[3] = {HeapGuard<Value>(*(*bound)[0], vm.heap), HeapGuard<Value>(*(*bound)[1], vm.heap),
                                HeapGuard<Value>(*(*bound)[2], vm.heap)};
    double v[3];
    for (size_t i = 0; i < 3; ++i) {
        std::expected<double, RunError> x = math_real_arg(vm, held[i].get());
        if (!x) return std::unexpected(std::move(x.error()));
        v[i] = *x;
    }
    const double r = std::fma(v[0], v[1], v[2]);
    if (std::isnan(r) && !std::isnan(v[0]) && !std::isnan(v[1]) && !std::isnan(v[2]))
        return std::unexpected(RunError::exc(ExcType::ValueError, "invalid operation in fma"));
    if (std::isinf(r) && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "overflow in fma"));
    return Value::floating(r);
}

std::expected<Value, RunError> math_prod(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "prod", ArgErrorStyle::NamedDeferred, {P::positional_only("iterable", true), P::keyword_only("start")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> iterable((*bound)[0].value_or(Value::undefined()), vm.heap);
    HeapGuard<Value> acc((*bound)[1].value_or(Value::integer(1)), vm.heap);
    if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable.get());
    if (!drain) return std::unexpected(std::move(drain.error()));
    for (;;) {
        Item item = drain->next();
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) return acc.take();
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<std::optional<std::pair<double, double>>, RunError> pair = float_pair(vm, acc.get(), held.get());
        if (!pair) return std::unexpected(std::move(pair.error()));
        if (*pair) {
            vm.heap.release(std::exchange(acc.get(), Value::floating((*pair)->first * (*pair)->second)));
            continue;
        }
        OperatorResult product = binary_op_reflected(vm, BinaryOp::Mul, acc.get(), held.get());
        if (!product) return std::unexpected(std::move(product.error()));
        vm.heap.release(std::exchange(acc.get(), *product));
    }
}

std::expected<Value, RunError> math_sumprod(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("sumprod", ArgErrorStyle::PositionalExpected,
                              {P::positional_only("p", true), P::positional_only("q", true)}, {.error_name = "math.sumprod"});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> p(*(*bound)[0], vm.heap), q(*(*bound)[1], vm.heap);
    std::expected<Drain, RunError> p_drain = Drain::of(vm, p.get());
    if (!p_drain) return std::unexpected(std::move(p_drain.error()));
    std::expected<Drain, RunError> q_drain = Drain::of(vm, q.get());
    if (!q_drain) return std::unexpected(std::move(q_drain.error()));
    HeapGuard<Value> total(Value::integer(0), vm.heap);
    bool int_path = true, float_path = true, float_used = false;
    int64_t int_total = 0;
    TripleSum float_total;
    for (;;) {
        Item p_next = p_drain->next();
        if (!p_next) return std::unexpected(std::move(p_next.error()));
        HeapGuard<Value> p_item(p_next->value_or(Value::undefined()), vm.heap);
        Item q_next = q_drain->next();
        if (!q_next) return std::unexpected(std::move(q_next.error()));
        HeapGuard<Value> q_item(q_next->value_or(Value::undefined()), vm.heap);
        const bool p_done = !*p_next, q_done = !*q_next;
        if (p_done != q_done) return std::unexpected(RunError::exc(ExcType::ValueError, "Inputs are not the same length"));
        const bool finished = p_done;
        if (int_path) {
            if (!finished && p_item->is_int() && q_item->is_int()) {
                int64_t product = 0, sum = 0;
                if (!__builtin_mul_overflow(p_item->as_int(), q_item->as_int(), &product) &&
                    !__builtin_add_overflow(int_total, product, &sum)) {
                    int_total = sum;
                    continue;
                }
            }
            int_path = false;
            if (auto added = general_add(vm, total, Value::integer(int_total)); !added)
                return std::unexpected(std::move(added.error()));
        }
        if (float_path) {
            if (!finished) {
                std::expected<std::optional<std::pair<double, double>>, RunError> pair =
                    float_pair(vm, p_item.get(), q_item.get());
                if (pair && *pair) {
                    const TripleSum next = tl_fma_step((*pair)->first, (*pair)->second, float_total);
                    if (std::isfinite(next.high)) {
                        float_total = next;
                        float_used = true;
                        continue;
                    }
                }
            }
            float_path = false;
            if (float_used) {
                if (auto added = general_add(vm, total, Value::floating(triple_sum_value(float_total))); !added)
                    return std::unexpected(std::move(added.error()));
            }
        }
        if (finished) return total.take();
        OperatorResult term = general_mul(vm, p_item.get(), q_item.get());
        if (!term) return std::unexpected(std::move(term.error()));
        HeapGuard<Value> held_term(*term, vm.heap);
        if (auto added = general_add(vm, total, held_term.get()); !added) return std::unexpected(std::move(added.error()));
    }
}

}  // namespace orvik

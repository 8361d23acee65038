// complex(real=0, imag=0) and complex.from_number(x): one argument (a complex number is returned
// as it is, a str read by the text grammar, a number widened), or real and imag combined as
// real + imag*1j with the signs of zero kept (imaginary literals compile to this call).
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/complex_constructor.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/numbers/complex_ops.h"
#include "orvik/numbers/number_text.h"
#include "orvik/repr/repr.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

bool is_heap_complex(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Complex; }
bool is_decimal(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Decimal; }

// The parts of a number argument: a Decimal by its float, every other number by `to_complex`;
// none for a value that is not a number.
std::expected<std::optional<ComplexOperand>, RunError> number_parts(VM& vm, Value v) {
    if (is_decimal(v)) {
        std::expected<double, RunError> d = math_real_arg(vm, v);
        if (!d) return std::unexpected(std::move(d.error()));
        return ComplexOperand{false, {*d, 0.0}};
    }
    return to_complex(v, vm.heap, vm.interns);
}

std::expected<Value, RunError> complex_of_text(VM& vm, Value v, std::string_view text) {
    std::expected<ComplexParts, ComplexTextError> z = parse_complex_text(text);
    if (z) return vm.heap.allocate_value(Complex{z->real, z->imag});
    if (z.error() == ComplexTextError::Malformed)
        return std::unexpected(RunError::exc(ExcType::ValueError, "complex() arg is a malformed string"));
    std::expected<Value, RunError> shown = py_repr(vm, v);
    if (!shown) return std::unexpected(std::move(shown.error()));
    HeapGuard<Value> held(*shown, vm.heap);
    return std::unexpected(RunError::exc(
        ExcType::ValueError,
        fmt::format("could not convert string to complex: {}", str_value_text(held.get(), vm.heap, vm.interns).value_or(""))));
}

std::expected<Value, RunError> complex_of_one(VM& vm, Value x) {
    if (is_heap_complex(x)) return clone_value(x, vm.heap);
    if (std::optional<std::string_view> text = str_value_text(x, vm.heap, vm.interns)) return complex_of_text(vm, x, *text);
    std::expected<std::optional<ComplexOperand>, RunError> z = number_parts(vm, x);
    if (!z) return std::unexpected(std::move(z.error()));
    if (!*z)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("complex() argument must be a string or a number, not {}", value_type_name(vm, x))));
    return vm.heap.allocate_value(Complex{(*z)->value.real, (*z)->value.imag});
}

}  // namespace

BuiltinResult builtin_complex(VM& vm, ArgValues&& args) {
    if (args.is_empty()) return vm.heap.allocate_value(Complex{0.0, 0.0});
    if (auto* one = std::get_if<args::One>(&args.form)) {
        HeapGuard<Value> x(one->a, vm.heap);
        args.form = args::Empty{};
        return complex_of_one(vm, x.get());
    }
    if (args.positional_count() > 2) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_takes_at_most("complex", 2, given, false));
    }
    static const NativeSignature kSignature = NativeSignature::make(
        "complex", ArgErrorStyle::Builtin, {NativeParam::positional("real", false), NativeParam::positional("imag", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const std::optional<Value> real = (*bound)[0], imag = (*bound)[1];
    HeapGuard<Value> held_real(real.value_or(Value::undefined()), vm.heap);
    HeapGuard<Value> held_imag(imag.value_or(Value::undefined()), vm.heap);
    const auto operand = [&](Value v, std::string_view parameter) -> std::expected<ComplexOperand, RunError> {
        std::expected<std::optional<ComplexOperand>, RunError> z = number_parts(vm, v);
        if (!z) return std::unexpected(std::move(z.error()));
        if (*z) return **z;
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("complex() argument '{}' must be a real number, not {}", parameter, value_type_name(vm, v))));
    };
    ComplexOperand r{false, {0.0, 0.0}};
    if (real) {
        auto z = operand(*real, "real");
        if (!z) return std::unexpected(std::move(z.error()));
        r = *z;
    }
    if (!imag) return vm.heap.allocate_value(Complex{r.value.real, r.value.imag});
    auto i = operand(*imag, "imag");
    if (!i) return std::unexpected(std::move(i.error()));
    // (a + bj) + (c + dj)j = (a - d) + (b + c)j; a real part only subtracts when imag is complex.
    const double re = i->is_complex ? r.value.real - i->value.imag : r.value.real;
    const double im = r.is_complex ? i->value.real + r.value.imag : i->value.real;
    return vm.heap.allocate_value(Complex{re, im});
}

BuiltinResult complex_from_number(VM& vm, ArgValues&& args) {
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("complex.from_number", 1, given));
    }
    HeapGuard<Value> x(std::get<args::One>(std::exchange(args.form, args::Empty{})).a, vm.heap);
    if (is_heap_complex(x.get())) return x.take();
    std::expected<std::optional<ComplexOperand>, RunError> z = to_complex(x.get(), vm.heap, vm.interns);
    if (!z) return std::unexpected(std::move(z.error()));
    if (!*z)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("must be real number, not {}", value_type_name(vm, x.get()))));
    return vm.heap.allocate_value(Complex{(*z)->value.real, (*z)->value.imag});
}

}  // namespace orvik

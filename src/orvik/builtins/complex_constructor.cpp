// complex() of numbers: complex(real=0, imag=0) as real + imag*1j with the signs of zero kept
// (imaginary literals compile to this call). The text form, complex("1+2j"), is not served yet.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/complex_ops.h"
#include "orvik/types/str_value.h"

namespace orvik {

BuiltinResult builtin_complex(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "complex", ArgErrorStyle::Builtin, {NativeParam::positional("real", false), NativeParam::positional("imag", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<std::vector<Value>> held(std::vector<Value>{}, vm.heap);
    const std::optional<Value> real = (*bound)[0], imag = (*bound)[1];
    for (const std::optional<Value>& v : {real, imag})
        if (v) held->push_back(*v);

    const auto operand = [&](Value v, bool first) -> std::expected<ComplexOperand, RunError> {
        auto z = to_complex(v, vm.heap, vm.interns);
        if (!z) return std::unexpected(std::move(z.error()));
        if (*z) return **z;
        if (first) {
            if (str_value_text(v, vm.heap, vm.interns))
                return std::unexpected(not_available_error("complex() of a string"));
            return std::unexpected(RunError::exc(
                ExcType::TypeError,
                fmt::format("complex() argument must be a string or a number, not {}", value_type_name(vm, v))));
        }
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("complex() argument 'imag' must be a real number, not {}", value_type_name(vm, v))));
    };
    ComplexOperand r{false, {0.0, 0.0}};
    if (real) {
        auto z = operand(*real, true);
        if (!z) return std::unexpected(std::move(z.error()));
        r = *z;
    }
    if (!imag) return vm.heap.allocate_value(Complex{r.value.real, r.value.imag});
    auto i = operand(*imag, false);
    if (!i) return std::unexpected(std::move(i.error()));
    // (a + bj) + (c + dj)j = (a - d) + (b + c)j; a real part only subtracts when imag is complex.
    const double re = i->is_complex ? r.value.real - i->value.imag : r.value.real;
    const double im = r.is_complex ? i->value.real + r.value.imag : i->value.real;
    return vm.heap.allocate_value(Complex{re, im});
}

}  // namespace orvik

// Argument binding shared by the os and os.path functions: the required parameters of a
// signature as values, with the wording of the C-level functions for the built-in style.
#pragma once

#include <fmt/format.h>

#include <array>
#include <expected>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

// The values of a signature's first N parameters, in order; the binder's error (or the
// missing-argument error) with everything released otherwise. The built-in style leaves its
// parameters optional to the binder, so that a missing one gets the C functions' wording here.
// Parameters past `required` may be absent: they come back as Undefined.
template <size_t N>
std::expected<std::array<Value, N>, RunError> bind_os_args(const NativeSignature& signature, ArgValues&& args, VM& vm,
                                                           size_t required = N) {
    std::array<Value, N> out{};
    if (N == 1 && args.positional_count() == 1 && !args.has_keywords()) {
        out[0] = std::move(args).into_sources().positional.take();
        return out;
    }
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < required; ++i) {
        if ((*bound)[i]) continue;
        for (size_t j = 0; j < N; ++j)
            if ((*bound)[j]) vm.release(*(*bound)[j]);
        if (signature.style == ArgErrorStyle::Builtin)
            return std::unexpected(RunError::exc(ExcType::TypeError,
                                                 fmt::format("{}() missing required argument '{}' (pos {})",
                                                             signature.name, signature.params[i].name, i + 1)));
        return std::unexpected(missing_argument_error(signature, i));
    }
    for (size_t i = 0; i < N; ++i) out[i] = (*bound)[i] ? *(*bound)[i] : Value::undefined();
    return out;
}

}  // namespace orvik

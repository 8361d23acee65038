// The functions of the functools module. `reduce` runs its loop as the frozen reduce helper, so
// the reducing function may be any callable, written in Python or not; the cache decorators make
// the wrappers of modules/lru_cache.h.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/release.h"
#include "orvik/modules/functools/lru_cache.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// reduce(function, iterable, /, initial): the helper gets the function, the iterable, the
// initial value (None when absent) and whether one was given, with iter, next, StopIteration
// and TypeError as its tools.
CallOutcome functools_reduce(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "reduce", ArgErrorStyle::Builtin,
        {P::positional_only("function", true), P::positional_only("iterable", true), P::positional("initial", false)});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < 2; ++i)
        if (!slots->has(i)) return std::unexpected(missing_argument_error(signature, i));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    const bool has_initial = slots->has(2);
    const Value helper_args[8] = {*slots->take(0),
                                  *slots->take(1),
                                  has_initial ? *slots->take(2) : Value::none(),
                                  Value::boolean(has_initial),
                                  builtin_type_value(Type::Iterator),
                                  builtin_function_value(Builtins::Next),
                                  builtin_type_value(Type::StopIteration),
                                  builtin_type_value(Type::TypeError)};
    return setup_frozen_call(vm, FrozenFunctionKind::FunctoolsReduce, helper_args);
}

}  // namespace

CallOutcome dispatch_functools(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<FunctoolsFunction>(function)) {
        case FunctoolsFunction::Reduce: return functools_reduce(vm, std::move(args));
        case FunctoolsFunction::Cache: return functools_cache(vm, std::move(args));
        case FunctoolsFunction::LruCache: return functools_lru_cache(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("functools has three functions");
}

}  // namespace orvik

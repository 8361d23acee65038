// The calls of builtin types: str(), range(), type() and the exception types so far; the other
// constructors are refused as not available in this build.
#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/builtins/range.h"
#include "orvik/builtins/value_text.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/stopgap_protocols.h"
#include "orvik/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/int_constructors.h"
#include "orvik/heap/release.h"
#include "orvik/runtime_routines.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

CallOutcome outcome_of(std::expected<Value, RunError> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

CallOutcome call_str(VM& vm, ArgValues&& args) {
    if (args.is_empty()) return CallResult(Value::intern_string(kEmptyStringId));
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value x = one->a;
        std::expected<Value, RunError> r = py_str(vm, x);
        vm.heap.release(x);
        return outcome_of(std::move(r));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(not_available_error("str() with an encoding"));
}

// list() and tuple(), empty or of an iterable's items.
CallOutcome call_sequence(VM& vm, Type type, ArgValues&& args) {
    const std::string_view name = type_name(type);
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(name, vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> given;
    extend_values_from_positional(given, std::move(*positional));
    HeapGuard<std::vector<Value>> held(std::move(given), vm.heap);
    if (held->size() > 1) return std::unexpected(type_error_at_most_args(name, 1, held->size()));
    std::vector<Value> items;
    if (held->size() == 1) {
        std::expected<std::vector<Value>, RunError> collected = stopgap::collect(vm, held.get()[0]);
        if (!collected) return std::unexpected(std::move(collected.error()));
        items = std::move(*collected);
    }
    if (type == Type::Tuple) return CallResult(allocate_tuple(items, vm.heap));
    List list;
    for (const Value& v : items) list.contains_refs |= v.is_ref();
    list.items = std::move(items);
    return CallResult(vm.heap.allocate_value(std::move(list)));
}

// iter(object): the object's iterator. iter(callable, sentinel) is not built yet.
CallOutcome call_iter(VM& vm, ArgValues&& args) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value x = one->a;
        std::expected<Value, RunError> r = stopgap::iter(vm, x);
        vm.heap.release(x);
        return outcome_of(std::move(r));
    }
    const size_t given = args.positional_count();
    const bool keywords = args.has_keywords();
    drop_with_heap(std::move(args), vm.heap);
    if (keywords) return std::unexpected(type_error_no_kwargs("iter"));
    if (given == 2) return std::unexpected(not_available_error("iter(callable, sentinel)"));
    if (given == 0) return std::unexpected(type_error_at_least_args("iter", 1, 0));
    return std::unexpected(type_error_at_most_args("iter", 2, given));
}

CallOutcome call_exception(VM& vm, ExcType type, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(types::exc_type_name(type), vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    HeapGuard<std::vector<Value>> held(std::move(values), vm.heap);
    const ValueTextFn text_of = [&vm](const Value& v, bool repr) { return value_text(vm, v, repr); };
    return outcome_of(call_exception_type(type, held.get(), vm.heap, vm.interns, text_of));
}

}  // namespace

CallOutcome call_builtin_type(VM& vm, Type type, ArgValues&& args) {
    if (std::optional<ExcType> e = type_exc_type(type)) return call_exception(vm, *e, std::move(args));
    switch (type) {
        case Type::Str:
            return call_str(vm, std::move(args));
        case Type::Int:
            return outcome_of(builtin_int(vm, std::move(args)));
        case Type::Bool:
            return outcome_of(builtin_bool(vm, std::move(args)));
        case Type::Range:
            return outcome_of(call_range(vm, std::move(args)));
        case Type::Type:
            return outcome_of(builtin_type(vm, std::move(args)));
        case Type::List:
        case Type::Tuple:
            return call_sequence(vm, type, std::move(args));
        case Type::Iterator:
            return call_iter(vm, std::move(args));
        default:
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(not_available_error(fmt::format("the constructor of {}", type_name(type))));
    }
}

}  // namespace orvik

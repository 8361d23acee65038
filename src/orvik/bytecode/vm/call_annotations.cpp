#include "orvik/bytecode/vm/call_annotations.h"

#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"

namespace orvik {

CallOutcome call_function_by_id(VM& vm, FunctionId function, std::optional<HeapId> globals) {
    const std::optional<FunctionId> annotate = vm.function_record(function).annotate;
    if (!annotate) return CallResult(vm.heap.allocate_value(Dict{}));
    // An annotate function that reads its enclosing function's names needs that function's cells,
    // which the function object does not keep for it.
    if (!vm.function_record(*annotate).free_var_slots.empty())
        return std::unexpected(not_available_error("the annotations of a function that read its enclosing function's names"));
    return call_def_function(vm, *annotate, {}, {}, globals, ArgValues::from_vec(std::vector<Value>{Value::integer(1)}));
}

std::optional<CallOutcome> function_annotations(VM& vm, const Value& function) {
    if (function.is(ValueKind::DefFunction)) return call_function_by_id(vm, function.function_id(), std::nullopt);
    if (!function.is_ref()) return std::nullopt;
    HeapEntry* e = function.entry();
    if (const Function* f = e->data_if<Function>()) return call_function_by_id(vm, f->function, f->binding);
    if (const Closure* c = e->data_if<Closure>()) return call_function_by_id(vm, c->function, c->binding);
    return std::nullopt;
}

}  // namespace orvik

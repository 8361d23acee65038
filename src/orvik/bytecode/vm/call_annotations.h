// Annotate functions and the annotations they compute: the call of an annotate function under
// its annotate-call context, a function's `__annotate__` and `__annotations__`, and a class's
// `__annotations__` (computed once through the frozen helper and cached in the class).
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// How the frame of an annotate function resolves a name found nowhere: mode 0 as any code does
// (the host is asked), 1 as a forward reference (every name when `stringify_all`), 2 NameError
// without asking the host. The setting holds one count on `owner`.
struct FakeGlobalsSetting {
    uint8_t mode = 0;
    bool is_class = false;
    bool stringify_all = false;
    Value owner = Value::none();
};

// Calls the annotate function `callee` (borrowed) with `format` as its one argument. A compiled
// function (plain, with defaults or a closure) runs as a frame under the annotate-call context:
// its globals, the class dict `class_dict` (borrowed; the class's names are read there first) and
// `setting` (taken over); an async one gives its coroutine. Any other callable is called as it
// is, without a context.
CallOutcome call_annotate_function(VM& vm, Value callee, int64_t format, std::optional<HeapId> class_dict,
                                   FakeGlobalsSetting setting);

// The value of a function's `__annotate__`: None without annotations, else its annotate function,
// made under the same globals as the function and, when it reads names of an enclosing function,
// with the cells the function's closure keeps for it after its own.
Value function_annotate_value(VM& vm, const FunctionCallee& function);

// The annotations of `function` (its globals none: the module's global slots): a call of its
// annotate function with the format 1 (normally FramePushed; the frame returns the dict), or a new
// empty dict when the function has none.
CallOutcome call_function_by_id(VM& vm, const FunctionCallee& function);

// The same for a function value (borrowed: a plain function, one with defaults or a closure);
// none for every other value.
std::optional<CallOutcome> function_annotations(VM& vm, const Value& function);

// `__annotate__` of a function value (borrowed; as function_annotations); none for other values.
std::optional<Value> function_annotate_attr(VM& vm, const Value& function);

// Stores `value` (taken over) under a static name in a class's own namespace.
void set_class_attr(VM& vm, HeapId cls, StaticStrings name, Value value);

// A new dict holding the entries of a class's own namespace, the class dict its annotate
// function reads names from.
std::expected<Value, RunError> class_namespace_copy(VM& vm, HeapId cls);

// A class's `__annotations__` (a new reference): its stored `__annotations__`, else the cached
// `__annotations_cache__`, else the VALUE-format result of its annotate function, run to
// completion and cached; a class without one gets a new empty dict, cached too.
std::expected<Value, RunError> class_annotations(VM& vm, HeapId cls);

}  // namespace orvik

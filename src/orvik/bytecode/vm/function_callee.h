// A compiled function value taken apart: a plain `def` constant, a function object with its
// defaults and globals, or a closure with its cells as well.
#pragma once

#include <optional>
#include <span>

#include "orvik/heap/heap.h"
#include "orvik/types/function.h"
#include "orvik/value/value.h"

namespace orvik {

// The parts are borrowed from the value and live as long as it does.
struct FunctionCallee {
    FunctionId function;
    std::span<const HeapId> cells;
    std::span<const Value> defaults;
    std::optional<HeapId> globals;
};

// The parts of `callee` when it is a compiled function, or nothing for any other value.
inline std::optional<FunctionCallee> as_function_callee(const Value& callee) {
    if (callee.is(ValueKind::DefFunction)) return FunctionCallee{callee.function_id(), {}, {}, std::nullopt};
    if (!callee.is_ref()) return std::nullopt;
    HeapEntry* e = callee.entry();
    if (const Function* f = e->data_if<Function>()) return FunctionCallee{f->function, {}, f->defaults, f->binding};
    if (const Closure* c = e->data_if<Closure>()) return FunctionCallee{c->function, c->cells, c->defaults, c->binding};
    return std::nullopt;
}

}  // namespace orvik

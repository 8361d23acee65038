// Iteration as the builtins use it: the iterator of a value, one step of an iterator, and the
// steps of the iterators the builtins make themselves (map and filter objects, callable
// iterators). The drain loops of all/any/sum, min/max, enumerate/zip and the constructors go
// through `Drain`, which checks the run's limits every 64 steps.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/release.h"

namespace orvik {

// The iterator of `iterable` (borrowed), a new reference; TypeError "'{}' object is not iterable"
// (also for an instance whose class sets `__iter__` to None).
std::expected<Value, RunError> iterator_of(VM& vm, Value iterable);

// One step of `iterator` (borrowed): the next item (a new reference), none at the end, or the
// error. A user `__next__` runs to completion; its StopIteration is the end.
std::expected<std::optional<Value>, RunError> iterator_step(VM& vm, Value iterator);

// The step of a map or filter object or a callable iterator; none for every other value.
std::optional<std::expected<std::optional<Value>, RunError>> builtin_iterator_step(VM& vm, Value iterator);

// Whether `v` is a value whose iterator is made without running user code (the builtin iterable
// kinds and every builtin iterator).
bool is_native_iterable(VM& vm, Value v);

// A drain in progress: the iterator of a value, stepped to its end.
class Drain {
public:
    // The iterator of `iterable` (borrowed), or the error of making it.
    static std::expected<Drain, RunError> of(VM& vm, Value iterable);
    Drain(Drain&&) noexcept = default;
    Drain(const Drain&) = delete;

    // The next item (a new reference), none at the end.
    std::expected<std::optional<Value>, RunError> next();

private:
    Drain(VM& vm, Value iterator) : vm_(&vm), iterator_(iterator, vm.heap) {}
    VM* vm_;
    HeapGuard<Value> iterator_;
    uint32_t steps_ = 0;
};

// Every item of `iterable` (new references): list and tuple items copied (a copy of more than
// 6,250 items asks the memory limit first), everything else drained.
std::expected<std::vector<Value>, RunError> collect_items(VM& vm, Value iterable);

// The ValueError of a strict zip() or map() whose argument `argument` (counting from 1) is
// shorter or longer than the `preceding` arguments before it: "{}() argument {} is {} than {}".
RunError length_mismatch_error(std::string_view function, uint64_t argument, uint64_t preceding, bool longer);

}  // namespace orvik

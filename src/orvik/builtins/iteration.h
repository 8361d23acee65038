// Iteration as the builtins use it: the iterator of a value, one step of an iterator, and the
// steps of the iterators the builtins make themselves (map and filter objects, callable
// iterators). The drain loops of all/any/sum, min/max, enumerate/zip and the constructors go
// through `Drain` and its `ValueIter`, which checks the run's limits every 64 steps.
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

// A native iteration in progress over an iterator value (borrowed: its holder keeps it alive for
// the iteration's life, and a heap iterator's reader count stays raised meanwhile). Native code
// consumes iterables through it: `length_hint` sizes buffers, `next` is one step and the place
// where long native loops meet the run's limits.
class ValueIter {
public:
    ValueIter(VM& vm, Value iterator);
    ValueIter(ValueIter&&) noexcept = default;
    ValueIter(const ValueIter&) = delete;

    // The items still to come as the iterator's kind knows them without running user code; 0 for
    // generators, user iterators and every kind that does not know.
    uint64_t length_hint() const;
    // The next item (a new reference), none at the end (a user iterator's StopIteration), or the
    // error. Before the 64th, 128th, ... step the limits are checked, memory (when the run has a
    // limit) then time, and a passed limit is returned without stepping.
    std::expected<std::optional<Value>, RunError> next();
    // The steps taken so far.
    uint64_t steps() const { return steps_; }

private:
    VM* vm_;
    Value iterator_;
    std::optional<HeapView> view_;
    uint64_t steps_ = 0;
};

// A drain in progress: the iterator of a value (owned), stepped natively to its end.
class Drain {
public:
    // The iterator of `iterable` (borrowed), or the error of making it.
    static std::expected<Drain, RunError> of(VM& vm, Value iterable);
    Drain(Drain&&) noexcept = default;
    Drain(const Drain&) = delete;

    // The next item (a new reference), none at the end.
    std::expected<std::optional<Value>, RunError> next() { return steps_.next(); }
    uint64_t length_hint() const { return steps_.length_hint(); }

private:
    Drain(VM& vm, Value iterator) : iterator_(iterator, vm.heap), steps_(vm, iterator) {}
    // Declared first, released last: the iteration's view goes before the iterator's count.
    HeapGuard<Value> iterator_;
    ValueIter steps_;
};

// The cursors that walk a list's (`ListCursor`) or a tuple's (`TupleCursor`, a named tuple too)
// items by position, lending each in turn: the cursor holds one count of the item it lends,
// released at the next step, so the caller must not keep the item beyond that without a count of
// its own. The length is read afresh at every step: a list that grows is walked to its new end,
// one that shrinks ends early. The time limit is checked before every 64th item.
class ItemCursor {
public:
    ItemCursor(const ItemCursor&) = delete;
    ~ItemCursor();
    // The next item, lent until the next step; none at the end.
    std::expected<std::optional<Value>, RunError> next();

protected:
    // `sequence` is borrowed: its holder keeps it alive for the walk.
    ItemCursor(VM& vm, Value sequence) : vm_(&vm), sequence_(sequence) {}

private:
    VM* vm_;
    Value sequence_;
    Value lent_ = Value::undefined();
    uint64_t position_ = 0;
};

class ListCursor : public ItemCursor {
public:
    ListCursor(VM& vm, Value list);
};

class TupleCursor : public ItemCursor {
public:
    TupleCursor(VM& vm, Value tuple);
};

// Every item of `iterable` (new references): list and tuple items copied (a copy of more than
// 6,250 items asks the memory limit first), everything else drained.
std::expected<std::vector<Value>, RunError> collect_items(VM& vm, Value iterable);

// The ValueError of a strict zip() or map() whose argument `argument` (counting from 1) is
// shorter or longer than the `preceding` arguments before it: "{}() argument {} is {} than {}".
RunError length_mismatch_error(std::string_view function, uint64_t argument, uint64_t preceding, bool longer);

}  // namespace orvik

// The per-kind operations every value answers (the heap kinds' `HeapKindMethods`), with the
// default bodies a kind gets for the operations it does not supply: each releases what it owns
// and raises the TypeError or AttributeError worded with the kind's type name.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/value/value.h"

namespace orvik {

// The type name of a value in messages: a builtin type's Python name, with the names derived from
// the object where the kind has them ("Counter" and "collections.defaultdict" for the dict
// flavours, a named tuple's own name, an instance's or host-class object's class name, "Random").
std::string py_type_name(const Value& v, Heap& heap, const Interns& interns);

// ---- the default bodies ---------------------------------------------------------------------

// TypeError "'{}' object is not subscriptable".
RunError default_getitem_error(const Value& v, Heap& heap, const Interns& interns);
// Releases the key, then the value; TypeError "'{}' object does not support item assignment".
RunError default_setitem(const Value& v, Value key, Value value, Heap& heap, const Interns& interns);
// Releases the value; AttributeError "'{}' object has no attribute '{}' and no __dict__ for
// setting new attributes".
RunError default_setattr(const Value& v, std::string_view name, Value value, Heap& heap, const Interns& interns);
// Releases the arguments; AttributeError "'{}' object has no attribute '{}'".
RunError default_call_attr(const Value& v, std::string_view name, ArgValues&& args, Heap& heap,
                           const Interns& interns);
// Releases the arguments; TypeError "'{}' object is not callable".
RunError default_call(const Value& v, ArgValues&& args, Heap& heap, const Interns& interns);
// AttributeError "'{}' object has no attribute '__enter__'" / "... '__exit__'".
RunError default_enter_error(const Value& v, Heap& heap, const Interns& interns);
RunError default_exit_error(const Value& v, Heap& heap, const Interns& interns);
// TypeError "'{}' object is not iterable" / "'{}' object is not an iterator".
RunError default_iter_error(const Value& v, Heap& heap, const Interns& interns);
RunError default_next_error(const Value& v, Heap& heap, const Interns& interns);

}  // namespace orvik

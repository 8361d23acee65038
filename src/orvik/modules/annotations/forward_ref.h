// annotationlib.ForwardRef objects and the annotation services of the frozen helpers.
//
// A ForwardRef made by its constructor stands for annotation text not yet evaluated;
// `evaluate` runs the frozen ForwardRef.evaluate helper, which evaluates the text through the
// `eval_hint` service. The services `alias_with`, `eval_hint` and `type_repr` are
// operations of the Frozen module that the annotation helpers receive as arguments.
#pragma once

#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/intern/str_key.h"

namespace orvik {

// ForwardRef(arg, *, module=None, owner=None, is_argument=True, is_class=False).
CallOutcome forward_ref_new(VM& vm, ArgValues&& args);

// `evaluate(*, globals=None, locals=None, type_params=None, owner=None, format=1)` of a
// ForwardRef (borrowed); any other method is an AttributeError.
CallOutcome forward_ref_method(VM& vm, const Value& fwd, const StrKey& name, ArgValues&& args);

// __forward_arg__, __forward_module__, __owner__, __forward_is_argument__ and
// __forward_is_class__ (new references); none for any other name.
std::optional<Value> forward_ref_getattr(VM& vm, const Value& fwd, std::string_view name);

// The check of a forward reference's text before it is compiled: SyntaxError "Forward reference
// must be an expression -- got {!r}" when the first line with code on it is indented or the
// text holds a NUL character; none when it may be compiled.
std::optional<RunError> forward_ref_text_error(std::string_view text);

// The services, each taking the helper's arguments by position.
CallOutcome frozen_alias_with(VM& vm, ArgValues&& args);
CallOutcome frozen_eval_hint(VM& vm, ArgValues&& args);
CallOutcome frozen_type_repr(VM& vm, ArgValues&& args);

}  // namespace orvik

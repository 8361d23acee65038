// The annotation engine: what typing.get_type_hints asks of a runtime object's annotations.
//
// `collect_annotations` classifies the object, answers the trivial cases itself (no
// annotations: an empty dict; an object that cannot have any: TypeError), hands a host function
// or class to the host as the OS call `GetTypeHints`, and otherwise starts the frozen helper
// `__orvik_get_annotations` with the object's annotation sources; the helper's return value is
// the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

// The formats, numbered as the helper and annotationlib.Format number them.
enum class AnnotationFormat : uint8_t { Value = 1, ForwardRef = 3, String = 4 };

// What the helper does with the annotations it reads: copy them, evaluate their strings, or
// resolve them as type hints (forward references at every depth, Annotated stripped unless
// include_extras).
enum class AnnotationTask : uint8_t { Plain = 0, EvalStr = 1, TypeHints = 2 };

// The caller's options; the namespaces are borrowed dicts.
struct AnnotationRequest {
    std::optional<HeapId> globalns;
    std::optional<HeapId> localns;
    bool include_extras = false;
    AnnotationFormat format = AnnotationFormat::Value;
    AnnotationTask task = AnnotationTask::Plain;
};

// A format argument: a bool reads as 0 or 1, an int as itself, a float as its integral value
// below 16 in magnitude; None is VALUE when `allow_none`. 2 is ValueError "The
// VALUE_WITH_FAKE_GLOBALS format is for internal use only", anything else ValueError
// "Unsupported format {!r}".
std::expected<AnnotationFormat, RunError> parse_annotation_format(VM& vm, const Value& format, bool allow_none);

// A namespace argument (borrowed): none for None, the dict's id for a dict, else TypeError
// "{function}() {parameter} must be a dict, not {type}".
std::expected<std::optional<HeapId>, RunError> optional_dict_argument(VM& vm, const Value& value,
                                                                        std::string_view function,
                                                                        std::string_view parameter);

// The user class whose annotations `value` (borrowed) stands for, or none.
std::optional<HeapId> hint_source_class(VM& vm, const Value& value);

// The annotations of `target` (borrowed) as `request` asks: a dict, an error, the host call
// GetTypeHints, or the helper's frame (FramePushed).
CallOutcome collect_annotations(VM& vm, const Value& target, const AnnotationRequest& request);

}  // namespace orvik

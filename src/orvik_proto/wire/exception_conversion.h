// Raised exceptions between their wire form and the interpreter's record, in both directions.
//
// From the wire: the type is looked up by its wire name (an unknown name becomes `Exception` with
// the name folded into the message), every frame is checked, and exception data that breaks a
// rule is dropped without an error. To the wire: field by field, without checks.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/exception.h"
#include "orvik_proto/wire/wire_error.h"
#include "orvik_types/exception.h"

namespace orvik::proto::wire {

// The longest encoding, reason, object or document that exception data may carry.
inline constexpr size_t MAX_EXC_DATA_TEXT = 65'536;

// An exception type with the message (or argument) to use with it.
struct ResolvedExcType {
    types::ExcType exc_type = types::ExcType::Exception;
    std::optional<std::string> message;
};

// The type of a wire name, the message passing unchanged; a name outside the table gives
// `Exception` whose message is the name, ": " and the message (the name alone without one).
ResolvedExcType resolve_exc_type(std::string_view name, std::optional<std::string> message);

// (The same lookup for an `Exception` value node while its request is decoded, which charges the
// folded text to the decode budget, is `exc_type_from_wire` of arena.h.)

// One frame: `start` and `end` are required; with a preview line and both ends on one line, the
// end column may be neither before the start column nor beyond the line's characters + 2.
std::expected<types::StackFrame, WireError> stack_frame_from_wire(StackFrame frame);

// The exception with its frames in wire order; the first failing frame is the error.
std::expected<types::RaisedException, WireError> raised_exception_from_wire(
    RaisedException exception);

// The wire form of the interpreter's exception.
RaisedException exception_to_wire(types::RaisedException exception);

}  // namespace orvik::proto::wire

// The error of every conversion from a decoded wire message into interpreter values.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orvik_proto/wire/codec.h"

namespace orvik::proto::wire {

// A field label is "Message.field" (such as "OsCall.call" or "Date.month"), or "Arena" for the
// checks of a whole value graph.
struct WireError {
    struct MissingField {
        std::string label;
    };
    struct UnknownTypeName {
        std::string name;
    };
    struct UnknownBuiltin {
        std::string name;
    };
    struct InvalidFileMode {
        std::string mode;
    };
    struct InvalidTimeCaller {
        std::string caller;
    };
    struct InvalidValue {
        std::string label;
        std::string message;
    };

    std::variant<MissingField, UnknownTypeName, UnknownBuiltin, InvalidFileMode, InvalidTimeCaller,
                 InvalidValue>
        kind;

    static WireError missing_field(std::string label) { return {MissingField{std::move(label)}}; }
    static WireError invalid_value(std::string label, std::string message) {
        return {InvalidValue{std::move(label), std::move(message)}};
    }

    // "missing required field L", "unknown type name N", "unknown builtin function N",
    // "invalid file mode M", "invalid time caller C", "invalid value for L: M".
    std::string to_string() const;
};

// The invalid-value error of `label` as a failed conversion's result.
inline std::unexpected<WireError> invalid(std::string_view label, std::string message) {
    return std::unexpected(WireError::invalid_value(std::string(label), std::move(message)));
}

// The longest conversion error text that a decode error carries whole.
inline constexpr size_t MAX_WIRE_ERROR_TEXT = 512;

// A decode error with an empty stack whose description is the error's display text, or "invalid
// wire value (error message exceeds 512 bytes)" when that text is longer than 512 bytes. Used
// where a value is converted while the request is still being decoded.
DecodeError render_wire_error(WireError error);
DecodeError render_wire_text(std::string_view text);

}  // namespace orvik::proto::wire

#include "orvik_proto/wire/wire_error.h"

#include <fmt/format.h>

namespace orvik::proto::wire {

std::string WireError::to_string() const {
    struct Display {
        std::string operator()(const MissingField& e) const {
            return fmt::format("missing required field {}", e.label);
        }
        std::string operator()(const UnknownTypeName& e) const {
            return fmt::format("unknown type name {}", e.name);
        }
        std::string operator()(const UnknownBuiltin& e) const {
            return fmt::format("unknown builtin function {}", e.name);
        }
        std::string operator()(const InvalidFileMode& e) const {
            return fmt::format("invalid file mode {}", e.mode);
        }
        std::string operator()(const InvalidTimeCaller& e) const {
            return fmt::format("invalid time caller {}", e.caller);
        }
        std::string operator()(const InvalidValue& e) const {
            return fmt::format("invalid value for {}: {}", e.label, e.message);
        }
    };
    return std::visit(Display{}, kind);
}

DecodeError render_wire_text(std::string_view text) {
    // A text that does not fit the bound is not carried at all, not even in part.
    if (text.size() > MAX_WIRE_ERROR_TEXT)
        return DecodeError("invalid wire value (error message exceeds 512 bytes)");
    return DecodeError(std::string(text));
}

DecodeError render_wire_error(WireError error) {
    return render_wire_text(error.to_string());
}

}  // namespace orvik::proto::wire

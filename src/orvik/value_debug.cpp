#include "orvik/value_debug.h"

#include <fmt/format.h>

#include <array>

namespace orvik {

std::string value_debug_form(Value v) {
    switch (v.kind()) {
        case ValueKind::Int:
            return fmt::format("Int({})", v.as_int());
        case ValueKind::Float:
            return fmt::format("Float({})", v.as_float());
        case ValueKind::Bool:
            return fmt::format("Bool({})", v.as_bool());
        case ValueKind::InternString:
            return fmt::format("InternString(StringId({}))", v.string_id().value);
        case ValueKind::InlineString:
            return fmt::format("InlineString(\"{}\")", v.inline_text());
        case ValueKind::DefFunction:
            return fmt::format("DefFunction(FunctionId({}))", v.function_id().value);
        case ValueKind::Ref:
            return fmt::format("Ref({})", debug_form(v.heap_id()));
        default: {
            static constexpr std::array<std::string_view, 17> kNames = {
                "Undefined",     "Ellipsis",       "NotImplemented", "None",       "Bool",
                "Int",           "Float",          "InternString",   "InlineString",
                "InternBytes",   "InternLongInt",  "Builtin",        "ModuleFunction",
                "DefFunction",   "Marker",         "Property",       "Ref"};
            return std::string(kNames[static_cast<size_t>(v.kind())]);
        }
    }
}

}  // namespace orvik

#include "yarl_notebook/read_rules.h"

#include <fmt/format.h>

namespace yarl::notebook::rules {

JsonError mismatch_here(JsonReader& reader, std::string_view expected) {
    const int c = reader.peek();
    std::string found;
    if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        JsonResult<JsonValue> value = reader.read_value();
        if (!value) return std::move(value.error());
        found = describe_value(*value);
    }
    return reader.data_error(fmt::format("invalid type: {}, expected {}", found, expected));
}

JsonError mismatch(const JsonValue& value, std::string_view expected, const JsonReader& reader) {
    return reader.data_error(fmt::format("invalid type: {}, expected {}", describe_value(value), expected));
}

JsonResult<std::optional<std::string>> optional_string(JsonReader& reader) {
    const int c = reader.peek();
    if (c == 'n') {
        JsonResult<JsonValue> null = reader.read_value();
        if (!null) return std::unexpected(std::move(null.error()));
        return std::nullopt;
    }
    if (c != '"') return std::unexpected(mismatch_here(reader, "a string"));
    JsonResult<std::string> text = reader.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

JsonResult<std::string> required_string(JsonReader& reader) {
    if (reader.peek() != '"') return std::unexpected(mismatch_here(reader, "a string"));
    return reader.read_string();
}

JsonResult<int64_t> signed_integer(const JsonValue& value, const JsonReader& reader) {
    if (value.kind == JsonValue::Kind::Number) {
        switch (value.number.kind) {
            case JsonNumber::Kind::PosInt:
                if (value.number.pos > uint64_t(INT64_MAX))
                    return std::unexpected(
                        reader.data_error(fmt::format("invalid value: integer `{}`, expected i64", value.number.pos)));
                return static_cast<int64_t>(value.number.pos);
            case JsonNumber::Kind::NegInt: return value.number.neg;
            case JsonNumber::Kind::Float: break;
        }
    }
    return std::unexpected(mismatch(value, "i64", reader));
}

JsonResult<int64_t> signed_integer(JsonReader& reader) {
    const int c = reader.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return std::unexpected(mismatch_here(reader, "i64"));
    JsonResult<JsonValue> value = reader.read_value();
    if (!value) return std::unexpected(std::move(value.error()));
    return signed_integer(*value, reader);
}

JsonResult<std::optional<int64_t>> optional_signed_integer(JsonReader& reader) {
    if (reader.peek() == 'n') {
        JsonResult<JsonValue> null = reader.read_value();
        if (!null) return std::unexpected(std::move(null.error()));
        return std::nullopt;
    }
    JsonResult<int64_t> n = signed_integer(reader);
    if (!n) return std::unexpected(std::move(n.error()));
    return std::optional<int64_t>(*n);
}

JsonResult<std::optional<JsonValue>> optional_value(JsonReader& reader) {
    JsonResult<JsonValue> value = reader.read_value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->is_null()) return std::nullopt;
    return std::optional<JsonValue>(std::move(*value));
}

JsonError duplicate_field(std::string_view name, const JsonReader& reader) {
    return reader.data_error(fmt::format("duplicate field `{}`", name));
}

JsonError missing_field(std::string_view name, const JsonReader& reader) {
    return reader.data_error(fmt::format("missing field `{}`", name));
}

JsonError unknown_name(std::string_view what, std::string_view name, std::initializer_list<std::string_view> expected,
                       const JsonReader& reader) {
    std::string list;
    if (expected.size() == 1) {
        list = fmt::format("`{}`", *expected.begin());
    } else if (expected.size() == 2) {
        list = fmt::format("`{}` or `{}`", *expected.begin(), *(expected.begin() + 1));
    } else {
        list = "one of ";
        bool first = true;
        for (std::string_view e : expected) {
            list += fmt::format("{}`{}`", first ? "" : ", ", e);
            first = false;
        }
    }
    return reader.data_error(fmt::format("unknown {} `{}`, expected {}", what, name, list));
}

}  // namespace yarl::notebook::rules

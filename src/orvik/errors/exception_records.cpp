#include "orvik/errors/exception_records.h"

#include <fmt/format.h>

#include "orvik/types/str_value.h"

namespace orvik {

SimpleException exc_with_message(ExcType type, std::string message) {
    SimpleException e;
    e.exc_type = type;
    e.arg = std::move(message);
    return e;
}

SimpleException exc_with_str(ExcType type, std::string_view message) { return exc_with_message(type, std::string(message)); }

SimpleException regex_error_to_exception(RegexEngineError error) {
    std::string text;
    switch (error.kind) {
        case RegexEngineError::Kind::Parse:
            text = fmt::format("Parsing error at position {}: {}", error.position, error.description);
            break;
        case RegexEngineError::Kind::Compile:
            text = "Error compiling regex: " + error.description;
            break;
        case RegexEngineError::Kind::Runtime:
            text = "Error executing regex: " + error.description;
            break;
    }
    return exc_with_message(ExcType::RePatternError, std::move(text));
}

std::string open_mode_arg(const std::optional<Value>& mode, Heap& heap, const Interns& interns) {
    if (!mode) return "r";
    if (auto text = str_value_text(*mode, heap, interns)) return std::string(*text);
    ORVIK_UNREACHABLE("StrArg always holds a str");
}

std::optional<std::string> zone_name_or_abbreviation(std::optional<std::string> name, const types::SandboxTimeZone& zone,
                                                     int64_t year, int is_dst) {
    if (name) return name;
    auto probe = types::zone_year_probe(zone, year);
    if (!probe) return std::nullopt;
    return is_dst == 1 ? probe->daylight.name : probe->standard.name;
}

}  // namespace orvik

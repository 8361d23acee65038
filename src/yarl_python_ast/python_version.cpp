#include "yarl_python_ast/python_version.h"

#include <fmt/format.h>

#include "yarl_python_ast/debug_writer.h"

namespace yarl::ast {

namespace {

// An unsigned decimal below 256 with an optional "+", digits read left to right and the first
// failure reported.
std::expected<uint8_t, PythonVersion::NumberError> parse_u8(std::string_view text) {
    using E = PythonVersion::NumberError;
    if (text.empty()) return std::unexpected(E::Empty);
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) return std::unexpected(E::InvalidDigit);
    }
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(E::InvalidDigit);
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::unexpected(E::TooLarge);
    }
    return static_cast<uint8_t>(value);
}

std::string_view reason_text(PythonVersion::NumberError reason) {
    switch (reason) {
        case PythonVersion::NumberError::Empty: return "cannot parse integer from empty string";
        case PythonVersion::NumberError::InvalidDigit: return "invalid digit found in string";
        case PythonVersion::NumberError::TooLarge: return "number too large to fit in target type";
    }
    return "";
}

}  // namespace

std::expected<PythonVersion, PythonVersion::ParseError> PythonVersion::from_str(std::string_view text) {
    using K = ParseError::Kind;
    size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::unexpected(ParseError{K::WrongFormat, std::string(text)});
    std::string_view major_text = text.substr(0, dot);
    std::string_view minor_text = text.substr(dot + 1);
    auto major = parse_u8(major_text);
    if (!major)
        return std::unexpected(ParseError{K::InvalidMajor, std::string(major_text), major.error()});
    auto minor = parse_u8(minor_text);
    if (!minor) {
        if (minor_text.find('.') != std::string_view::npos)
            return std::unexpected(ParseError{K::WrongFormat, std::string(text)});
        return std::unexpected(ParseError{K::InvalidMinor, std::string(minor_text), minor.error()});
    }
    return PythonVersion{*major, *minor};
}

std::string PythonVersion::to_string() const { return fmt::format("{}.{}", major, minor); }

std::string PythonVersion::ParseError::message() const {
    switch (kind) {
        case Kind::WrongFormat:
            return fmt::format("expected version to be of the form MAJOR.MINOR, got `{}`", text);
        case Kind::InvalidMajor:
            return fmt::format("invalid major version `{}`: {}", text, reason_text(reason));
        case Kind::InvalidMinor:
            return fmt::format("invalid minor version `{}`: {}", text, reason_text(reason));
    }
    return {};
}

void debug(DebugWriter& w, PythonVersion version) {
    w.begin_struct("PythonVersion");
    w.field("major");
    w.unsigned_int(version.major);
    w.field("minor");
    w.unsigned_int(version.minor);
    w.end_struct();
}

}  // namespace yarl::ast

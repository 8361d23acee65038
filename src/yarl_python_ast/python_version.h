// A Python language version: major and minor number.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace yarl::ast {

class DebugWriter;

struct PythonVersion {
    uint8_t major = 3;
    uint8_t minor = 0;

    // Why a number did not parse.
    enum class NumberError : uint8_t { Empty, InvalidDigit, TooLarge };

    struct ParseError {
        enum class Kind : uint8_t { WrongFormat, InvalidMajor, InvalidMinor };
        Kind kind;
        // WrongFormat: the whole input; otherwise the part that failed.
        std::string text;
        NumberError reason = NumberError::Empty;

        bool operator==(const ParseError&) const = default;
        std::string message() const;
    };

    // "MAJOR.MINOR", each an unsigned decimal below 256, optionally with a leading "+".
    static std::expected<PythonVersion, ParseError> from_str(std::string_view text);

    // "3.14".
    std::string to_string() const;

    constexpr auto operator<=>(const PythonVersion&) const = default;
};

// `PythonVersion { major: 3, minor: 14 }`.
void debug(DebugWriter& w, PythonVersion version);

}  // namespace yarl::ast

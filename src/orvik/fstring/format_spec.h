// The format-specification mini-language: the text after the colon of a replacement field, of a
// `str.format` field and the second argument of `format()`.
//
// `parse_format_spec` checks only the grammar, so one parse serves every value type; what a type
// accepts is decided when the value is formatted. `format_spec_text` writes a parsed record back
// in its one canonical form, and `pack_format_spec` packs a record into the 64-bit word of a
// static specification (layout with `FormatSpec` in expressions/tree.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

enum class Align : uint8_t { Left, Right, Center, AfterSign };    // < > ^ =
enum class Sign : uint8_t { Plus, Minus, Space };                 // + - space
enum class Grouping : uint8_t { Comma, Underscore };              // , _
// In code order: b c d e E f F g G n o s x X %.
enum class PresentationType : uint8_t { b, c, d, e, E, f, F, g, G, n, o, s, x, X, Percent };

struct ParsedFormatSpec {
    char32_t fill = U' ';
    std::optional<Align> align;
    std::optional<Sign> sign;
    bool coerce_negative_zero = false;  // z
    bool alternate = false;             // #
    bool zero_pad = false;              // the 0 flag, given without an alignment
    uint64_t width = 0;                 // 0: none
    std::optional<Grouping> grouping;
    std::optional<uint64_t> precision;
    std::optional<Grouping> fraction_grouping;  // after the precision
    std::optional<PresentationType> presentation;

    bool operator==(const ParsedFormatSpec&) const = default;
};

struct FormatSpecError {
    enum class Kind : uint8_t {
        Invalid,           // characters left over
        Overflow,          // a width or precision beyond 64 bits
        MissingPrecision,  // "." with neither digits nor a fraction separator
        UnknownCode,       // the last character is no presentation type
        Message,           // a grouping conflict, with its finished text
    };
    Kind kind;
    char32_t code = 0;    // UnknownCode
    std::string message;  // Message

    bool operator==(const FormatSpecError&) const = default;
};

std::expected<ParsedFormatSpec, FormatSpecError> parse_format_spec(std::string_view text);

// The text of a spec error met in a literal spec (without the type a value would name):
// "Invalid format specifier '{}'", "Too many decimal digits in format string" (a width or
// precision that does not fit, in the words Python uses), "Format specifier missing precision",
// "Unknown format code '{}'", or the message itself.
std::string format_spec_error_text(const FormatSpecError& error, std::string_view spec_text);

// The canonical text: fill (never a space, only with an alignment) and alignment, sign, z, #,
// 0, width, grouping, "." with precision and fraction separator, type.
std::string format_spec_text(const ParsedFormatSpec& spec);

// The packed word, when the record fits it (fill below 256, width below 2^20, precision at most
// 2,097,150, neither z nor a fraction separator); whether the text written is the canonical
// one is the caller's test.
std::optional<uint64_t> pack_format_spec(const ParsedFormatSpec& spec);
// The record a packed word holds (the layout `pack_format_spec` writes).
ParsedFormatSpec unpack_format_spec(uint64_t word);

}  // namespace orvik

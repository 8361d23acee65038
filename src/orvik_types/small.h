// Small host-facing pieces: bounded annotations (a text cut to 256 bytes at a character boundary
// and two numbers) and the names of codec error handlers.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvik_types/names.h"

namespace orvik::types {

// A short text that describes something at a place in the code, located by two numbers. Call
// positions of host calls are annotations: the file name and the start and end offsets.
struct Annotation {
    static constexpr size_t kMaxTextBytes = 256;
    std::string text;
    uint32_t start = 0;
    uint32_t end = 0;

    // Keeps the longest prefix of `text` of at most 256 bytes that ends on a character boundary.
    static Annotation make(std::string_view text, uint32_t start, uint32_t end);
    friend bool operator==(const Annotation&, const Annotation&) = default;
};

// How codec failures are handled; the value is the one-byte code.
enum class ErrorHandler : uint8_t {
    Strict,
    Ignore,
    Replace,
    BackslashReplace,
    XmlCharRefReplace,
    NameReplace,
    SurrogateEscape,
    SurrogatePass,
};
inline constexpr uint8_t kErrorHandlerUnparsed = 255;

// The handler named by a codec call's `errors` text. `cache` holds 255 until the name has been
// parsed and the handler's code afterwards, so a call that asks several times parses once. An
// unknown name is LookupError "unknown error handler name '...'" and leaves the cache at 255.
std::expected<ErrorHandler, ExcMessage> parse_error_handler(std::string_view errors,
                                                            uint8_t& cache);

}  // namespace orvik::types

#include "orvik_types/small.h"

namespace orvik::types {

Annotation Annotation::make(std::string_view text, uint32_t start, uint32_t end) {
    size_t keep = text.size();
    if (keep > kMaxTextBytes) {
        keep = kMaxTextBytes;
        while (keep > 0 && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return Annotation{std::string(text.substr(0, keep)), start, end};
}

std::expected<ErrorHandler, ExcMessage> parse_error_handler(std::string_view errors,
                                                            uint8_t& cache) {
    if (cache != kErrorHandlerUnparsed) return static_cast<ErrorHandler>(cache);
    static constexpr std::string_view kNames[] = {
        "strict",      "ignore",          "replace",      "backslashreplace", "xmlcharrefreplace",
        "namereplace", "surrogateescape", "surrogatepass"};
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (errors == kNames[i]) {
            cache = static_cast<uint8_t>(i);
            return static_cast<ErrorHandler>(i);
        }
    }
    return std::unexpected(
        ExcMessage{ExcType::LookupError, fmt::format("unknown error handler name '{}'", errors)});
}

}  // namespace orvik::types

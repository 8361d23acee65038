#include "yarl_source_file/line_text.h"

#include <cstdint>

#include "orvik_platform/panic.h"

namespace yarl::source_file {

namespace {

void check_boundary(std::string_view source, uint32_t offset) {
    ORVIK_ASSERT_MSG(offset <= source.size(), "offset {} is outside a text of {} bytes", offset, source.size());
    ORVIK_ASSERT_MSG(offset == source.size() || (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80,
                     "offset {} is not a character boundary", offset);
}

}  // namespace

std::string_view line_text_at(std::string_view source, TextSize offset) {
    uint32_t at = offset.raw;
    check_boundary(source, at);
    size_t start = source.find_last_of("\r\n", at == 0 ? std::string_view::npos : at - 1);
    start = (at == 0 || start == std::string_view::npos) ? 0 : start + 1;
    if (start == 0 && source.starts_with("\xEF\xBB\xBF")) start = 3;
    size_t end = source.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = source.size();
    if (start > end) start = end;  // an offset inside the byte-order mark
    return source.substr(start, end - start);
}

TextSize full_line_end_at(std::string_view source, TextSize offset) {
    uint32_t at = offset.raw;
    check_boundary(source, at);
    size_t end = source.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
        end = source.size();
    } else if (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') {
        end += 2;
    } else {
        end += 1;
    }
    ORVIK_ASSERT_MSG(end <= UINT32_MAX, "line end {} does not fit 32 bits", end);
    return TextSize(static_cast<uint32_t>(end));
}

}  // namespace yarl::source_file

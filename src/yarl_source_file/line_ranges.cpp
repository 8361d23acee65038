#include "yarl_source_file/line_ranges.h"

#include "orvik_platform/panic.h"
#include "yarl_source_file/newlines.h"

namespace yarl::source_file {

namespace {

void check_slice_point(std::string_view text, uint32_t offset) {
    if (offset > text.size())
        orvik::platform::panic(fmt::format("byte index {} is out of bounds of a text of {} bytes", offset, text.size()));
    if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        orvik::platform::panic(fmt::format("byte index {} is not a char boundary", offset));
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

TextSize start_of_line(std::string_view text, TextSize offset) {
    check_slice_point(text, offset.raw);
    const size_t hit = offset.raw == 0 ? std::string_view::npos : text.find_last_of("\r\n", offset.raw - 1);
    if (hit != std::string_view::npos) return TextSize(static_cast<uint32_t>(hit + 1));
    // The mark is not part of the first line; an offset before its end (only 0 is a character
    // boundary there) starts its own line.
    if (offset.raw >= 3 && text.starts_with(kBom)) return TextSize(3);
    return TextSize(0);
}

TextSize end_of_line(std::string_view text, TextSize offset) {
    check_slice_point(text, offset.raw);
    const size_t hit = text.find_first_of("\r\n", offset.raw);
    return hit == std::string_view::npos ? TextSize::of(text) : TextSize(static_cast<uint32_t>(hit));
}

TextSize end_of_line_with_break(std::string_view text, TextSize offset) {
    const TextSize end = end_of_line(text, offset);
    if (end.raw == text.size()) return end;
    if (text[end.raw] == '\r' && end.raw + 1 < text.size() && text[end.raw + 1] == '\n') return TextSize(end.raw + 2);
    return TextSize(end.raw + 1);
}

std::string_view line_text(std::string_view text, TextSize offset) {
    return TextRange(start_of_line(text, offset), end_of_line(text, offset)).slice(text);
}

bool has_line_break(std::string_view text, TextRange range) {
    return range.slice(text).find_first_of("\r\n") != std::string_view::npos;
}

std::string_view strip_line_break(std::string_view line) {
    if (line.ends_with("\r\n")) return line.substr(0, line.size() - 2);
    if (line.ends_with('\n') || line.ends_with('\r')) return line.substr(0, line.size() - 1);
    return line;
}

TextRange TextLine::range_without_break() const {
    return TextRange(start, start + TextSize::of(strip_line_break(text)));
}

LineIter LineIter::starting_at(std::string_view text, TextSize offset) {
    ORVIK_ASSERT_MSG(text.size() <= UINT32_MAX && uint64_t(offset.raw) + text.size() <= UINT32_MAX,
                     "a text's end fits 32 bits");
    return LineIter(text, offset.raw);
}

std::optional<TextLine> LineIter::next() {
    if (rest_.empty()) return std::nullopt;
    const size_t hit = rest_.find_first_of("\r\n");
    size_t len = rest_.size();
    if (hit != std::string_view::npos) len = hit + (rest_[hit] == '\r' && hit + 1 < rest_.size() && rest_[hit + 1] == '\n' ? 2 : 1);
    TextLine line{rest_.substr(0, len), TextSize(offset_)};
    rest_.remove_prefix(len);
    offset_ += static_cast<uint32_t>(len);
    return line;
}

}  // namespace yarl::source_file

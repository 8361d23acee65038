#include "yarl_python_trivia/whitespace.h"

#include "orvik_platform/panic.h"
#include "yarl_source_file/line_ranges.h"
#include "yarl_source_file/newlines.h"

namespace yarl::trivia {

std::optional<std::string_view> leading_indentation(TextSize offset, std::string_view text) {
    const TextSize start = source_file::start_of_line(text, offset);  // checks the offset
    const TextRange range(start, offset);
    const std::string_view stretch = range.slice(text);
    for (char c : stretch)
        if (!is_python_whitespace(static_cast<unsigned char>(c))) return std::nullopt;
    return stretch;
}

std::string_view trim_python_whitespace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && is_python_whitespace(static_cast<unsigned char>(text[begin]))) ++begin;
    size_t end = text.size();
    while (end > begin && is_python_whitespace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::variant<std::string_view, std::string> indent_lines(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return text;
    ORVIK_ASSERT_MSG(text.size() <= UINT32_MAX, "the text's length fits 32 bits");
    std::string out;
    out.reserve(text.size() + prefix.size());
    size_t trimmed_len = prefix.size();
    while (trimmed_len > 0 && is_python_whitespace(static_cast<unsigned char>(prefix[trimmed_len - 1]))) --trimmed_len;
    const std::string_view trimmed = prefix.substr(0, trimmed_len);
    for (const source_file::TextLine& line : source_file::LineIter::starting_at(text, TextSize(0))) {
        out += trim_python_whitespace(source_file::strip_line_break(line)).empty() ? trimmed : prefix;
        out += line.text;
    }
    return out;
}

}  // namespace yarl::trivia

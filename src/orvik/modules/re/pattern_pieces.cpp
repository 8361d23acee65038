#include "orvik/modules/re/pattern_pieces.h"

#include <fmt/format.h>

namespace orvik {

namespace {

bool is_scalar(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool is_word_ascii(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

RunError too_large() { return RunError::exc(ExcType::OverflowError, "the repetition number is too large"); }

}  // namespace

void write_pattern_char(std::string& out, uint32_t code_point) {
    if (!is_scalar(code_point)) {
        out += "[^\\s\\S]";
        return;
    }
    write_pattern_scalar(out, static_cast<char32_t>(code_point));
}

void write_pattern_scalar(std::string& out, char32_t scalar) {
    if (scalar < 0x80 && !is_word_ascii(scalar)) {
        fmt::format_to(std::back_inserter(out), "\\x{{{:x}}}", static_cast<uint32_t>(scalar));
        return;
    }
    append_utf8(out, scalar);
}

std::expected<uint32_t, RunError> parse_repeat_count(std::string_view text) {
    if (text == "+" || text == "-") return std::unexpected(too_large());
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected(too_large());
        if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value))
            return std::unexpected(too_large());
    }
    if (value >= 0xFFFFFFFFu) return std::unexpected(too_large());
    return static_cast<uint32_t>(value);
}

std::string inline_flag_letters(uint32_t flags) {
    std::string out;
    if (flags & 2) out += 'i';
    if (flags & 8) out += 'm';
    if (flags & 16) out += 's';
    return out;
}

}  // namespace orvik

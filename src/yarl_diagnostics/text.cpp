#include "yarl_diagnostics/text.h"

#include <cstdint>

#include "ucd/ucd.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::diagnostics {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character ending at `end` (exclusive), decoded backwards from its lead byte.
size_t previous_boundary(std::string_view text, size_t end) {
    size_t start = end - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    return start;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        char32_t min;
        char32_t value;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char byte = static_cast<unsigned char>(text[i + k]);
            if (!is_continuation(byte)) return false;
            value = (value << 6) | (byte & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    const ucd::UnicodeData& data = ucd::latest();
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        char32_t c = ucd::decode_utf8(text, next);
        if (!data.is_white_space(c)) break;
        start = next;
    }
    size_t end = text.size();
    while (end > start) {
        size_t at = previous_boundary(text, end);
        size_t next = at;
        char32_t c = ucd::decode_utf8(text, next);
        if (!data.is_white_space(c)) break;
        end = at;
    }
    return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

void append_printable(std::string& out, std::string_view text) {
    out += yarl::annotate_snippets::replace_controls(text).view();
}

}  // namespace yarl::diagnostics

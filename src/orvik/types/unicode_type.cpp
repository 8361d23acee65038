#include "orvik/types/unicode_type.h"

namespace orvik {

bool is_python_whitespace(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Decodes the code point starting at `i` (valid UTF-8 assumed); returns it and its length.
char32_t decode_at(std::string_view t, size_t i, size_t& len) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len > t.size()) {  // truncated: treat the byte as a code point of its own
        len = 1;
        return c;
    }
    char32_t cp = c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    return cp;
}

size_t start_scan(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        size_t len;
        if (!is_python_whitespace(decode_at(t, i, len))) break;
        i += len;
    }
    return i;
}

size_t end_scan(std::string_view t) {
    size_t end = t.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
        size_t len;
        const char32_t cp = decode_at(t, start, len);
        if (start + len != end || !is_python_whitespace(cp)) break;
        end = start;
    }
    return end;
}

std::optional<uint8_t> two_digits(std::string_view t, size_t pos, bool (*in_range)(int, int)) {
    if (pos >= t.size() || pos + 1 >= t.size()) return std::nullopt;
    const int a = t[pos] - '0', b = t[pos + 1] - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9 || !in_range(a, b)) return std::nullopt;
    return static_cast<uint8_t>(a * 10 + b);
}

}  // namespace

std::string_view strip_whitespace(std::string_view text) { return rstrip_whitespace(lstrip_whitespace(text)); }
std::string_view lstrip_whitespace(std::string_view text) { return text.substr(start_scan(text)); }
std::string_view rstrip_whitespace(std::string_view text) { return text.substr(0, end_scan(text)); }

std::optional<uint8_t> read_two_digit_minute(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int) { return a <= 5; });
}
std::optional<uint8_t> read_two_digit_day(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int b) { return (a == 0 && b >= 1) || a == 1 || a == 2 || (a == 3 && b <= 1); });
}
std::optional<uint8_t> read_two_digit_hour(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int b) { return a <= 1 || (a == 2 && b <= 3); });
}

}  // namespace orvik

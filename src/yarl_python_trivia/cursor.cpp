#include "yarl_python_trivia/cursor.h"

#include "orvik_platform/panic.h"

namespace yarl::trivia {

Cursor::Cursor(std::string_view text) : rest_(text), mark_len_(0) { mark_len_ = remaining_len(); }

std::pair<char32_t, uint32_t> first_char(std::string_view text) {
    if (text.empty()) return {U'\0', 0};
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1};
    if (c < 0xE0 && text.size() >= 2) return {char32_t((c & 0x1F) << 6 | (b(1) & 0x3F)), 2};
    if (c < 0xF0 && text.size() >= 3) return {char32_t((c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)), 3};
    if (text.size() >= 4)
        return {char32_t((c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F)), 4};
    orvik::platform::panic("the cursor's text is valid UTF-8");
}

char32_t Cursor::peek() const { return first_char(rest_).first; }

char32_t Cursor::bump() {
    auto [c, len] = first_char(rest_);
    rest_.remove_prefix(len);
    return c;
}

bool Cursor::eat_if(char32_t c) {
    if (rest_.empty()) return c == U'\0';
    auto [next, len] = first_char(rest_);
    if (next != c) return false;
    rest_.remove_prefix(len);
    return true;
}

void Cursor::advance_bytes(uint32_t count) {
    if (count > rest_.size()) orvik::platform::panic(fmt::format("byte index {} is out of bounds", count));
    if (count < rest_.size() && (static_cast<unsigned char>(rest_[count]) & 0xC0) == 0x80)
        orvik::platform::panic(fmt::format("byte index {} is not a char boundary", count));
    rest_.remove_prefix(count);
}

uint32_t Cursor::remaining_len() const {
    ORVIK_ASSERT_MSG(rest_.size() <= UINT32_MAX, "the remaining length fits 32 bits");
    return static_cast<uint32_t>(rest_.size());
}

}  // namespace yarl::trivia

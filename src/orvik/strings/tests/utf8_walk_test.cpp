// Offsets of the last n characters of UTF-8 texts: ASCII, multi-byte characters, texts that
// span whole 16-byte blocks and a tail, checked against a plain byte-by-byte count.
#include <gtest/gtest.h>

#include <string>

#include "orvik/strings/utf8_tail.h"

namespace orvik {
namespace {

size_t by_bytes(const std::string& s, size_t n) {
    size_t pos = s.size();
    while (n > 0) {
        --pos;
        if ((static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) --n;
    }
    return s.size() - pos;
}

std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

size_t tail(const std::string& s, size_t n) { return utf8_tail_offset(s.data(), s.size(), n); }

TEST(Utf8TailOffset, CountsCharactersFromTheEnd) {
    const struct {
        std::string text;
        size_t n, want;
    } cases[] = {
        {"abc", 2, 2},
        {"abc", 3, 3},
        {"abc", 0, 0},
        {std::string(20, 'x'), 17, 17},
        {"ab\xF0\x9F\x98\x80", 1, 4},
        {repeat("\xC3\xA9", 16), 9, 18},  // 32 bytes of two-byte characters
    };
    for (const auto& c : cases) EXPECT_EQ(tail(c.text, c.n), c.want) << c.text.size() << " bytes, n " << c.n;
}

TEST(Utf8TailOffset, AgreesWithAByteCountOnMixedTexts) {
    // Characters of one to four bytes in a repeating order, so blocks cut characters anywhere.
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "b", "c"};
    std::string text;
    size_t chars = 0;
    for (int i = 0; i < 97; ++i, ++chars) text += pieces[(i * 7) % 6];
    for (size_t n = 0; n <= chars; ++n) ASSERT_EQ(tail(text, n), by_bytes(text, n)) << "n " << n;
}

}  // namespace
}  // namespace orvik

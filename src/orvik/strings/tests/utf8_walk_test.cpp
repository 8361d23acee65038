// Character walks over UTF-8 texts (counts, forward walks, offsets of the last n characters):
// ASCII, multi-byte characters, texts that span whole 16-byte blocks and a tail, checked
// against plain byte-by-byte walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/strings/utf8_walk.h"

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

// Counts and forward walks from every character start, over texts long enough for the counters
// that are summed every 255 blocks (4,080 bytes).
TEST(Utf8Walk, CountsAndForwardWalksAgreeWithAByteWalk) {
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "b", "c"};
    for (size_t length : {0, 1, 15, 16, 17, 97, 5000}) {
        std::string text;
        std::vector<size_t> starts;
        for (size_t i = 0; text.size() < length; ++i) {
            starts.push_back(text.size());
            text += pieces[(i * 7 + i / 3) % 6];
        }
        EXPECT_EQ(utf8_count(text.data(), text.size()), starts.size()) << length;
        for (size_t from = 0; from < starts.size(); from += length > 100 ? 37 : 1)
            for (size_t k : {size_t{0}, size_t{1}, size_t{5}, size_t{16}, size_t{63}, size_t{64}, size_t{700}}) {
                const size_t want = from + k < starts.size() ? starts[from + k] : text.size();
                ASSERT_EQ(utf8_advance(text.data(), text.size(), starts[from], k), want) << "from " << from << ", k " << k;
            }
    }
    EXPECT_EQ(utf8_count(std::string(5000, 'x').data(), 5000), 5000u);
}

}  // namespace
}  // namespace orvik

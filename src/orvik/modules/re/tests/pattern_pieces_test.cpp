// The literal characters, repetition counts and inline flags of the pattern translation.
#include <gtest/gtest.h>

#include <string>

#include "orvik/modules/re/pattern_pieces.h"

namespace orvik {
namespace {

TEST(PatternPiecesTest, LiteralCharacters) {
    std::string out;
    for (uint32_t c : {uint32_t{'a'}, uint32_t{'.'}, uint32_t{'b'}, uint32_t{'_'}, uint32_t{0xE9}, uint32_t{' '},
                       uint32_t{'{'}, uint32_t{0x7F}, uint32_t{'Z'}, uint32_t{'7'}})
        write_pattern_char(out, c);
    EXPECT_EQ(out, "a\\x{2e}b_\xc3\xa9\\x{20}\\x{7b}\\x{7f}Z7");
    // No scalar value: a class that matches nothing.
    for (uint32_t c : {0xD800u, 0xDFFFu, 0x110000u}) {
        std::string none;
        write_pattern_char(none, c);
        EXPECT_EQ(none, "[^\\s\\S]") << c;
    }
    std::string emoji;
    write_pattern_scalar(emoji, U'\U0001F600');
    EXPECT_EQ(emoji, "\xf0\x9f\x98\x80");
}

TEST(PatternPiecesTest, RepetitionCounts) {
    EXPECT_EQ(parse_repeat_count("0"), 0u);
    EXPECT_EQ(parse_repeat_count("+12"), 12u);
    EXPECT_EQ(parse_repeat_count("4294967294"), 4294967294u);
    for (const char* refused : {"4294967295", "99999999999999999999", "+", "-", "1x", "-3"}) {
        std::expected<uint32_t, RunError> r = parse_repeat_count(refused);
        ASSERT_FALSE(r.has_value()) << refused;
        EXPECT_EQ(r.error().exc_type(), ExcType::OverflowError);
        EXPECT_EQ(r.error().message(), "the repetition number is too large");
    }
}

TEST(PatternPiecesTest, InlineFlagLetters) {
    EXPECT_EQ(inline_flag_letters(0), "");
    EXPECT_EQ(inline_flag_letters(8), "m");
    EXPECT_EQ(inline_flag_letters(2 | 8 | 16), "ims");
    EXPECT_EQ(inline_flag_letters(16 | 2 | 4 | 32), "is");  // other bits give no letter
}

}  // namespace
}  // namespace orvik

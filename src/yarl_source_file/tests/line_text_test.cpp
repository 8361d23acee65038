#include <gtest/gtest.h>

#include "yarl_source_file/line_text.h"

namespace yarl::source_file {
namespace {

TEST(LineText, TheLineHoldingAnOffset) {
    struct Case {
        std::string_view source;
        uint32_t offset;
        std::string_view line;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 1, "abc"},
        {"ab\ncd", 3, "cd"},
        {"ab\ncd", 2, "ab"},  // at the terminator: the line it ends
        {"ab\r\ncd\ref", 4, "cd"},
        {"ab\r\ncd\ref", 7, "ef"},
        {"ab\r\n", 4, ""},
        {"\xEF\xBB\xBFx = 1\ny", 4, "x = 1"},
        {"\xEF\xBB\xBFx", 3, "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_text_at(c.source, TextSize(c.offset)), c.line) << c.source;
}

TEST(LineText, FullLineEnds) {
    struct Case {
        std::string_view source;
        uint32_t offset;
        uint32_t end;
    };
    const Case cases[] = {
        {"", 0, 0}, {"abc", 0, 3}, {"ab\ncd", 0, 3}, {"ab\ncd", 3, 5}, {"ab\r\ncd", 1, 4},
        {"ab\rcd", 2, 3}, {"ab\r", 0, 3}, {"a\n\nb", 2, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(full_line_end_at(c.source, TextSize(c.offset)).raw, c.end) << c.source;
}

TEST(LineTextDeathTest, OffsetsInsideACharacterStop) {
    EXPECT_EXIT(full_line_end_at("\xC3\xA9", TextSize(1)), ::testing::ExitedWithCode(101), "character boundary");
}

}  // namespace
}  // namespace yarl::source_file

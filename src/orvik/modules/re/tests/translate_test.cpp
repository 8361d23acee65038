// The engine text the translation writes for each construct, and the errors that carry no
// position or are raised by the final checks (the positioned texts are checked against CPython
// in re_goldens_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "orvik/modules/re/translate.h"

namespace orvik {
namespace translate_test {

struct TranslationCase {
    const char* pattern;
    uint32_t flags;
    const char* text;
};

TEST(TranslateTest, EngineText) {
    const TranslationCase cases[] = {
        {"", 0, ""},
        {"a.b", 0, "a.b"},
        {"a b", 0, "a\\x{20}b"},
        {"\\.", 0, "\\x{2e}"},
        {"\\n", 0, "\\x{a}"},
        {"\xc3\xa9+", 0, "\xc3\xa9+"},
        {"{", 0, "\\x{7b}"},
        {"a{", 0, "a\\x{7b}"},
        {"a{x}", 0, "a\\x{7b}x\\x{7d}"},
        {"a{1,x}", 0, "a\\x{7b}1\\x{2c}x\\x{7d}"},
        {"a{}", 0, "a\\x{7b}\\x{7d}"},
        {"a{,3}", 0, "a{0,3}"},
        {"a{,}", 0, "a*"},
        {"a{0,1}", 0, "a?"},
        {"a{1,}", 0, "a+"},
        {"a{3,3}", 0, "a{3}"},
        {"a{2,}", 0, "a{2,}"},
        {"a{0}", 0, "a{0}"},
        {"a{2,5}?", 0, "a{2,5}?"},
        {"a*?", 0, "a*?"},
        {"a*+", 0, "a*+"},
        {"(?=a)*", 0, "(?=a)*"},
        {"a b #c", kReVerbose, "ab"},
        {"a\\ b", kReVerbose, "a\\x{20}b"},
        {"[ #]", kReVerbose, "[\\x{20}\\x{23}]"},
        {"\\ud800", 0, "[^\\s\\S]"},
        {"(a)(b)\\2", 0, "(a)(b)\\k<2>"},
        {"(?P<x>a)(?P=x)", 0, "(?P<x>a)\\k<1>"},
        {"(?P<x>a)(?(x)b|c)", 0, "(?P<x>a)(?(1)b|c)"},
        {"(?(2)a|b)(x)(y)", 0, "(?(2)a|b)(x)(y)"},
        {"\\141", 0, "a"},
        {"(?#note)a", 0, "a"},
        {"(?:a)(?>b)(?=c)(?!d)(?<=e)(?<!f)", 0, "(?:a)(?>b)(?=c)(?!d)(?<=e)(?<!f)"},
        {"\\A\\b\\B\\Z\\z\\d\\D\\s\\S\\w\\W", 0, "\\A\\b\\B\\z\\z\\d\\D\\s\\S\\w\\W"},
        {"(?i)abc", 0, "(?i)abc"},
        {"(?mi)a", 0, "(?im)a"},
        {"(?a)a", 0, "a"},
        {"(?u)a", 0, "a"},
        {"(?x) a b", 0, "ab"},
        {"(?x)a|b c", 0, "a|bc"},
        {"(?i)(?m)a", 0, "(?i)(?m)a"},
        {"(?i:a)", 0, "(?i:a)"},
        {"(?-i:a)", 0, "(?-i:a)"},
        {"(?s-i:a)", 0, "(?s-i:a)"},
        {"(?x:a b)", 0, "(?:ab)"},
        {"(?-x:a b)", kReVerbose, "(?:a\\x{20}b)"},
        // The scoped ASCII flag reaches the engine.
        {"(?a:\\w)", 0, "(?a:\\w)"},
        {"\\x41", 0, "A"},
        {"\\u00e9", 0, "\xc3\xa9"},
        {"\\N{LATIN SMALL LETTER A}", 0, "a"},
        {"\\%", 0, "\\x{25}"},
        {"\\0", 0, "\\x{0}"},
        {"\\07", 0, "\\x{7}"},
        {"\\t", 0, "\\x{9}"},
        {"[abc]", 0, "[abc]"},
        {"[^a]", 0, "[^a]"},
        {"[]a]", 0, "[\\x{5d}a]"},
        {"[a-]", 0, "[a\\x{2d}]"},
        {"[-a]", 0, "[\\x{2d}a]"},
        {"[a-z]", 0, "[a-z]"},
        {"[.]", 0, "[\\x{2e}]"},
        {"[\\w]", 0, "[\\w]"},
        {"[\\b]", 0, "[\\x{8}]"},
        {"[\\0]", 0, "[\\x{0}]"},
        {"[\\ud800]", 0, "[^\\s\\S]"},
        {"[^\\ud800]", 0, "[\\s\\S]"},
        {"[\\ud800-\\udfff]", 0, "[^\\s\\S]"},
        {"[a\\ud800-\\ud900b]", 0, "[ab]"},
        {"[\\ud900-\\ue001]", 0, "[\xee\x80\x80-\xee\x80\x81]"},
    };
    for (const TranslationCase& c : cases) {
        std::expected<PatternTranslation, RunError> t = translate_pattern(c.pattern, c.flags);
        ASSERT_TRUE(t.has_value()) << c.pattern << ": " << t.error().message().value_or("");
        EXPECT_EQ(t->text, c.text) << c.pattern;
    }
}

TEST(TranslateTest, GlobalFlagsReachTheResult) {
    EXPECT_EQ(translate_pattern("(?a)\\w", 0)->flags, kReAscii);
    EXPECT_EQ(translate_pattern("(?x)(?i)a", kReMultiline)->flags, kReMultiline | kReVerbose | kReIgnoreCase);
    EXPECT_EQ(translate_pattern("(?a:x)", 0)->flags, 0u);
}

struct ErrorCase {
    const char* pattern;
    uint32_t flags;
    ExcType type;
    const char* message;
};

TEST(TranslateTest, ErrorsWithoutPosition) {
    const ErrorCase cases[] = {
        {"(?<=a|bc)", 0, ExcType::RePatternError, "look-behind requires fixed-width pattern"},
        {"(?<=a*)", 0, ExcType::RePatternError, "look-behind requires fixed-width pattern"},
        {"(?<=a{4294967294}a{2})", 0, ExcType::RePatternError, "looks too much behind"},
        // A later syntax error comes first.
        {"(?<=a|bc)(", 0, ExcType::RePatternError, "missing ), unterminated subpattern at position 9"},
        {"(?a)(?u)", 0, ExcType::ValueError, "ASCII and UNICODE flags are incompatible"},
        {"a", kReAscii | kReUnicode, ExcType::ValueError, "ASCII and UNICODE flags are incompatible"},
        {"a", kReLocale, ExcType::ValueError, "cannot use LOCALE flag with a str pattern"},
        {"a{4294967295}", 0, ExcType::OverflowError, "the repetition number is too large"},
        {"(?(3)a)(x)", 0, ExcType::RePatternError, "invalid group reference 3 at position 3"},
    };
    for (const ErrorCase& c : cases) {
        std::expected<PatternTranslation, RunError> t = translate_pattern(c.pattern, c.flags);
        ASSERT_FALSE(t.has_value()) << c.pattern;
        EXPECT_EQ(t.error().exc_type(), c.type) << c.pattern;
        EXPECT_EQ(t.error().message().value_or(""), c.message) << c.pattern;
    }
}

TEST(TranslateTest, NestingLimit) {
    std::string ok(63, '(');
    ok += 'a';
    ok += std::string(63, ')');
    EXPECT_TRUE(translate_pattern(ok, 0).has_value());
    std::string deep(64, '(');
    deep += 'a';
    deep += std::string(64, ')');
    std::expected<PatternTranslation, RunError> t = translate_pattern(deep, 0);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message().value_or(""), "pattern too deeply nested at position 63");
}

TEST(TranslateTest, PositionsWithLines) {
    const std::u32string pattern = U"a\nb(";
    EXPECT_EQ(pattern_error_at(3, "m", pattern).message().value_or(""), "m at position 3 (line 2, column 2)");
    EXPECT_EQ(pattern_error_at(0, "m", pattern).message().value_or(""), "m at position 0 (line 1, column 1)");
    EXPECT_EQ(pattern_error_at(9, "m", pattern).message().value_or(""), "m at position 9 (line 2, column 8)");
    EXPECT_EQ(pattern_error_at(3, "m", U"abc").message().value_or(""), "m at position 3");
    // A trailing backslash inside a set while octal digits are taken.
    EXPECT_EQ(translate_pattern("[\\12\\", 0).error().message().value_or(""), "bad escape (end of pattern) at position 4");
}

}  // namespace translate_test
}  // namespace orvik

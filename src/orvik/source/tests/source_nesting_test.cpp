#include "orvik/source/source_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace orvik {
namespace {

using yarl::parser::Mode;

std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Long enough to be scanned; a comment changes no depth.
std::string padded(std::string text) { return text + "\n#" + std::string(220, 'x') + "\n"; }

struct ScanCase {
    const char* what;
    std::string text;
    int64_t refused_at;  // the start of the token the scan stops at; -1 when accepted
};

TEST(NestingPreScan, EstimatesTheParsersDepthFromTheTokens) {
    const std::string deep_brackets = repeat("[", 300) + repeat("]", 300);
    const ScanCase cases[] = {
        {"200 brackets", padded(repeat("(", 200) + repeat(")", 200)), -1},
        {"201 brackets", padded(repeat("(", 201) + repeat(")", 201)), 200},
        {"a closed bracket gives its level back", padded(repeat("(", 150) + repeat(")", 150) + repeat("(", 150)), -1},
        {"a chain of ** counts each", padded("a" + repeat("**a", 201)), 1 + 3 * 200},
        {"a binary operator ends the chain", padded("a" + repeat("**a+a", 300)), -1},
        {"prefix minus signs count", padded(repeat("-", 201) + "x"), 200},
        {"minus between operands does not", padded("x" + repeat("-x", 300)), -1},
        {"after case every sign is a prefix", padded("match x:\n case 1" + repeat("-1", 250) + ":\n  pass"), 16 + 2 * 199},
        {"the line ends the case rule", padded("match x:\n case 1:\n  y = 1" + repeat("-1", 250)), -1},
        {"else adds two until the statement ends", padded(repeat("a if b else ", 100) + "c\n" + repeat("a if b else ", 100) + "c"), -1},
        {"the 101st else of a statement is too deep", padded(repeat("a if b else ", 101) + "c"), 7 + 12 * 100},
        {"a lambda's colon adds two, the comma between parameters nothing",
         padded(repeat("lambda a, b: ", 101) + "0"), 11 + 13 * 100},
        {"a ) with only the bottom level changes nothing", padded(")))" + repeat("(", 200)), -1},
        {"an indented block with 199 brackets", padded("if a:\n x = " + repeat("(", 199) + "1" + repeat(")", 199)), -1},
        {"indentation counts a level per indent", padded("if a:\n x = " + repeat("(", 200) + "1" + repeat(")", 200)), 11 + 199},
        {"bytes literals are not looked into", padded("b'" + deep_brackets + "'"), -1},
        {"string contents are scanned as expressions", padded("x = '" + deep_brackets + "'"), 4},
        {"and triple-quoted ones too", padded("x = '''" + deep_brackets + "'''"), 4},
        {"an unterminated string is left alone", padded("x = '" + deep_brackets), -1},
        // The f-string is one level, each field and bracket one more: the 100th ( is the 201st.
        {"f-string fields open levels", padded("f'" + repeat("{(", 100) + "x" + repeat(")}", 100) + "'"), 3 + 2 * 99},
        // f-string 1, field 2, its format spec 3, the nested field 4: the 197th ( is the 201st.
        {"a format spec adds one at its colon", padded("f'{x:{" + repeat("(", 197) + "y" + repeat(")", 197) + "}}'"), 6 + 196},
        {"a format spec within the limit", padded("f'{x:{" + repeat("(", 196) + "y" + repeat(")", 196) + "}}'"), -1},
    };
    for (const ScanCase& c : cases) {
        const auto result = check_source_nesting(c.text, Mode::Module, 0);
        if (c.refused_at < 0) {
            EXPECT_FALSE(result.has_value()) << c.what << " at " << (result ? result->start().raw : 0);
        } else {
            ASSERT_TRUE(result.has_value()) << c.what;
            EXPECT_EQ(result->start().raw, static_cast<uint32_t>(c.refused_at)) << c.what;
        }
    }
}

TEST(NestingPreScan, ShortTextsAreNotScannedAndStringLevelsAreBounded) {
    // 200 bytes: accepted whatever they hold; 201 bytes are scanned.
    EXPECT_FALSE(check_source_nesting(repeat("(", 200), Mode::Module, 0).has_value());
    EXPECT_TRUE(check_source_nesting(repeat("(", 201), Mode::Module, 0).has_value());
    // Past level 8 a long text is refused as a whole.
    const std::string text(250, 'x');
    EXPECT_FALSE(check_source_nesting(text, Mode::Expression, 8).has_value());
    const auto refused = check_source_nesting(text, Mode::Expression, 9);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->start().raw, 0u);
    EXPECT_EQ(refused->end().raw, 250u);
}

}  // namespace
}  // namespace orvik

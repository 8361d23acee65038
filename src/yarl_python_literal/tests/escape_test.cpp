// Quote choice, measured lengths, escaped bodies, displays and the ambiguity escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_python_literal/escape.h"

namespace yarl::literal {
namespace {

std::string body(const StrEscaper& e) {
    std::string out;
    e.write_body(out);
    return out;
}

TEST(ChooseQuote, SwitchesOnlyForThePreferredQuoteAlone) {
    struct Case {
        uint64_t singles, doubles;
        Quote preferred;
        QuoteChoice expected;
    };
    const Case cases[] = {
        {0, 0, Quote::Single, {Quote::Single, 0}},
        {0, 0, Quote::Double, {Quote::Double, 0}},
        {2, 0, Quote::Single, {Quote::Double, 0}},
        {2, 1, Quote::Single, {Quote::Single, 2}},
        {0, 3, Quote::Single, {Quote::Single, 0}},
        {1, 3, Quote::Double, {Quote::Double, 3}},
        {0, 3, Quote::Double, {Quote::Single, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_quote(c.singles, c.doubles, c.preferred), c.expected) << c.singles << " " << c.doubles;
}

TEST(StrEscaper, MeasuresAndWritesBodies) {
    struct Case {
        std::string text;
        Quote preferred;
        Quote quote;
        uint64_t len;
        std::string body;
    };
    const Case cases[] = {
        {"", Quote::Double, Quote::Double, 0, ""},
        {"a'b", Quote::Single, Quote::Double, 3, "a'b"},
        {"a'b\"c", Quote::Double, Quote::Double, 6, "a'b\\\"c"},
        {"a'b\"c", Quote::Single, Quote::Single, 6, "a\\'b\"c"},
        {"\t\n\r", Quote::Single, Quote::Single, 6, "\\t\\n\\r"},
        {"back\\slash", Quote::Single, Quote::Single, 11, "back\\\\slash"},
        {std::string("\0", 1), Quote::Single, Quote::Single, 4, "\\x00"},
        {"\x7f\x1b", Quote::Single, Quote::Single, 8, "\\x7f\\x1b"},
        {"\u00e9", Quote::Single, Quote::Single, 2, "\u00e9"},
        {"\u00a0", Quote::Single, Quote::Single, 4, "\\xa0"},
        {"\u00ad", Quote::Single, Quote::Single, 4, "\\xad"},
        {"\u200b", Quote::Single, Quote::Single, 6, "\\u200b"},
        {"\U000E0001", Quote::Single, Quote::Single, 10, "\\U000e0001"},
        {"\U0001F600", Quote::Single, Quote::Single, 4, "\U0001F600"},
        {"\u0378", Quote::Single, Quote::Single, 6, "\\u0378"},    // unassigned
        {"\ue000", Quote::Single, Quote::Single, 6, "\\ue000"},    // private use
        {"\u2028x", Quote::Single, Quote::Single, 7, "\\u2028x"},  // line separator
    };
    for (const Case& c : cases) {
        StrEscaper e(c.text, c.preferred);
        EXPECT_EQ(e.layout().quote, c.quote) << c.text;
        EXPECT_EQ(e.layout().escaped_len, c.len) << c.text;
        EXPECT_EQ(body(e), c.body) << c.text;
        EXPECT_EQ(e.is_unchanged(), c.body == c.text) << c.text;
        EXPECT_FALSE(e.forced().has_value());
    }
}

TEST(StrEscaper, FixedQuoteNeverSwitches) {
    StrEscaper e = StrEscaper::with_fixed_quote("it's", Quote::Single);
    EXPECT_EQ(e.layout().quote, Quote::Single);
    EXPECT_EQ(e.layout().escaped_len, 5u);
    EXPECT_EQ(body(e), "it\\'s");
    EXPECT_EQ(body(StrEscaper::with_fixed_quote("say \"x\"", Quote::Double)), "say \\\"x\\\"");
    EXPECT_TRUE(StrEscaper::with_fixed_quote("say \"x\"", Quote::Single).is_unchanged());
}

TEST(StrEscaper, SinkRefusalStopsTheWriting) {
    StrEscaper e("a\tb\tc", Quote::Single);
    std::vector<std::string> pieces;
    bool ok = e.write_body([&](std::string_view piece) {
        pieces.emplace_back(piece);
        return pieces.size() < 2;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "\\t"}));
}

TEST(LiteralDisplay, WritesQuotesAroundTheBody) {
    EXPECT_EQ(StrLiteralDisplay{StrEscaper("", Quote::Double)}.to_string(), "\"\"");
    // Triple quotes change only the delimiters: the quote and the line feed stay escaped.
    StrEscaper mixed("a'\"\n", Quote::Single);
    EXPECT_EQ((StrLiteralDisplay{mixed, true}).to_string(), "'''a\\'\"\\n'''");
    EXPECT_EQ(BytesLiteralDisplay{BytesEscaper("it's", Quote::Single)}.to_string(), "b\"it's\"");
    EXPECT_EQ((BytesLiteralDisplay{BytesEscaper("x", Quote::Double), true}).to_string(), "b\"\"\"x\"\"\"");
}

TEST(BytesEscaper, MeasuresAndWritesBodies) {
    struct Case {
        std::string bytes;
        Quote preferred;
        Quote quote;
        uint64_t len;
        std::string body;
    };
    const Case cases[] = {
        {"", Quote::Single, Quote::Single, 0, ""},
        {std::string("\x00\x7f\xff", 3), Quote::Single, Quote::Single, 12, "\\x00\\x7f\\xff"},
        {"it's", Quote::Single, Quote::Double, 4, "it's"},
        {"'\"", Quote::Single, Quote::Single, 3, "\\'\""},
        {"'\"", Quote::Double, Quote::Double, 3, "'\\\""},
        {"\t\\\r\n", Quote::Single, Quote::Single, 8, "\\t\\\\\\r\\n"},
        {"\xc3\xa9", Quote::Single, Quote::Single, 8, "\\xc3\\xa9"},
    };
    for (const Case& c : cases) {
        BytesEscaper e(c.bytes, c.preferred);
        EXPECT_EQ(e.layout().quote, c.quote) << c.body;
        EXPECT_EQ(e.layout().escaped_len, c.len) << c.body;
        std::string out;
        e.write_body(out);
        EXPECT_EQ(out, c.body);
    }
}

// The ambiguity escapes: which characters are forced, and the written body.
TEST(AmbiguityEscapes, EscapeWhatWouldMergeOrVanish) {
    struct Case {
        std::string text;
        std::vector<uint32_t> forced;
        std::string body;
    };
    const Case cases[] = {
        {"e\u0301", {1}, "e\\u0301"},           // not in NFC: the mark is escaped
        {"\u00e9", {}, "\u00e9"},               // precomposed: kept
        {"a\u2800b", {1}, "a\\u2800b"},         // blank braille pattern
        {"a\u034fb", {1}, "a\\u034fb"},         // default-ignorable, printable
        {"\u0301x", {0}, "\\u0301x"},           // a mark right after the opening quote
        {"\t\u0301", {1}, "\\t\\u0301"},        // a mark after an escape
        {"x\u0d4e", {1}, "x\\u0d4e"},           // a prepended character before the closing quote
        {"\u0d4e\tx", {0}, "\\u0d4e\\tx"},      // ... and before an escape
        {"\u1100\u1161", {3}, "\u1100\\u1161"}, // a jamo pair NFC would compose
        {"\u00e9\u0301", {}, "\u00e9\u0301"},   // NFC already (no composition of the two)
        {"\u00e0\u0301b", {}, "\u00e0\u0301b"},
        // The offending mark, the marks after it, and nothing from the next base on.
        {"A\u030a\u0301bc", {1, 3}, "A\\u030a\\u0301bc"},
    };
    for (const Case& c : cases) {
        StrEscaper e = StrEscaper(c.text, Quote::Single).with_ambiguity_escapes();
        ASSERT_TRUE(e.forced().has_value()) << c.body;
        EXPECT_EQ(*e.forced(), c.forced) << c.body;
        std::string out = body(e);
        EXPECT_EQ(out, c.body);
        EXPECT_EQ(e.layout().escaped_len, out.size()) << c.body;
    }
}

TEST(AmbiguityEscapes, AsciiIsUntouchedAndASecondRunChangesNothing) {
    StrEscaper ascii = StrEscaper("plain 'text'", Quote::Double).with_ambiguity_escapes();
    EXPECT_FALSE(ascii.forced().has_value());
    EXPECT_TRUE(ascii.is_unchanged());

    StrEscaper once = StrEscaper("\u0301e\u0301\u2800", Quote::Single).with_ambiguity_escapes();
    StrEscaper twice = StrEscaper(once).with_ambiguity_escapes();
    EXPECT_EQ(once.forced(), twice.forced());
    EXPECT_EQ(once.layout().escaped_len, twice.layout().escaped_len);
    EXPECT_EQ(body(once), body(twice));
}

}  // namespace
}  // namespace yarl::literal

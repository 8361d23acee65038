#include "orvik/types/unicode_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Agreement with str.strip() over every code point (the set of stripped ones comes from CPython).
TEST(WhitespaceTest, StripAgreesWithPythonOverEveryCodePoint) {
    std::set<char32_t> stripped;
    for (const std::string& line : testing::data_lines("types/tests/data/strip_whitespace.txt"))
        stripped.insert(static_cast<char32_t>(std::stoul(line, nullptr, 16)));
    ASSERT_EQ(stripped.size(), 29u);
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const std::string cp = utf8(c);
        const std::string text = cp + "x" + cp;
        const bool ws = stripped.count(c) != 0;
        ASSERT_EQ(is_python_whitespace(c), ws) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(strip_whitespace(text), ws ? "x" : text) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(lstrip_whitespace(text), ws ? "x" + cp : text) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(rstrip_whitespace(text), ws ? cp + "x" : text) << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(WhitespaceTest, TrimmingCases) {
    const struct {
        std::string text, strip, lstrip, rstrip;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\xc2\xa0x\xe3\x80\x80", "x", "x\xe3\x80\x80", "\xc2\xa0x"},  // U+00A0 and U+3000 go
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx", "\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // U+200B stays
        {" \t\n\r\x0b\x0c ", "", "", ""},
        {"", "", "", ""},
        {"\xc3\xa9 ", "\xc3\xa9", "\xc3\xa9 ", "\xc3\xa9"},  // a two-byte character before a space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strip_whitespace(c.text), c.strip);
        EXPECT_EQ(lstrip_whitespace(c.text), c.lstrip);
        EXPECT_EQ(rstrip_whitespace(c.text), c.rstrip);
    }
    // The result is a view into the input.
    const std::string text = "  abc ";
    EXPECT_EQ(strip_whitespace(text).data(), text.data() + 2);
}

TEST(DigitFieldsTest, RangesOfTheThreeReaders) {
    const struct {
        const char* text;
        size_t pos;
        std::optional<uint8_t> minute, day, hour;
    } cases[] = {
        {"59", 0, 59, std::nullopt, std::nullopt},
        {"60", 0, std::nullopt, std::nullopt, std::nullopt},
        {"00", 0, 0, std::nullopt, 0},
        {"01", 0, 1, 1, 1},
        {"31", 0, 31, 31, std::nullopt},
        {"32", 0, 32, std::nullopt, std::nullopt},
        {"23", 0, 23, 23, 23},
        {"24", 0, 24, 24, std::nullopt},
        {"19", 0, 19, 19, 19},
        {"T12:34", 4, 34, std::nullopt, std::nullopt},
        {"x9", 0, std::nullopt, std::nullopt, std::nullopt},
        {"1a", 0, std::nullopt, std::nullopt, std::nullopt},
        {"12", 1, std::nullopt, std::nullopt, std::nullopt},  // the second digit is missing
        {"12", 2, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "@" + std::to_string(c.pos));
        EXPECT_EQ(read_two_digit_minute(c.text, c.pos), c.minute);
        EXPECT_EQ(read_two_digit_day(c.text, c.pos), c.day);
        EXPECT_EQ(read_two_digit_hour(c.text, c.pos), c.hour);
    }
}


// Every code point's case mappings and predicates agree with CPython 3.14 (Unicode 16.0): the
// golden holds one FNV-1a hash per block of 128 code points (strings/tests/data/char_types.py).
TEST(CharTypesTest, EveryCodePointAgreesWithPython314) {
    const std::vector<std::string> lines = testing::data_lines("strings/tests/data/char_types.txt");
    ASSERT_EQ(lines.size(), 0x110000u / 128);
    size_t mismatches = 0;
    for (uint32_t block = 0; block < lines.size(); ++block) {
        uint64_t h = 0xcbf29ce484222325ull;
        auto feed = [&](std::string_view data) {
            for (unsigned char b : data) h = (h ^ b) * 0x100000001b3ull;
        };
        for (char32_t c = block * 128; c < block * 128 + 128; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::string s = utf8(c);
            for (CaseOp op : {CaseOp::Lower, CaseOp::Upper, CaseOp::Title, CaseOp::Casefold}) {
                feed(*text_case(op, s, nullptr));
                feed(std::string_view("\0", 1));
            }
            const bool answers[] = {text_isalpha(s),     text_isdecimal(s), text_isdigit(s),     text_isnumeric(s),
                                    text_isspace(s),     text_isprintable(s), text_islower(s),    text_isupper(s),
                                    text_istitle(s),     text_isidentifier(s), text_isidentifier("a" + s),
                                    text_isalnum(s)};
            for (bool a : answers) feed(a ? "1" : "0");
            feed("\1");
        }
        if (fmt::format("{:016x}", h) != lines[block]) {
            if (++mismatches <= 20) ADD_FAILURE() << fmt::format("block {:#x} (U+{:04X})", block, block * 128);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// The case rules that depend on context: final sigma, titlecase letters, multi-character maps.
TEST(CharTypesTest, CaseRules) {
    const struct {
        CaseOp op;
        const char* in;
        const char* out;
    } cases[] = {
        {CaseOp::Upper, "ß", "SS"},           {CaseOp::Casefold, "straße", "strasse"},
        {CaseOp::Capitalize, "ß", "Ss"},      {CaseOp::Title, "ß", "Ss"},
        {CaseOp::Upper, "ﬀ", "FF"},           {CaseOp::Lower, "İ", "i̇"},
        {CaseOp::Lower, "ΟΔΟΣ ΟΔΟΣ", "οδος οδος"}, {CaseOp::Lower, "Σ", "σ"},
        {CaseOp::Casefold, "ΟΔΟΣ", "οδοσ"},   {CaseOp::Swapcase, "ΟΔΟΣ", "οδος"},
        {CaseOp::Lower, "ΑΣ\u0301Α", "ασ\u0301α"}, {CaseOp::Lower, "ΑΣ\u0301", "ας\u0301"},
        {CaseOp::Lower, "1Σ", "1σ"},          {CaseOp::Lower, "Α'Σ'", "α'ς'"},
        {CaseOp::Title, "hello world", "Hello World"}, {CaseOp::Title, "they're", "They'Re"},
        {CaseOp::Capitalize, "aBC", "Abc"},   {CaseOp::Capitalize, "ǆ", "ǅ"},
        {CaseOp::Title, "ǆ", "ǅ"},            {CaseOp::Upper, "ǅ", "Ǆ"},
        {CaseOp::Swapcase, "ǅ", "ǅ"},         {CaseOp::Title, "ΣΑΣ ΣΑΣ", "Σας Σας"},
    };
    for (const auto& c : cases) EXPECT_EQ(*text_case(c.op, c.in, nullptr), c.out) << c.in;
    EXPECT_FALSE(text_isalpha(""));
    EXPECT_FALSE(text_islower(""));
    EXPECT_TRUE(text_isprintable(""));
    EXPECT_TRUE(text_istitle("1A"));
    EXPECT_FALSE(text_istitle("HeLLo"));
    EXPECT_TRUE(text_isidentifier("_a1"));
    EXPECT_FALSE(text_isidentifier("1a"));
}

// Big texts are checked against the memory limit before their output is taken.
TEST(CharTypesTest, LargeTextsHonourTheMemoryLimit) {
    TrackerLimits limits;
    limits.max_memory = 1000;
    ResourceTracker tracker(limits);
    const std::string ascii(200'000, 'a');
    EXPECT_FALSE(text_case(CaseOp::Upper, ascii, &tracker));
    const std::string greek(10'000, 'x');
    EXPECT_FALSE(text_case(CaseOp::Title, greek, &tracker));
    EXPECT_TRUE(text_case(CaseOp::Title, "small", &tracker));
}

}  // namespace
}  // namespace orvik

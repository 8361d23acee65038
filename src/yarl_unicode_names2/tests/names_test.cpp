// The character-name lookup: stored names, aliases and the rules for Hangul syllables and
// CJK unified ideographs; and every name CPython 3.11 knows (Unicode 14.0) through a golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "yarl_unicode_names2/names.h"

namespace yarl::unicode_names2 {
namespace {

struct Case {
    const char* name;
    std::optional<char32_t> expected;
};

TEST(CharacterByName, Cases) {
    const Case cases[] = {
        {"LATIN SMALL LETTER A", U'a'},
        {"latin small letter a", U'a'},
        {"Latin Small Letter A", U'a'},
        {"LATIN CAPITAL LETTER A", U'A'},
        {"DIGIT ONE", U'1'},
        {"EM DASH", 0x2014},
        {"ARABIC-INDIC DIGIT ZERO", 0x0660},
        {"MINUS-OR-PLUS SIGN", 0x2213},
        {"TIBETAN MARK TSA -PHRU", 0x0F39},
        {"HANGUL JUNGSEONG O-E", 0x1180},
        // Aliases: control names, abbreviations, corrections, alternates, figments.
        {"LF", 0x0A},
        {"NEW LINE", 0x0A},
        {"EOL", 0x0A},
        {"NULL", 0x00},
        {"BYTE ORDER MARK", 0xFEFF},
        {"PRESENTATION FORM FOR VERTICAL RIGHT WHITE LENTICULAR BRACKET", 0xFE18},
        {"PRESENTATION FORM FOR VERTICAL RIGHT WHITE LENTICULAR BRAKCET", 0xFE18},
        {"PADDING CHARACTER", 0x80},
        // Hangul syllables by rule.
        {"HANGUL SYLLABLE GA", 0xAC00},
        {"HANGUL SYLLABLE GAG", 0xAC01},
        {"HANGUL SYLLABLE A", 0xC544},
        {"HANGUL SYLLABLE HIH", 0xD7A3},
        {"HANGUL SYLLABLE GAX", std::nullopt},
        {"HANGUL SYLLABLE ", std::nullopt},
        {"HANGUL SYLLABLE GGGA", std::nullopt},
        // CJK unified ideographs by rule, in the ranges of Unicode 17.0.
        {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
        {"cjk unified ideograph-4e00", 0x4E00},
        {"CJK UNIFIED IDEOGRAPH-33479", 0x33479},
        {"CJK UNIFIED IDEOGRAPH-2EE5D", 0x2EE5D},
        {"CJK UNIFIED IDEOGRAPH-4DC0", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-033479", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E0G", std::nullopt},
        // Names formed from ranges elsewhere are not names here.
        {"TANGUT IDEOGRAPH-17000", std::nullopt},
        // Whole names only, no trimming.
        {"LATIN SMALL LETTER A WITH", std::nullopt},
        {"LATIN SMALL LETTER AB", std::nullopt},
        {" LATIN SMALL LETTER A", std::nullopt},
        {"LATIN SMALL LETTER", std::nullopt},
        {"", std::nullopt},
        {"DASH", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character_by_name(c.name), c.expected) << c.name;
    }
    // The SSYEOSS syllable: SS (10), YEO (6), SS (20).
    EXPECT_EQ(character_by_name("HANGUL SYLLABLE SSYEOSS"), char32_t(0xAC00 + (10 * 21 + 6) * 28 + 20));
}

TEST(CharacterByName, LengthLimit) {
    std::string longest(89, 'A');
    EXPECT_EQ(character_by_name(longest), std::nullopt);
    EXPECT_EQ(character_by_name(std::string(90, 'A')), std::nullopt);
}

TEST(CharacterName, PiecesJoinToTheName) {
    EXPECT_EQ(character_name(U'A'), "LATIN CAPITAL LETTER A");
    EXPECT_EQ(character_name(0x0660), "ARABIC-INDIC DIGIT ZERO");
    EXPECT_EQ(character_name(0x4E00), "CJK UNIFIED IDEOGRAPH-4E00");
    EXPECT_EQ(character_name(0x20000), "CJK UNIFIED IDEOGRAPH-20000");
    EXPECT_EQ(character_name(0xAC01), "HANGUL SYLLABLE GAG");
    EXPECT_EQ(character_name(0xC544), "HANGUL SYLLABLE A");
    EXPECT_EQ(character_name(0x0378), std::nullopt);    // unassigned
    EXPECT_EQ(character_name(0x17000), std::nullopt);   // Tangut: no name of its own
    EXPECT_EQ(character_name(0x110000), std::nullopt);
}

TEST(CharacterName, TableSizes) {
    TableSizes sizes = table_sizes();
    EXPECT_EQ(sizes.stored_names, 40470u);
    EXPECT_EQ(sizes.aliases, 481u);
}

// Every stored name resolves to its own code point, in upper and in lower case.
TEST(CharacterName, EveryStoredNameRoundTrips) {
    uint32_t stored = 0;
    size_t longest = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xAC00 && c <= 0xD7A3) continue;
        auto name = character_name(c);
        if (!name || name->starts_with("CJK UNIFIED IDEOGRAPH-")) continue;
        ++stored;
        longest = std::max(longest, name->size());
        ASSERT_EQ(character_by_name(*name), c) << *name;
        std::string lower = *name;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        ASSERT_EQ(character_by_name(lower), c) << lower;
        // One character more is no name of this code point.
        ASSERT_NE(character_by_name(*name + "X"), std::optional<char32_t>(c)) << *name;
    }
    EXPECT_EQ(stored, table_sizes().stored_names);
    EXPECT_EQ(longest, 88u);
}

// The names that CPython 3.11's unicodedata (Unicode 14.0) gives, as ranges of named code
// points and a digest of "code point name" lines (tests/cpython_names.py writes the golden).
TEST(CharacterName, AgreesWithCPython) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden(std::string(repo) + "/src/yarl_unicode_names2/tests/cpython_names.txt");
    ASSERT_TRUE(golden) << "missing cpython_names.txt";
    std::string line;
    uint64_t expected_digest = 0;
    uint64_t expected_count = 0;
    uint64_t digest = 0xcbf29ce484222325ull;
    uint64_t count = 0;
    auto feed = [&](std::string_view text) {
        for (char c : text) digest = (digest ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    };
    while (std::getline(golden, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "digest") {
            in >> std::hex >> expected_digest >> std::dec >> expected_count;
            continue;
        }
        unsigned long first = 0, last = 0;
        in >> std::hex >> first >> last;
        for (char32_t c = static_cast<char32_t>(first); c <= last; ++c) {
            auto name = character_name(c);
            ASSERT_TRUE(name.has_value()) << std::hex << uint32_t(c);
            ASSERT_EQ(character_by_name(*name), c) << *name;
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%X ", uint32_t(c));
            feed(buffer);
            feed(*name);
            feed("\n");
            ++count;
        }
    }
    EXPECT_EQ(count, expected_count);
    EXPECT_EQ(digest, expected_digest) << "the names differ from CPython's";
}

}  // namespace
}  // namespace yarl::unicode_names2

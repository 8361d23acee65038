// The unicodedata answers against CPython 3.14's (Unicode 16.0.0) for every code point, for
// random strings that compose, decompose and reorder, and for names given to lookup; goldens
// from data/make_goldens.py.
#include "orvik/modules/unicodedata/unicode_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/test_data.h"
#include "ucd/ucd.h"

namespace orvik {
namespace {

constexpr NormalizationForm kForms[] = {NormalizationForm::NFC, NormalizationForm::NFD, NormalizationForm::NFKC,
                                        NormalizationForm::NFKD};

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(std::string_view bytes) {
        for (char b : bytes) h = (h ^ static_cast<unsigned char>(b)) * 0x100000001b3ull;
    }
};

std::string hex64(uint64_t v) {
    char buffer[17];
    snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

TEST(UnicodeAnswers, EveryCodePointAsCPythonAnswers) {
    const std::vector<std::string> lines = testing::data_lines("modules/unicodedata/tests/data/code_points.txt");
    ASSERT_EQ(lines.size(), 0x110000u / 512);
    size_t failures = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string_view> f = testing::split_tabs(line);
        ASSERT_EQ(f.size(), 4u) << line;
        const char32_t first = static_cast<char32_t>(std::stoul(std::string(f[0]), nullptr, 16));
        Fnv properties, names, forms;
        for (char32_t c = first; c < first + 512; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            properties.add(unicode_category(c));
            properties.add(std::string_view("\0", 1));
            properties.add(std::to_string(unicode_combining(c)));
            properties.add(std::string_view("\0", 1));
            if (std::optional<std::string> name = unicode_name(c)) {
                names.add(*name);
                names.add(std::string_view("\0", 1));
            } else {
                names.add("\1");
            }
            std::string one;
            ucd::append_utf8(one, c);
            for (NormalizationForm form : kForms) {
                forms.add(ucd::to_utf8(unicode_normalize(form, one)));
                forms.add(std::string_view("\0", 1));
            }
            for (NormalizationForm form : kForms) forms.add(unicode_is_normalized(form, one) ? "1" : "0");
        }
        const bool ok = hex64(properties.h) == f[1] && hex64(names.h) == f[2] && hex64(forms.h) == f[3];
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << "code points from " << f[0] << ":" << (hex64(properties.h) == f[1] ? "" : " categories")
                          << (hex64(names.h) == f[2] ? "" : " names")
                          << (hex64(forms.h) == f[3] ? "" : " normalisation");
        }
    }
    EXPECT_EQ(failures, 0u);
}

TEST(UnicodeAnswers, StringsAsCPythonNormalisesThem) {
    const std::vector<std::string> lines = testing::data_lines("modules/unicodedata/tests/data/strings.txt");
    ASSERT_GT(lines.size(), 1000u);
    size_t failures = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string_view> f = testing::split_tabs(line);
        ASSERT_EQ(f.size(), 6u) << line;
        const std::string text = testing::unhex(f[0]);
        std::string verdicts;
        bool ok = true;
        for (size_t k = 0; k < 4; ++k) {
            const std::string expected = f[k + 1] == "=" ? text : testing::unhex(f[k + 1]);
            ok = ok && ucd::to_utf8(unicode_normalize(kForms[k], text)) == expected;
            verdicts += unicode_is_normalized(kForms[k], text) ? '1' : '0';
        }
        if ((!ok || verdicts != f[5]) && ++failures <= 10)
            ADD_FAILURE() << "string " << f[0] << ": is_normalized " << verdicts << ", CPython " << f[5];
    }
    EXPECT_EQ(failures, 0u);
}

TEST(UnicodeAnswers, LookupsAsCPythonFindsThem) {
    const std::vector<std::string> lines = testing::data_lines("modules/unicodedata/tests/data/lookups.txt");
    ASSERT_GT(lines.size(), 450u);
    for (const std::string& line : lines) {
        const std::vector<std::string_view> f = testing::split_tabs(line);
        ASSERT_EQ(f.size(), 2u) << line;
        const std::string name = testing::unhex(f[0]);
        std::optional<char32_t> found = unicode_lookup(name);
        // A named sequence ("seq") stands for several characters: no character here.
        if (f[1] == "-" || f[1] == "seq") {
            EXPECT_FALSE(found) << name;
        } else {
            EXPECT_EQ(found, static_cast<char32_t>(std::stoul(std::string(f[1]), nullptr, 16))) << name;
        }
    }
}

// Every name leads back to its character, in upper case and (for the stored names) in lower.
TEST(UnicodeAnswers, EveryNameLooksUpItsCharacter) {
    size_t named = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        std::optional<std::string> name = unicode_name(c);
        if (!name) continue;
        ++named;
        EXPECT_EQ(unicode_lookup(*name), c) << *name;
        if (name->starts_with("HANGUL SYLLABLE ") || name->starts_with("CJK UNIFIED IDEOGRAPH-")) continue;
        std::string lower = *name;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        EXPECT_EQ(unicode_lookup(lower), c) << lower;
    }
    EXPECT_GT(named, 140000u);
}

TEST(UnicodeAnswers, NormalizationFormNames) {
    struct Case {
        std::string_view text;
        std::optional<NormalizationForm> form;
    } cases[] = {
        {"NFC", NormalizationForm::NFC}, {"NFD", NormalizationForm::NFD},   {"NFKC", NormalizationForm::NFKC},
        {"NFKD", NormalizationForm::NFKD}, {"nfkc", std::nullopt},          {"NFKC ", std::nullopt},
        {"", std::nullopt},              {"NFK", std::nullopt},             {"Nfc", std::nullopt},
    };
    for (const Case& c : cases) {
        std::expected<NormalizationForm, RunError> parsed = parse_normalization_form(c.text);
        if (c.form) {
            EXPECT_EQ(parsed, *c.form) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().exc_type(), ExcType::ValueError);
            EXPECT_EQ(parsed.error().message().value_or(""), "invalid normalization form");
        }
    }
}

TEST(UnicodeAnswers, TextEqualsNormalized) {
    struct Case {
        std::string_view text;
        NormalizationForm form;
        std::string_view source;
        bool equal;
    } cases[] = {
        {"", NormalizationForm::NFC, "", true},
        {"\xc3\xa9", NormalizationForm::NFC, "e\xcc\x81", true},
        {"e", NormalizationForm::NFD, "\xc3\xa9", false},           // a prefix of the normalisation
        {"e\xcc\x81", NormalizationForm::NFC, "e\xcc\x81", false},  // longer than it
        {"ab", NormalizationForm::NFC, "ba", false},
        {"fi", NormalizationForm::NFKC, "\xef\xac\x81", true},
        {"", NormalizationForm::NFD, "a", false},
    };
    for (const Case& c : cases) {
        NormalizedPieces pieces(c.form, c.source);
        EXPECT_EQ(text_equals_normalized(c.text, pieces), c.equal) << c.text;
    }
}

// Long texts are normalised a run at a time; the joined runs are the normalisation of the whole
// text, and each form of it is normalised.
TEST(UnicodeAnswers, PiecesJoinToTheWholeForm) {
    // First a run of characters that compose with what precedes them, so that a cut at any
    // other place than before a starter that stands alone changes the result; then the random
    // strings.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "e\xcc\x81\xcc\x96\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8" "a\xe0\xad\x87\xe0\xac\xbe";
    for (const std::string& line : testing::data_lines("modules/unicodedata/tests/data/strings.txt"))
        text += testing::unhex(testing::split_tabs(line)[0]);
    text += std::string(1000, 'a') + "\xef\xb7\xba";  // U+FDFA after a long ASCII run
    const std::u32string whole = ucd::to_utf32(text);
    const ucd::UnicodeData& db = ucd::unicode_16();
    const std::u32string expected[] = {db.nfc(std::u32string_view(whole)), db.nfd(whole),
                                       db.nfkc(std::u32string_view(whole)), db.nfkd(whole)};
    for (size_t k = 0; k < 4; ++k) {
        size_t count = 0;
        std::u32string piece;
        NormalizedPieces pieces(kForms[k], text);
        while (pieces.next(piece)) ++count;
        EXPECT_GT(count, 10u);
        const std::u32string joined = unicode_normalize(kForms[k], text);
        EXPECT_TRUE(joined == expected[k]) << "form " << k;
        EXPECT_TRUE(unicode_is_normalized(kForms[k], ucd::to_utf8(joined))) << "form " << k;
    }
}

}  // namespace
}  // namespace orvik

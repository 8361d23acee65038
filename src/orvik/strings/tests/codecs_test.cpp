// Encoding names as Python matches them (normalised, then the alias table), and the byte layout
// of the wide codecs.
#include <gtest/gtest.h>

#include "orvik/runtime/resource.h"
#include "orvik/strings/codecs.h"

namespace orvik {
namespace {

TEST(CodecsTest, EncodingNamesAreNormalisedThenLookedUp) {
    struct Case {
        const char* name;
        std::optional<CodecChoice> expected;
    };
    const Case cases[] = {
        {"utf-8", CodecChoice{Encoding::Utf8}},
        {"UTF8", CodecChoice{Encoding::Utf8}},
        {"  Utf 8 ", CodecChoice{Encoding::Utf8}},
        {"cp65001", CodecChoice{Encoding::Utf8}},
        {"US-ASCII", CodecChoice{Encoding::Ascii}},
        {"ANSI_X3.4-1968", CodecChoice{Encoding::Ascii}},
        {"646", CodecChoice{Encoding::Ascii}},
        {"UTF-16LE", CodecChoice{Encoding::Utf16, ByteOrder::Little}},
        {"utf_16__be", CodecChoice{Encoding::Utf16, ByteOrder::Big}},
        {"UnicodeBigUnmarked", CodecChoice{Encoding::Utf16, ByteOrder::Big}},
        {"U32", CodecChoice{Encoding::Utf32, ByteOrder::Unspecified}},
        {"utf-32-le", CodecChoice{Encoding::Utf32, ByteOrder::Little}},
        {"", std::nullopt},
        {"latin-1", std::nullopt},
        {"utf-8-sig", std::nullopt},
        {"utf-16-x", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<CodecChoice> got = lookup_encoding(c.name);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->encoding, c.expected->encoding) << c.name;
        EXPECT_EQ(got->order, c.expected->order) << c.name;
    }
}

TEST(CodecsTest, WideCodecsWriteUnitsInTheirByteOrder) {
    ResourceTracker tracker;
    struct Case {
        CodecChoice codec;
        std::string_view expected;
    };
    // "a" and U+1D11E (a surrogate pair in UTF-16).
    const Case cases[] = {
        {{Encoding::Utf16}, std::string_view("\xFF\xFE" "a\0" "\x34\xD8\x1E\xDD", 8)},
        {{Encoding::Utf16, ByteOrder::Big}, std::string_view("\0a" "\xD8\x34\xDD\x1E", 6)},
        {{Encoding::Utf32, ByteOrder::Little}, std::string_view("a\0\0\0" "\x1E\xD1\x01\0", 8)},
        {{Encoding::Utf32}, std::string_view("\xFF\xFE\0\0" "a\0\0\0" "\x1E\xD1\x01\0", 12)},
    };
    for (const Case& c : cases) {
        std::expected<std::string, RunError> got = encode_str(c.codec, "a\xF0\x9D\x84\x9E", "strict", tracker);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

}  // namespace
}  // namespace orvik

#include "orvik_cbor/cbor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orvik::cbor {
namespace {

std::vector<uint8_t> bytes_of(std::function<void(Encoder&)> write) {
    Encoder e;
    write(e);
    return e.take();
}

template <class T>
DecodeResult<void> as_void(DecodeResult<T> r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

struct EncodeCase {
    const char* name;
    std::function<void(Encoder&)> write;
    std::vector<uint8_t> expected;
};

TEST(CborEncodeTest, HeadsTakeTheirShortestForm) {
    const EncodeCase cases[] = {
        {"0", [](Encoder& e) { e.write_u64(0); }, {0x00}},
        {"23", [](Encoder& e) { e.write_u64(23); }, {0x17}},
        {"24", [](Encoder& e) { e.write_u64(24); }, {0x18, 0x18}},
        {"255", [](Encoder& e) { e.write_u64(255); }, {0x18, 0xFF}},
        {"256", [](Encoder& e) { e.write_u64(256); }, {0x19, 0x01, 0x00}},
        {"65535", [](Encoder& e) { e.write_u64(65535); }, {0x19, 0xFF, 0xFF}},
        {"65536", [](Encoder& e) { e.write_u64(65536); }, {0x1A, 0x00, 0x01, 0x00, 0x00}},
        {"2^32", [](Encoder& e) { e.write_u64(4294967296ull); }, {0x1B, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"u64 max", [](Encoder& e) { e.write_u64(UINT64_MAX); }, {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"-1", [](Encoder& e) { e.write_i64(-1); }, {0x20}},
        {"-24", [](Encoder& e) { e.write_i64(-24); }, {0x37}},
        {"-25", [](Encoder& e) { e.write_i64(-25); }, {0x38, 0x18}},
        {"i64 min", [](Encoder& e) { e.write_i64(INT64_MIN); }, {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.0", [](Encoder& e) { e.write_f64(1.0); }, {0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"empty text", [](Encoder& e) { e.write_text(""); }, {0x60}},
        {"text", [](Encoder& e) { e.write_text("abc"); }, {0x63, 'a', 'b', 'c'}},
        {"bytes", [](Encoder& e) { e.write_bytes(std::string_view("\x01\x02", 2)); }, {0x42, 0x01, 0x02}},
        {"empty array", [](Encoder& e) { e.write_array_header(0); }, {0x80}},
        {"map of 24", [](Encoder& e) { e.write_map_header(24); }, {0xB8, 0x18}},
        {"null", [](Encoder& e) { e.write_null(); }, {0xF6}},
        {"false true", [](Encoder& e) { e.write_bool(false), e.write_bool(true); }, {0xF4, 0xF5}},
        {"indefinite map", [](Encoder& e) { e.write_indefinite_map_header(), e.write_break(); }, {0xBF, 0xFF}},
        {"tag 2", [](Encoder& e) { e.write_tag(2); }, {0xC2}},
        {"300", [](Encoder& e) { e.write_u64(300); }, {0x19, 0x01, 0x2C}},
        {"-4294967297", [](Encoder& e) { e.write_i64(-4294967297); }, {0x3B, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"-3600", [](Encoder& e) { e.write_i64(-3600); }, {0x39, 0x0E, 0x0F}},
        {"1.5", [](Encoder& e) { e.write_f64(1.5); }, {0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes_of(c.write), c.expected);
    }
}

TEST(CborDecodeTest, ValuesReadBack) {
    Encoder e;
    e.write_map_header(2);
    e.write_text("k\xc3\xa9");
    e.write_i64(-300);
    e.write_text("list");
    e.write_array_header(5);
    e.write_u64(4294967295u);
    e.write_f64(-0.0);
    e.write_bool(true);
    e.write_null();
    e.write_bytes(std::string_view("xyz"));
    const auto buf = e.take();
    Decoder d(buf);
    EXPECT_EQ(d.read_map_header().value(), std::optional<uint64_t>(2));
    EXPECT_EQ(d.read_text().value(), "k\xc3\xa9");
    EXPECT_EQ(d.read_i32().value(), -300);
    EXPECT_EQ(d.read_text().value(), "list");
    EXPECT_EQ(d.read_array_header().value(), std::optional<uint64_t>(5));
    EXPECT_EQ(d.read_u32().value(), 4294967295u);
    const double z = d.read_f64().value();
    EXPECT_EQ(z, 0.0);
    EXPECT_TRUE(std::signbit(z));
    EXPECT_TRUE(d.read_bool().value());
    EXPECT_TRUE(d.at_null());
    EXPECT_TRUE(d.consume_null());
    auto b = d.read_bytes().value();
    EXPECT_EQ(std::string(b.begin(), b.end()), "xyz");
    EXPECT_TRUE(d.at_end());
}

// Every read's failure as the host sees it (after "malformed dump payload: ").
TEST(CborDecodeTest, ReadsFailWithTheirTexts) {
    using R = std::function<DecodeResult<void>(Decoder&)>;
    const R u8 = [](Decoder& d) { return as_void(d.read_u8()); };
    const R u16 = [](Decoder& d) { return as_void(d.read_u16()); };
    const R u32 = [](Decoder& d) { return as_void(d.read_u32()); };
    const R u64 = [](Decoder& d) { return as_void(d.read_u64()); };
    const R i8 = [](Decoder& d) { return as_void(d.read_i8()); };
    const R i16 = [](Decoder& d) { return as_void(d.read_i16()); };
    const R i32 = [](Decoder& d) { return as_void(d.read_i32()); };
    const R i64 = [](Decoder& d) { return as_void(d.read_i64()); };
    const R u128 = [](Decoder& d) { return as_void(d.read_u128()); };
    const R f32 = [](Decoder& d) { return as_void(d.read_f32()); };
    const R f64 = [](Decoder& d) { return as_void(d.read_f64()); };
    const R text = [](Decoder& d) { return as_void(d.read_text()); };
    const R bytes = [](Decoder& d) { return as_void(d.read_bytes()); };
    const R boolean = [](Decoder& d) { return as_void(d.read_bool()); };
    const R map = [](Decoder& d) { return as_void(d.read_map_header()); };
    const R array = [](Decoder& d) { return as_void(d.read_array_header()); };
    const R skip = [](Decoder& d) { return d.skip(); };
    struct Case {
        std::vector<uint8_t> input;
        R read;
        std::string error;  // empty: the read succeeds and takes the whole input
    } cases[] = {
        {{0x18, 0xFF}, u8, ""},
        {{0x19, 0x01, 0x00}, u8, "256 overflows target type at position 0: when converting u16 to u8"},
        {{0x1A, 0, 0, 1, 0}, u8, "256 overflows target type at position 0: when converting u32 to u8"},
        {{0x1A, 0, 1, 0, 0}, u16, "65536 overflows target type at position 0: when converting u32 to u16"},
        {{0x1B, 0, 0, 0, 1, 0, 0, 0, 0}, u32, "4294967296 overflows target type at position 0: when converting u64 to u32"},
        {{0x1B, 0, 0, 0, 0, 0, 0, 0, 5}, u32, ""},
        {{0x20}, u32, "unexpected type i8 at position 0: expected u32"},
        {{0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}, u64, "unexpected type int at position 0: expected u64"},
        {{0x38, 0x80}, i8, "128 overflows target type at position 0: when converting u8 to i8"},
        {{0x38, 0x7F}, i8, ""},
        {{0x18, 0x80}, i8, "128 overflows target type at position 0: when converting u8 to i8"},
        {{0x39, 0x80, 0x00}, i16, "32768 overflows target type at position 0: when converting u16 to i16"},
        {{0x1A, 0x80, 0, 0, 0}, i32, "2147483648 overflows target type at position 0: when converting u32 to i32"},
        {{0x3A, 0x7F, 0xFF, 0xFF, 0xFF}, i32, ""},
        {{0x3A, 0x80, 0, 0, 0}, i32, "2147483648 overflows target type at position 0: when converting u32 to i32"},
        {{0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}, i64,
         "9223372036854775808 overflows target type at position 0: when converting u64 to i64"},
        {{0x61, 'a'}, i64, "unexpected type string at position 0: expected i64"},
        {{0xC2, 0x49, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, u128, ""},
        {{0xC2, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, u128,
         "decode error at position 0: bignum exceeds 128 bits"},
        {{0xC2, 0x52, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, u128, ""},
        {{0xC3, 0x41, 0x01}, u128, "unexpected tag 3 at position 0: expected positive bignum tag (2)"},
        {{0x20}, u128, "unexpected type i8 at position 0: expected u128"},
        {{0xF9, 0x3C, 0x00}, f64, "unexpected type f16 at position 0: expected f64"},
        {{0xFA, 0x3F, 0xC0, 0x00, 0x00}, f64, ""},
        {{0xFB, 0x3F, 0xC0, 0x00, 0x00, 0, 0, 0, 0}, f32, "unexpected type f64 at position 0: expected f32"},
        {{0x01}, f64, "unexpected type u8 at position 0: expected f64"},
        {{0x61, 0xFF}, text, "invalid utf-8 at position 0: invalid utf-8 sequence of 1 bytes from index 0"},
        {{0x62, 'a', 0xC3}, text, "invalid utf-8 at position 0: incomplete utf-8 byte sequence from index 1"},
        {{0x64, 0xF0, 0x90, 0x80, 0x41}, text, "invalid utf-8 at position 0: invalid utf-8 sequence of 3 bytes from index 0"},
        {{0x63, 0xED, 0xA0, 0x80}, text, "invalid utf-8 at position 0: invalid utf-8 sequence of 1 bytes from index 0"},
        {{0x64, 'a', 'b', 0xE2, 0x82}, text, "invalid utf-8 at position 0: incomplete utf-8 byte sequence from index 2"},
        {{0x7F, 0x61, 'a', 0xFF}, text, "unexpected type indefinite string at position 0: expected text (definite length)"},
        {{0x63, 'a'}, text, "end of input bytes"},
        {{0x5C}, bytes, "unexpected type 0x5c at position 0: expected u64"},
        {{0x7C}, text, "unexpected type 0x7c at position 0: expected u64"},
        {{0x5F, 0x41, 'a', 0xFF}, bytes, "unexpected type indefinite bytes at position 0: expected bytes (definite length)"},
        {{0x61, 'a'}, bytes, "unexpected type string at position 0: expected bytes (definite length)"},
        {{0x01}, boolean, "unexpected type u8 at position 0: expected bool"},
        {{0x19, 0x01}, u16, "end of input bytes"},
        {{}, map, "end of input bytes"},
        {{0x80}, map, "unexpected type array at position 0: expected map"},
        {{0xBC}, map, "unexpected type 0xbc at position 0: expected u64"},
        {{0xA0}, array, "unexpected type map at position 0: expected array"},
        {{0x9E}, array, "unexpected type 0x9e at position 0: expected u64"},
        {{0x1C}, u64, "unexpected type 0x1c at position 0: expected u64"},
        {{0x1C}, skip, "unexpected type 0x1c at position 0: unknown type"},
        {{0x3F}, skip, "unexpected type 0x3f at position 0: unknown type"},
        {{0xDC}, skip, "unexpected type 0xdc at position 0: unknown type"},
        {{0xFE}, skip, "unexpected type 0xfe at position 0: unknown type"},
        {{0x5D}, skip, "unexpected type 0x5d at position 0: expected u64"},
        {{0xBE}, skip, "unexpected type 0xbe at position 0: expected u64"},
        {{0x82, 0x01, 0xFF}, skip, "unexpected type break at position 2: unexpected break"},
        {{0x9F, 0x01}, skip, "end of input bytes"},
        {{0xBF, 0x01}, skip, "end of input bytes"},
        {{0x82, 0x01}, skip, "end of input bytes"},
        {{0x7F, 0x61, 'a', 0x01, 0xFF}, skip, "unexpected type u8 at position 3: expected text (definite length)"},
        // Announced sizes beyond what the input holds fail at once, before anything is reserved.
        {{0x9B, 0, 0, 1, 0, 0, 0, 0, 0, 0x01, 0x02}, skip, "end of input bytes"},
        {{0x5B, 0, 0, 1, 0, 0, 0, 0, 0, 0x01}, skip, "end of input bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        Decoder d(c.input);
        auto r = c.read(d);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().text();
            EXPECT_TRUE(d.at_end());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

TEST(CborDecodeTest, WideReadsGiveTheirValues) {
    const std::vector<uint8_t> big{0xC2, 0x49, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    Decoder d(big);
    EXPECT_TRUE(d.read_u128().value() == (static_cast<unsigned __int128>(1) << 64));
    const std::vector<uint8_t> neg{0x38, 0x7F, 0x39, 0x7F, 0xFF, 0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Decoder n(neg);
    EXPECT_EQ(n.read_i8().value(), -128);
    EXPECT_EQ(n.read_i16().value(), -32768);
    EXPECT_EQ(n.read_i64().value(), INT64_MIN);
}

TEST(CborDecodeTest, ErrorKindsRenderWithAndWithoutPositionAndMessage) {
    EXPECT_EQ(DecodeError::end_of_input().text(), "end of input bytes");
    EXPECT_EQ((DecodeError{ErrorKind::EndOfInput, 3, "m", {}, 0}).text(), "end of input bytes at position 3: m");
    EXPECT_EQ((DecodeError{ErrorKind::InvalidUtf8, std::nullopt, "m", "e", 0}).text(), "invalid utf-8: e, m");
    EXPECT_EQ((DecodeError{ErrorKind::Overflow, std::nullopt, {}, {}, 7}).text(), "7 overflows target type");
    EXPECT_EQ((DecodeError{ErrorKind::TypeMismatch, std::nullopt, {}, "map", 0}).text(), "unexpected type map");
    EXPECT_EQ((DecodeError{ErrorKind::TagMismatch, 4, {}, {}, 9}).text(), "unexpected tag 9 at position 4");
    EXPECT_EQ(DecodeError::make_message("").text(), "decode error");
    EXPECT_EQ(DecodeError::make_message("missing field `heap`").text(), "decode error: missing field `heap`");
    EXPECT_EQ(DecodeError::make_message("invalid enum map length", 5).text(),
              "decode error at position 5: invalid enum map length");
}

TEST(CborDecodeTest, ItemKindsAreNamedFromTheirInitialBytes) {
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {{0x17}, "u8"}, {{0x18, 0}, "u8"}, {{0x19, 0, 0}, "u16"}, {{0x1A}, "u32"}, {{0x1B}, "u64"},
        {{0x37}, "i8"}, {{0x38, 0x7F}, "i8"}, {{0x38, 0x80}, "i16"}, {{0x39, 0x7F, 0}, "i16"},
        {{0x39, 0x80, 0}, "i32"}, {{0x3A, 0x80}, "i64"}, {{0x3B, 0x7F}, "i64"}, {{0x3B, 0x80}, "int"},
        {{0x40}, "bytes"}, {{0x5F}, "indefinite bytes"}, {{0x60}, "string"}, {{0x7F}, "indefinite string"},
        {{0x80}, "array"}, {{0x9F}, "indefinite array"}, {{0xA0}, "map"}, {{0xBF}, "indefinite map"},
        {{0xC0}, "tag"}, {{0xDB}, "tag"}, {{0xE0}, "simple"}, {{0xF8}, "simple"}, {{0xF4}, "bool"},
        {{0xF6}, "null"}, {{0xF7}, "undefined"}, {{0xF9}, "f16"}, {{0xFA}, "f32"}, {{0xFB}, "f64"},
        {{0xFF}, "break"}, {{0x1D}, "0x1d"}, {{0x5E}, "0x5e"}, {{0x9C}, "0x9c"}, {{0xDF}, "0xdf"}, {{0xFD}, "0xfd"},
    };
    for (const auto& [input, name] : cases) {
        SCOPED_TRACE(name);
        auto kind = item_kind_at(input, 0);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(item_kind_name(*kind, input[0]), name);
    }
    EXPECT_EQ(item_kind_at({}, 0).error().text(), "end of input bytes");
}

TEST(CborDecodeTest, SkipTakesOneWholeItem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> item;
    } cases[] = {
        {"integer", {0x1B, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"nested", {0xA2, 0x61, 'a', 0x82, 0x01, 0xA1, 0x00, 0x80, 0x61, 'b', 0xF6}},
        {"indefinite array", {0x9F, 0x01, 0x9F, 0xFF, 0xFF}},
        {"indefinite map", {0xBF, 0x01, 0x02, 0x03, 0xBF, 0xFF, 0xFF}},
        {"indefinite text", {0x7F, 0x61, 'a', 0x62, 'b', 'c', 0xFF}},
        {"indefinite bytes", {0x5F, 0x41, 0x01, 0xFF}},
        {"tagged", {0xC1, 0x1A, 0, 0, 0, 1}},
        {"tag of a tag", {0xC2, 0xD8, 0x20, 0x80}},
        {"float", {0xFB, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"half float", {0xF9, 0x3C, 0x00}},
        {"simple with a byte", {0xF8, 0x20}},
        {"undefined", {0xF7}},
        {"empty containers", {0x82, 0x80, 0xA0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> input = c.item;
        input.push_back(0x07);  // the next item
        Decoder d(input);
        ASSERT_TRUE(d.skip().has_value());
        EXPECT_EQ(d.position(), c.item.size());
        EXPECT_EQ(d.read_u8().value(), 7);
    }
}

// Any depth is skipped without native recursion: a million nested one-item arrays, a million
// nested two-item arrays (each level's second item after the inner one) and a million nested
// indefinite arrays.
TEST(CborDecodeTest, SkipTakesAnyDepth) {
    constexpr size_t kDepth = 1'000'000;
    std::vector<uint8_t> ones(kDepth, 0x81);
    ones.push_back(0x00);
    Decoder a(ones);
    ASSERT_TRUE(a.skip().has_value());
    EXPECT_TRUE(a.at_end());

    std::vector<uint8_t> pairs(kDepth, 0x82);
    pairs.push_back(0x00);
    pairs.insert(pairs.end(), kDepth, 0x01);
    Decoder b(pairs);
    ASSERT_TRUE(b.skip().has_value());
    EXPECT_TRUE(b.at_end());

    std::vector<uint8_t> open(kDepth, 0x9F);
    open.insert(open.end(), kDepth, 0xFF);
    Decoder c(open);
    ASSERT_TRUE(c.skip().has_value());
    EXPECT_TRUE(c.at_end());
    open.pop_back();
    Decoder cut(open);
    EXPECT_EQ(cut.skip().error().text(), "end of input bytes");
}

TEST(CborDecodeTest, PeekAndBreak) {
    const std::vector<uint8_t> input{0xBF, 0x61, 'k', 0xF6, 0xFF};
    Decoder d(input);
    EXPECT_EQ(d.peek_kind().value(), ItemKind::IndefiniteMap);
    EXPECT_EQ(d.position(), 0u);
    EXPECT_FALSE(d.at_definite_map());
    EXPECT_EQ(d.read_map_header().value(), std::nullopt);
    EXPECT_FALSE(d.at_break());
    EXPECT_EQ(d.read_text().value(), "k");
    EXPECT_EQ(d.peek_kind().value(), ItemKind::Null);
    EXPECT_TRUE(d.consume_null());
    EXPECT_EQ(d.peek_kind().value(), ItemKind::Break);
    EXPECT_TRUE(d.consume_break());
    EXPECT_TRUE(d.at_end());
    EXPECT_EQ(d.peek_kind().error().text(), "end of input bytes");
}

}  // namespace
}  // namespace orvik::cbor

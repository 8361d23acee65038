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

TEST(CborDecodeTest, IntegersAreCheckedAgainstTheirWidth) {
    struct Case {
        std::vector<uint8_t> input;
        std::function<DecodeResult<void>(Decoder&)> read;
        std::string error;  // empty: success
    } cases[] = {
        {{0x18, 0xFF}, [](Decoder& d) { return as_void(d.read_u8()); }, ""},
        {{0x19, 0x01, 0x00}, [](Decoder& d) { return as_void(d.read_u8()); }, "when converting u64 to u8"},
        {{0x1B, 0, 0, 0, 1, 0, 0, 0, 0}, [](Decoder& d) { return as_void(d.read_u32()); },
         "when converting u64 to u32"},
        {{0x20}, [](Decoder& d) { return as_void(d.read_u64()); }, "expected u64"},
        {{0x1A, 0x80, 0, 0, 0}, [](Decoder& d) { return as_void(d.read_i32()); }, "when converting u64 to i32"},
        {{0x3A, 0x7F, 0xFF, 0xFF, 0xFF}, [](Decoder& d) { return as_void(d.read_i32()); }, ""},
        {{0x3A, 0x80, 0, 0, 0}, [](Decoder& d) { return as_void(d.read_i32()); }, "when converting i128 to i32"},
        {{0x63, 'a'}, [](Decoder& d) { return as_void(d.read_text()); }, "end of input bytes"},
        {{0x19, 0x01}, [](Decoder& d) { return as_void(d.read_u16()); }, "end of input bytes"},
        {{}, [](Decoder& d) { return as_void(d.read_map_header()); }, "end of input bytes"},
        {{0x80}, [](Decoder& d) { return as_void(d.read_map_header()); }, "expected map"},
        {{0xA0}, [](Decoder& d) { return as_void(d.read_array_header()); }, "expected array"},
        {{0x7F, 0x61, 'a', 0xFF}, [](Decoder& d) { return as_void(d.read_text()); },
         "expected text (definite length)"},
        {{0x62, 0xC3, 0x28}, [](Decoder& d) { return as_void(d.read_text()); }, "invalid UTF-8 in text"},
        {{0x63, 0xED, 0xA0, 0x80}, [](Decoder& d) { return as_void(d.read_text()); }, "invalid UTF-8 in text"},
        {{0x61, 'a'}, [](Decoder& d) { return as_void(d.read_bytes()); }, "expected bytes (definite length)"},
        {{0x01}, [](Decoder& d) { return as_void(d.read_bool()); }, "expected bool"},
        {{0xF9, 0x3C, 0x00}, [](Decoder& d) { return as_void(d.read_f64()); }, "expected f64"},
        {{0x01}, [](Decoder& d) { return as_void(d.read_f64()); }, "expected f64"},
        {{0xFA, 0x3F, 0xC0, 0x00, 0x00}, [](Decoder& d) { return as_void(d.read_f64()); }, ""},
        {{0x1C}, [](Decoder& d) { return as_void(d.read_u64()); }, "invalid CBOR header"},
        {{0x1F}, [](Decoder& d) { return as_void(d.read_u64()); }, "invalid CBOR header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        Decoder d(c.input);
        auto r = c.read(d);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().message;
            EXPECT_TRUE(d.at_end());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message, c.error);
            EXPECT_EQ(r.error().position, 0u);
            EXPECT_EQ(d.position(), 0u);  // a failed read consumes nothing
        }
    }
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
        {"tagged", {0xC1, 0x1A, 0, 0, 0, 1}},
        {"float", {0xFB, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"half float", {0xF9, 0x3C, 0x00}},
        {"simple with a byte", {0xF8, 0x20}},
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
    // Truncated containers and a stray break fail.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{0x82, 0x01}, {0x9F, 0x01}, {0xBF, 0x01}, {0xFF}}) {
        Decoder d(bad);
        EXPECT_FALSE(d.skip().has_value());
    }
    // Nesting is bounded rather than recursing without end.
    std::vector<uint8_t> deep(100'000, 0x81);
    Decoder d(deep);
    auto r = d.skip();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "nesting too deep");
}

TEST(CborDecodeTest, PeekAndBreak) {
    const std::vector<uint8_t> input{0xBF, 0x61, 'k', 0xF6, 0xFF};
    Decoder d(input);
    auto info = d.peek().value();
    EXPECT_EQ(info.major, Major::Map);
    EXPECT_TRUE(info.indefinite);
    EXPECT_EQ(d.position(), 0u);
    EXPECT_EQ(d.read_map_header().value(), std::nullopt);
    EXPECT_FALSE(d.at_break());
    EXPECT_EQ(d.read_text().value(), "k");
    EXPECT_TRUE(d.peek().value().is_null());
    EXPECT_TRUE(d.consume_null());
    EXPECT_TRUE(d.peek().value().is_break());
    EXPECT_TRUE(d.consume_break());
    EXPECT_TRUE(d.at_end());
}

}  // namespace
}  // namespace orvik::cbor

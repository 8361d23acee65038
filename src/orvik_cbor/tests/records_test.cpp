#include "orvik_cbor/records.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvik::cbor {
namespace {

// A record of three fields, the second one optional.
struct Triple {
    std::string a;
    std::optional<uint32_t> b;
    bool c = false;
};
constexpr Field kTripleFields[] = {{"a"}, {"b", Presence::MayBeMissing}, {"c"}};

DecodeResult<Triple> read_triple(Decoder& d) {
    Triple t;
    auto seen = read_record(d, kTripleFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                auto v = read_owned_text(d);
                if (!v) return std::unexpected(v.error());
                t.a = std::move(*v);
                return {};
            }
            case 1: {
                auto v = read_optional(d, [&] { return d.read_u32(); });
                if (!v) return std::unexpected(v.error());
                t.b = *v;
                return {};
            }
            default: {
                auto v = d.read_bool();
                if (!v) return std::unexpected(v.error());
                t.c = *v;
                return {};
            }
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return t;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RecordsTest, RecordsReadFromAnyKeyOrderAndSkipUnknownKeys) {
    const std::vector<uint8_t> key_a{0x61, 'a'}, key_b{0x61, 'b'}, key_c{0x61, 'c'};
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        std::string error;  // empty: reads as {"x", 5 or none, true}
    } cases[] = {
        {"declared order", concat({{0xA3}, key_a, {0x61, 'x'}, key_b, {0x05}, key_c, {0xF5}}), ""},
        {"indefinite, reordered, unknown nested key",
         concat({{0xBF}, key_c, {0xF5}, {0x62, 'z', 'z'}, {0xA1, 0x61, 'q', 0x82, 0x9F, 0xFF, 0xBF, 0xFF}, key_a,
                 {0x61, 'x'}, key_b, {0x05}, {0xFF}}),
         ""},
        {"optional left out", concat({{0xA2}, key_a, {0x61, 'x'}, key_c, {0xF5}}), ""},
        {"optional null", concat({{0xA3}, key_a, {0x61, 'x'}, key_b, {0xF6}, key_c, {0xF5}}), ""},
        {"optional undefined", concat({{0xA3}, key_a, {0x61, 'x'}, key_b, {0xF7}, key_c, {0xF5}}),
         "unexpected type undefined at position 7: expected u32"},
        {"duplicate, equal values", concat({{0xA3}, key_c, {0xF5}, key_c, {0xF5}, key_a, {0x61, 'x'}}),
         "decode error: duplicate field `c`"},
        {"two missing: the first declared", concat({{0xA1}, key_b, {0x05}}), "decode error: missing field `a`"},
        {"missing last", concat({{0xA1}, key_a, {0x61, 'x'}}), "decode error: missing field `c`"},
        {"array", {0x80}, "unexpected type array at position 0: expected map"},
        {"integer key", {0xA1, 0x01, 0x00}, "unexpected type u8 at position 1: expected text (definite length)"},
        {"chunked key", {0xA1, 0x7F, 0x61, 'a', 0xFF, 0x00},
         "unexpected type indefinite string at position 1: expected text (definite length)"},
        {"indefinite without break", concat({{0xBF}, key_a, {0x61, 'x'}}), "end of input bytes"},
        {"more entries announced than held", concat({{0xA4}, key_a, {0x61, 'x'}}), "end of input bytes"},
        {"empty input", {}, "end of input bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.input);
        auto t = read_triple(d);
        if (c.error.empty()) {
            ASSERT_TRUE(t.has_value()) << t.error().text();
            EXPECT_EQ(t->a, "x");
            EXPECT_TRUE(t->c);
            EXPECT_TRUE(d.at_end());
        } else {
            ASSERT_FALSE(t.has_value());
            EXPECT_EQ(t.error().text(), c.error);
        }
    }
}

// An unknown key holding a million nested arrays is skipped without native recursion.
TEST(RecordsTest, DeepUnknownValueIsSkipped) {
    std::vector<uint8_t> input{0xA4, 0x61, 'z'};
    input.insert(input.end(), 1'000'000, 0x81);
    input.push_back(0x00);
    for (uint8_t b : std::initializer_list<uint8_t>{0x61, 'a', 0x61, 'x', 0x61, 'b', 0x05, 0x61, 'c', 0xF4}) input.push_back(b);
    Decoder d(input);
    auto t = read_triple(d);
    ASSERT_TRUE(t.has_value()) << t.error().text();
    EXPECT_EQ(t->b, 5u);
}

TEST(RecordsTest, UnknownKeysCanBeRefused) {
    constexpr Field fields[] = {{"secs"}, {"nanos"}};
    const std::vector<uint8_t> input{0xA2, 0x64, 's', 'e', 'c', 's', 0x01, 0x61, 'x', 0x00};
    Decoder d(input);
    auto r = read_record(
        d, fields,
        [&](size_t) -> DecodeResult<void> {
            auto v = d.read_u64();
            if (!v) return std::unexpected(v.error());
            return {};
        },
        UnknownKeys::Refuse);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "decode error: unknown field `x`, expected `secs` or `nanos`");
}

const std::array<std::string_view, 3> kShapes{"Circle", "Square", "Dot"};
const std::array<std::string_view, 2> kTwo{"wall", "cpu"};
const std::array<std::string_view, 1> kOne{"GetEnviron"};

TEST(RecordsTest, EnumerationEnvelope) {
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        std::string result;  // "index map" or the error
    } cases[] = {
        {"unit as text", {0x63, 'D', 'o', 't'}, "2 text"},
        {"data in a one-entry map", {0xA1, 0x66, 'C', 'i', 'r', 'c', 'l', 'e', 0x01}, "0 map"},
        {"data after a bare name", {0x66, 'S', 'q', 'u', 'a', 'r', 'e', 0x01}, "1 text"},
        {"two entries", {0x00, 0xA2, 0x63, 'D', 'o', 't', 0xF6, 0x63, 'D', 'o', 't', 0xF6},
         "decode error at position 1: invalid enum map length"},
        {"no entry", {0xA0}, "decode error at position 0: invalid enum map length"},
        {"indefinite map", {0xBF, 0x63, 'D', 'o', 't', 0xF6, 0xFF},
         "unexpected type indefinite map at position 0: expected text (definite length)"},
        {"index", {0x01}, "unexpected type u8 at position 0: expected text (definite length)"},
        {"byte-string name", {0x43, 'D', 'o', 't'}, "unexpected type bytes at position 0: expected text (definite length)"},
        {"unknown", {0x63, 'd', 'o', 't'}, "decode error: unknown variant `dot`, expected one of `Circle`, `Square`, `Dot`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.input);
        if (c.input[0] == 0x00) (void)d.read_u8();
        auto v = read_variant(d, NameTable(kShapes));
        if (v)
            EXPECT_EQ(std::to_string(v->index) + (v->map_form ? " map" : " text"), c.result);
        else
            EXPECT_EQ(v.error().text(), c.result);
    }
    EXPECT_EQ(unknown_variant("gpu", NameTable(kTwo)).text(), "decode error: unknown variant `gpu`, expected `wall` or `cpu`");
    EXPECT_EQ(unknown_variant("Getenv", NameTable(kOne)).text(),
              "decode error: unknown variant `Getenv`, expected `GetEnviron`");
}

// A unit variant in the map form would leave its value unread: refused.
TEST(RecordsTest, UnitVariantInMapFormIsRefused) {
    const std::vector<uint8_t> map_form{0xA1, 0x64, 'w', 'a', 'l', 'l', 0xF6};
    Decoder d(map_form);
    auto r = read_unit_variant(d, NameTable(kTwo));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "decode error at position 0: invalid type: newtype variant, expected unit variant");
    const std::vector<uint8_t> text_form{0x63, 'c', 'p', 'u'};
    Decoder t(text_form);
    EXPECT_EQ(read_unit_variant(t, NameTable(kTwo)).value(), 1u);
}

TEST(RecordsTest, SequencesTuplesAndOptionals) {
    auto u32s = [](std::vector<uint8_t> input) -> std::string {
        Decoder d(input);
        std::vector<uint32_t> out;
        auto r = read_sequence(d, out, [&] { return d.read_u32(); });
        if (!r) return r.error().text();
        std::string s;
        for (uint32_t v : out) s += std::to_string(v) + ",";
        return s + (d.at_end() ? "" : " (more)");
    };
    EXPECT_EQ(u32s({0x80}), "");
    EXPECT_EQ(u32s({0x9F, 0xFF}), "");
    EXPECT_EQ(u32s({0x82, 0x01, 0x02}), "1,2,");
    EXPECT_EQ(u32s({0x82, 0x01, 0x02, 0x03}), "1,2, (more)");  // the third item is the next reader's
    EXPECT_EQ(u32s({0x9F, 0x01, 0x02, 0xFF}), "1,2,");
    EXPECT_EQ(u32s({0x9F, 0x01}), "end of input bytes");
    EXPECT_EQ(u32s({0x82, 0x01, 0x20}), "unexpected type i8 at position 2: expected u32");
    EXPECT_EQ(u32s({0x81, 0x1B, 0, 0, 0, 1, 0, 0, 0, 0}),
              "4294967296 overflows target type at position 1: when converting u64 to u32");
    EXPECT_EQ(u32s({0xA0}), "unexpected type map at position 0: expected array");
    // 2^40 announced, two held.
    EXPECT_EQ(u32s({0x9B, 0, 0, 1, 0, 0, 0, 0, 0, 0x01, 0x02}), "end of input bytes");

    auto pair = [](std::vector<uint8_t> input) -> std::string {
        Decoder d(input);
        auto r = read_tuple_header(d, 2);
        return r ? "ok" : r.error().text();
    };
    EXPECT_EQ(pair({0x82}), "ok");
    EXPECT_EQ(pair({0x83, 0x01, 0x02, 0x03}), "decode error at position 0: invalid length Some(3), was expecting: 2");
    EXPECT_EQ(pair({0x9F, 0x01, 0x02, 0xFF}), "decode error at position 0: invalid length None, was expecting: 2");
    EXPECT_EQ(pair({0xA2}), "unexpected type map at position 0: expected array");

    const std::vector<uint8_t> nulls{0xF6, 0xF7};
    Decoder d(nulls);
    EXPECT_EQ(read_optional(d, [&] { return d.read_u64(); }).value(), std::nullopt);
    EXPECT_EQ(d.position(), 1u);
    EXPECT_EQ(read_optional(d, [&] { return d.read_u64(); }).error().text(),
              "unexpected type undefined at position 1: expected u64");
}

TEST(RecordsTest, ReservationNeverPassesTheCapNorTheBytesLeft) {
    EXPECT_EQ(reservation(300'000, 4, 10'000'000), 262'144u);
    EXPECT_EQ(reservation(1'000'000'000, 24, 10'000'000), 43'690u);
    EXPECT_EQ(reservation(uint64_t{1} << 40, 4, 2), 2u);
    EXPECT_EQ(reservation(3, 64, 100), 3u);
}

TEST(RecordsTest, LossyUtf8ReplacesEachBadSequence) {
    const std::vector<uint8_t> bad{0xFF, 'A', 0xE2, 0x82};
    EXPECT_EQ(lossy_utf8(bad), "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvik::cbor

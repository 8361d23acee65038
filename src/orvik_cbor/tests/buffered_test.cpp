#include "orvik_cbor/buffered.h"

#include <gtest/gtest.h>

namespace orvik::cbor {
namespace {


std::string described(std::vector<uint8_t> input) {
    Decoder d(input);
    auto v = BufferedValue::read(d);
    if (!v) return v.error().text();
    if (!d.at_end()) return "(not all read)";
    return v->root().describe();
}

TEST(BufferedTest, ItemsAreBufferedWithTheirKindsAndDescribed) {
    EXPECT_EQ(described({0xF5}), "boolean `true`");
    EXPECT_EQ(described({0x18, 0xC8}), "integer `200`");
    EXPECT_EQ(described({0x20}), "integer `-1`");
    EXPECT_EQ(described({0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "integer `-18446744073709551616`");
    EXPECT_EQ(described({0xC2, 0x49, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), "integer `18446744073709551616`");
    EXPECT_EQ(described({0xC3, 0x41, 0x01}), "integer `-2`");
    EXPECT_EQ(described({0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), "floating point `1.5`");
    EXPECT_EQ(described({0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), "floating point `1.0`");
    EXPECT_EQ(described({0xFA, 0x3F, 0xC0, 0, 0}), "floating point `1.5`");
    EXPECT_EQ(described({0x63, 'a', '"', 'b'}), "string \"a\\\"b\"");
    EXPECT_EQ(described({0x7F, 0x61, 'a', 0x61, 'b', 0xFF}), "string \"ab\"");
    EXPECT_EQ(described({0x42, 1, 2}), "byte array");
    EXPECT_EQ(described({0xF6}), "Option value");
    EXPECT_EQ(described({0x82, 0x01, 0x80}), "sequence");
    EXPECT_EQ(described({0xBF, 0x01, 0x02, 0xFF}), "map");
    // What cannot be buffered.
    EXPECT_EQ(described({0xF7}), "unexpected type undefined at position 0: unexpected type");
    EXPECT_EQ(described({0xF9, 0x3C, 0x00}), "unexpected type f16 at position 0: unexpected type");
    EXPECT_EQ(described({0xE0}), "unexpected type simple at position 0: unexpected type");
    EXPECT_EQ(described({0x81, 0xFF}), "unexpected type break at position 1: unexpected type");
    EXPECT_EQ(described({0x1C}), "unexpected type 0x1c at position 0: unexpected type");
    EXPECT_EQ(described({0x82, 0xC1, 0x00}), "unexpected tag 1 at position 1");
    EXPECT_EQ(described({0xC2, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
              "decode error at position 0: bignum exceeds 128 bits");
    EXPECT_EQ(described({0xBF, 0x01, 0xFF}), "unexpected type break at position 2: unexpected type");
    EXPECT_EQ(described({0x9B, 0, 0, 1, 0, 0, 0, 0, 0, 0x01}), "end of input bytes");
    EXPECT_EQ(described({0x61, 0xFF}), "invalid utf-8 at position 0: invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(BufferedTest, TreesAreWalkedBySiblingsAtAnyDepth) {
    // [[1, [2]], {3: "x"}, 4]
    const std::vector<uint8_t> input{0x83, 0x82, 0x01, 0x81, 0x02, 0xA1, 0x03, 0x61, 'x', 0x04};
    Decoder d(input);
    auto v = BufferedValue::read(d).value();
    BufRef root = v.root();
    ASSERT_EQ(root.count(), 3u);
    BufRef first = root.first_child();
    BufRef second = first.next_sibling();
    BufRef third = second.next_sibling();
    EXPECT_EQ(first.count(), 2u);
    EXPECT_EQ(second.kind(), BufKind::Map);
    EXPECT_EQ(second.first_child().next_sibling().text(), "x");
    EXPECT_EQ(static_cast<uint64_t>(third.argument()), 4u);

    constexpr size_t kDepth = 1'000'000;
    std::vector<uint8_t> deep(kDepth, 0x81);
    deep.push_back(0x07);
    Decoder dd(deep);
    auto tree = BufferedValue::read(dd);
    ASSERT_TRUE(tree.has_value());
    BufRef node = tree->root();
    for (size_t i = 0; i < kDepth; ++i) node = node.first_child();
    EXPECT_EQ(node.describe(), "integer `7`");
}

// A buffered tree with the input it borrows from.
struct Tree {
    std::vector<uint8_t> input;
    BufferedValue value;
    BufRef root() const { return value.root(); }
};
Tree tree_of(std::vector<uint8_t> input) {
    Tree t{std::move(input), {}};
    Decoder d(t.input);
    t.value = BufferedValue::read(d).value();
    return t;
}

TEST(BufferedTest, Scalars) {
    auto u32 = [](std::vector<uint8_t> in) {
        auto r = buffered_u32(tree_of(in).root());
        return r ? std::to_string(*r) : r.error().text();
    };
    EXPECT_EQ(u32({0x07}), "7");
    EXPECT_EQ(u32({0x1A, 0xFF, 0xFF, 0xFF, 0xFF}), "4294967295");
    EXPECT_EQ(u32({0x1B, 0, 0, 0, 1, 0, 0, 0, 0}), "decode error: invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(u32({0x20}), "decode error: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(u32({0x61, 'a'}), "decode error: invalid type: string \"a\", expected u32");
    auto usize = [](std::vector<uint8_t> in) {
        auto r = buffered_usize(tree_of(in).root());
        return r ? std::to_string(*r) : r.error().text();
    };
    EXPECT_EQ(usize({0x18, 0xC8}), "200");
    EXPECT_EQ(usize({0x24}), "decode error: invalid value: integer `-5`, expected usize");
    EXPECT_EQ(usize({0x61, 'a'}), "decode error: invalid type: string \"a\", expected usize");
    auto str = [](std::vector<uint8_t> in) {
        const Tree t = tree_of(in);
        auto r = buffered_string(t.root());
        return r ? std::string(*r) : r.error().text();
    };
    EXPECT_EQ(str({0x43, 'a', 'b', 'c'}), "abc");
    EXPECT_EQ(str({0x41, 0xFF}), "decode error: invalid value: byte array, expected a string");
    EXPECT_EQ(str({0x05}), "decode error: invalid type: integer `5`, expected a string");
    EXPECT_EQ(buffered_u8(tree_of({0x19, 0x01, 0x00}).root()).error().text(),
              "decode error: invalid value: integer `256`, expected u8");
}

const std::array<std::string_view, 4> kFunctions{"Dataclass", "IsDataclass", "Field", "Configured"};

std::string variant_of(std::vector<uint8_t> in, BareName bare = BareName::TextOnly) {
    const Tree t = tree_of(std::move(in));
    auto v = buffered_variant(t.root(), NameTable(kFunctions), bare);
    if (!v) return v.error().text();
    return std::to_string(v->index) + (v->payload ? " payload" : "");
}

TEST(BufferedTest, Variants) {
    EXPECT_EQ(variant_of({0x65, 'F', 'i', 'e', 'l', 'd'}), "2");
    EXPECT_EQ(variant_of({0xA1, 0x03, 0xF5}), "3 payload");
    EXPECT_EQ(variant_of({0xA1, 0x1B, 0, 0, 0, 0, 0, 0, 0, 3, 0xF5}), "3 payload");
    EXPECT_EQ(variant_of({0xA1, 0x19, 0, 3, 0xF5}), "decode error: invalid type: integer `3`, expected variant identifier");
    EXPECT_EQ(variant_of({0xA1, 0x45, 'F', 'i', 'e', 'l', 'd', 0xF6}), "2 payload");
    EXPECT_EQ(variant_of({0xA1, 0x04, 0xF6}), "decode error: invalid value: integer `4`, expected variant index 0 <= i < 4");
    EXPECT_EQ(variant_of({0xA1, 0x42, 0xFF, 0x41, 0xF6}),
              "decode error: unknown variant `\xEF\xBF\xBD" "A`, expected one of `Dataclass`, `IsDataclass`, `Field`, `Configured`");
    EXPECT_EQ(variant_of({0x00}), "decode error: invalid type: integer `0`, expected string or map");
    EXPECT_EQ(variant_of({0x00}, BareName::TextBytesOrIndex), "0");
    EXPECT_EQ(variant_of({0x45, 'F', 'i', 'e', 'l', 'd'}), "decode error: invalid type: byte array, expected string or map");
    EXPECT_EQ(variant_of({0x45, 'F', 'i', 'e', 'l', 'd'}, BareName::TextBytesOrIndex), "2");
    EXPECT_EQ(variant_of({0xA0}), "decode error: invalid value: map, expected map with a single key");
    EXPECT_EQ(variant_of({0xA2, 0x00, 0x00, 0x01, 0x01}), "decode error: invalid value: map, expected map with a single key");
    EXPECT_EQ(variant_of({0x81, 0x00}), "decode error: invalid type: sequence, expected string or map");
    EXPECT_EQ(variant_of({0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}),
              "decode error: invalid type: floating point `1.5`, expected string or map");

    auto t = tree_of({0xA1, 0x02, 0xF6});
    auto v = buffered_variant(t.root(), NameTable(kFunctions)).value();
    EXPECT_EQ(buffered_expect_unit(v).error().text(), "decode error: invalid type: Option value, expected unit");
    auto bare = tree_of({0x6A, 'C', 'o', 'n', 'f', 'i', 'g', 'u', 'r', 'e', 'd'});
    auto b = buffered_variant(bare.root(), NameTable(kFunctions)).value();
    EXPECT_EQ(buffered_expect_payload(b).error().text(), "decode error: invalid type: unit variant, expected newtype variant");
}

constexpr Field kOptions[] = {{"eq"}, {"frozen"}};

std::string options_of(std::vector<uint8_t> in) {
    const Tree t = tree_of(std::move(in));
    bool eq = false, frozen = false;
    auto seen = buffered_record(t.root(), kOptions, "DataclassOptions", [&](size_t field, BufRef value) -> DecodeResult<void> {
        auto b = buffered_bool(value);
        if (!b) return std::unexpected(b.error());
        (field == 0 ? eq : frozen) = *b;
        return {};
    });
    if (!seen) return seen.error().text();
    return std::string(eq ? "eq" : "-") + (frozen ? " frozen" : " -");
}

TEST(BufferedTest, RecordsFromMapsAndSequences) {
    EXPECT_EQ(options_of({0x82, 0xF5, 0xF4}), "eq -");
    EXPECT_EQ(options_of({0xA2, 0x62, 'e', 'q', 0xF5, 0x66, 'f', 'r', 'o', 'z', 'e', 'n', 0xF4}), "eq -");
    EXPECT_EQ(options_of({0xA3, 0x01, 0xF5, 0x00, 0xF4, 0x65, 'o', 'r', 'd', 'e', 'r', 0x80}), "- frozen");
    EXPECT_EQ(options_of({0xA2, 0x00, 0xF5, 0x05, 0xF5}), "decode error: missing field `frozen`");
    EXPECT_EQ(options_of({0x81, 0xF5}), "decode error: invalid length 1, expected struct DataclassOptions with 2 elements");
    EXPECT_EQ(options_of({0x80}), "decode error: invalid length 0, expected struct DataclassOptions with 2 elements");
    EXPECT_EQ(options_of({0x83, 0xF5, 0xF4, 0xF5}), "decode error: invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(options_of({0xA1, 0x66, 'f', 'r', 'o', 'z', 'e', 'n', 0xF5}), "decode error: missing field `eq`");
    EXPECT_EQ(options_of({0xA2, 0x62, 'e', 'q', 0xF5, 0x62, 'e', 'q', 0xF4}), "decode error: duplicate field `eq`");
    EXPECT_EQ(options_of({0xA2, 0x62, 'e', 'q', 0x01, 0x66, 'f', 'r', 'o', 'z', 'e', 'n', 0xF5}),
              "decode error: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(options_of({0xA1, 0x19, 0x00, 0x01, 0xF5}), "decode error: invalid type: integer `1`, expected field identifier");
    EXPECT_EQ(options_of({0x05}), "decode error: invalid type: integer `5`, expected struct DataclassOptions");
    EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
}

}  // namespace
}  // namespace orvik::cbor

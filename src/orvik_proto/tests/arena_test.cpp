#include "orvik_proto/wire/arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "orvik_proto/tests/hex.h"

namespace orvik::proto::wire {
namespace {

using testing::concat;
using testing::hex;
using testing::to_hex;
using types::OrvikNode;
namespace node = types::node;

// ---- building wire bytes by hand -------------------------------------------------------------

Bytes varint(uint64_t v) {
    Bytes out;
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v) | 0x80);
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
    return out;
}
Bytes key(uint32_t n, WireType t) {
    return varint((uint64_t{n} << 3) | static_cast<uint8_t>(t));
}
Bytes f_varint(uint32_t n, uint64_t v) {
    return concat(key(n, WireType::Varint), varint(v));
}
Bytes f_int32(uint32_t n, int32_t v) {
    return f_varint(n, static_cast<uint64_t>(int64_t{v}));
}
Bytes f_len(uint32_t n, const Bytes& body) {
    return concat(concat(key(n, WireType::LengthDelimited), varint(body.size())), body);
}
Bytes f_text(uint32_t n, std::string_view s) {
    return f_len(n, Bytes(s.begin(), s.end()));
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes uuid(size_t n) {
    return f_len(1, Bytes(n, 7));
}

// An arena body holding the given node bodies.
Bytes arena_of(std::initializer_list<Bytes> nodes) {
    Bytes out;
    for (const Bytes& n : nodes)
        out = concat(out, f_len(2, n));
    return out;
}

// The request shape around an arena: ClientRequest.kind = Feed (3), Feed.values = 3.
struct FeedHolder {
    std::optional<Arena> values;
};
DecodeStatus merge_field(FeedHolder& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 3) return labelled(merge_message(m.values, r, wt, depth), "Feed", "values");
    return skip_field(r, number, wt, depth);
}
struct RequestHolder {
    std::optional<FeedHolder> feed;
};
DecodeStatus merge_field(RequestHolder& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 3) return labelled(merge_message(m.feed, r, wt, depth), "ClientRequest", "kind");
    return skip_field(r, number, wt, depth);
}

Decoded<Arena> decode_arena(const Bytes& body) {
    DecodeBudgetScope budget;
    Arena arena;
    Reader r(body);
    if (auto s = merge_top_level(arena, r); !s) return std::unexpected(std::move(s.error()));
    return arena;
}

// The decode error text of a Feed whose values arena holds these nodes.
std::string feed_error(std::initializer_list<Bytes> nodes) {
    Bytes request = f_len(3, f_len(3, arena_of(nodes)));
    DecodeBudgetScope budget;
    RequestHolder holder;
    Reader r(request);
    auto s = merge_top_level(holder, r);
    return s ? std::string("decoded") : s.error().to_string();
}

std::string node_error(const Bytes& node_body) {
    auto arena = decode_arena(arena_of({node_body}));
    return arena ? std::string("decoded") : arena.error().to_string();
}

Bytes encoded_arena(std::span<const OrvikNode> nodes) {
    return encode_to_bytes(ArenaOut{nodes});
}
Bytes encoded_node(const OrvikNode& n) {
    return encode_to_bytes(NodeOut{&n});
}

// ---- the golden arena of every kind -------------------------------------------------------------

std::vector<Bytes> golden_lines() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") +
                     "/src/orvik_proto/tests/data/arena_all_kinds.hex");
    std::vector<Bytes> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(hex(line));
    return lines;
}

TEST(ArenaGolden, EveryKindDecodesAndEncodesBackByteForByte) {
    auto lines = golden_lines();
    ASSERT_EQ(lines.size(), 57u);
    auto arena = decode_arena(lines[0]);
    ASSERT_TRUE(arena.has_value()) << arena.error().to_string();
    ASSERT_EQ(arena->nodes.size(), 56u);

    std::vector<bool> kinds(types::kNodeKindCount, false);
    for (size_t i = 0; i < arena->nodes.size(); ++i) {
        kinds[static_cast<size_t>(types::node_kind(arena->nodes[i]))] = true;
        EXPECT_EQ(to_hex(encoded_node(arena->nodes[i])), to_hex(lines[i + 1])) << "node " << i;
        EXPECT_EQ(wire_node_encoded_len(arena->nodes[i]), lines[i + 1].size());
    }
    for (size_t k = 0; k < kinds.size(); ++k)
        EXPECT_TRUE(kinds[k]) << types::node_kind_name(static_cast<types::NodeKind>(k));
    EXPECT_EQ(to_hex(encoded_arena(arena->nodes)), to_hex(lines[0]));

    const auto& n = arena->nodes;
    EXPECT_EQ(n[6], OrvikNode(node::Int{-1}));
    EXPECT_EQ(n[8], OrvikNode(node::Int{INT64_MIN}));
    EXPECT_EQ(std::get<node::BigInt>(n[9]).value.to_decimal(), "256");
    EXPECT_EQ(std::get<node::BigInt>(n[10]).value.to_decimal(), "-90144042682896311822508713865");
    EXPECT_TRUE(std::get<node::BigInt>(n[11]).value.is_zero());
    EXPECT_EQ(n[17], OrvikNode(node::Bytes{std::string("\0\xff", 2)}));
    EXPECT_EQ(n[20], OrvikNode(node::Tuple{{19, 18, 0}}));
    EXPECT_EQ(n[21], OrvikNode(node::NamedTuple{"Point", {"x", ""}, {6, 7}}));
    EXPECT_EQ(n[25], OrvikNode(node::Date{2000, 2, 29}));
    EXPECT_EQ(n[26], OrvikNode(node::Time{23, 0, 0, 999999, 0, std::string(), 1}));
    EXPECT_EQ(n[29], OrvikNode(node::TimeDelta{-1000000, 86399, 1}));
    EXPECT_EQ(n[32],
              OrvikNode(node::Exception{types::ExcType::ZeroDivisionError, "division by zero"}));
    EXPECT_EQ(std::get<node::Type>(n[35]).type,
              types::GraphBuiltinType::exception(types::ExcType::JsonDecodeError));
    const auto& point = *std::get<node::ClassType>(n[36]).record;
    EXPECT_EQ(point.name, "Point");
    EXPECT_FALSE(point.host_defined);
    EXPECT_TRUE(point.is_dataclass);
    EXPECT_EQ(point.eq, (types::EqMode{types::EqMode::Kind::Fields, {"x", "y"}}));
    EXPECT_EQ(point.hash.kind, types::HashMode::Kind::Unhashable);
    EXPECT_TRUE(std::get<node::ClassType>(n[37]).record->host_defined);
    EXPECT_EQ(std::get<node::BuiltinFunction>(n[42]).function, types::Builtins::Len);
    EXPECT_EQ(static_cast<int>(std::get<node::BuiltinFunction>(n[43]).function), 41);
    EXPECT_EQ(std::get<node::FileHandle>(n[46]).mode,
              (types::FileMode{types::FileModeKind::Read, true}));
    EXPECT_EQ(std::get<node::FileHandle>(n[46]).position, uint64_t{1} << 40);
    EXPECT_TRUE(std::isinf(std::get<node::Complex>(n[51]).imag));

    auto graph = graph_from_arena(std::move(*arena));
    ASSERT_TRUE(graph.has_value()) << graph.error().to_string();
    EXPECT_EQ(graph->type_name(39), "Host");
}

// ---- the encoder's byte examples
// -----------------------------------------------------------------

TEST(ArenaEncode, ByteExamples) {
    std::vector<OrvikNode> none = {node::None{}};
    EXPECT_EQ(to_hex(encoded_arena(none)), "08 01 12 02 12 00");
    EXPECT_EQ(to_hex(encoded_arena({})), "");
    Bytes buffer(2);
    Writer w(buffer);
    encode_arena(7, {}, w);
    EXPECT_EQ(to_hex(buffer), "3A 00");

    struct Case {
        OrvikNode node;
        const char* bytes;
    };
    types::ClassTypeRecord plain;
    plain.name = "C";
    types::ClassTypeRecord fields = plain;
    fields.eq = {types::EqMode::Kind::Fields, {"a", "b"}};
    fields.host_defined = true;
    const Case cases[] = {
        {node::Int{-1}, "28 01"},
        {node::Int{0}, "28 00"},
        {node::Bool{false}, "20 00"},
        {node::Float{0.0}, "39 00 00 00 00 00 00 00 00"},
        {node::Complex{0, 0}, "FA 01 12 09 00 00 00 00 00 00 00 00 11 00 00 00 00 00 00 00 00"},
        {node::BigInt{types::BigInt(256)}, "32 04 12 02 01 00"},
        {node::BigInt{types::BigInt(0)}, "32 03 12 01 00"},
        {node::BigInt{types::BigInt(-1)}, "32 05 08 01 12 01 01"},
        {node::List{}, "5A 00"},
        {node::List{{0, 1}}, "5A 04 0A 02 00 01"},
        {node::String{""}, "42 00"},
        {node::ClassInstance{3, {}, {}},
         "C2 01 18 08 03 12 12 0A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1A 00"},
        {node::ClassType{plain},
         "BA 01 19 0A 01 43 12 12 0A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 18 02"},
        {node::ClassType{fields},
         "BA 01 21 0A 01 43 12 12 0A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 18 03 "
         "30 01 3A 01 61 3A 01 62"},
        {node::FileHandle{"", {types::FileModeKind::AppendUpdate, true}, 0},
         "E2 01 05 12 03 61 62 2B"},
        {node::Date{-5, 1, 1}, "8A 01 0F 08 FB FF FF FF FF FF FF FF FF 01 10 01 18 01"},
        {node::Type{types::GraphBuiltinType(types::GraphBuiltinKind::NoneType)},
         "BA 01 0C 0A 08 4E 6F 6E 65 54 79 70 65 18 01"},
    };
    for (const auto& c : cases) {
        Bytes got = encoded_node(c.node);
        EXPECT_EQ(to_hex(got), to_hex(hex(c.bytes))) << c.bytes;
        EXPECT_EQ(wire_node_encoded_len(c.node), got.size()) << c.bytes;
    }
}

// ---- decoding
// --------------------------------------------------------------------------------------

TEST(ArenaDecode, NodeCountReservesAtMostOneNodePerFourBytes) {
    Bytes body = concat(f_varint(1, 1'000'000), Bytes(96, 0));
    DecodeBudgetScope budget;
    Arena arena;
    Reader r(body);
    auto s = merge_field(
        arena, 1, WireType::Varint,
        *[&] {
            (void)r.read_key();
            return &r;
        }(),
        100);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(arena.nodes.capacity(), 24u);  // 96 bytes after the hint

    auto zero = decode_arena(f_varint(1, 0));
    EXPECT_EQ(zero->nodes.capacity(), 0u);
    auto empty = decode_arena({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->nodes.empty());
    // A hint after the first node changes nothing; the ids are positions whatever it says.
    auto late = decode_arena(concat(arena_of({f_len(2, {}), f_len(2, {})}), f_varint(1, 1000)));
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->nodes.size(), 2u);
}

TEST(ArenaDecode, IdListsPackedUnpackedAndMerged) {
    // items packed [1, 2], then unpacked 3, then packed [300]; a second `list` member appends.
    Bytes items = cat({f_len(1, hex("01 02")), f_varint(1, 3), f_len(1, hex("AC 02"))});
    auto arena = decode_arena(arena_of({cat({f_len(11, items), f_len(11, f_varint(1, 4))})}));
    ASSERT_TRUE(arena.has_value()) << arena.error().to_string();
    EXPECT_EQ(arena->nodes[0], OrvikNode(node::List{{1, 2, 3, 300, 4}}));
    // The low 32 bits of a wide varint.
    auto wide = decode_arena(arena_of({f_len(12, f_varint(1, (uint64_t{1} << 32) + 5))}));
    EXPECT_EQ(wide->nodes[0], OrvikNode(node::Tuple{{5}}));
    // A later, different member replaces the earlier one.
    auto replaced = decode_arena(arena_of({cat({f_len(11, {}), f_varint(5, 2)})}));
    EXPECT_EQ(replaced->nodes[0], OrvikNode(node::Int{1}));
    EXPECT_EQ(node_error(f_len(11, hex("0A 02 01 80 01"))),
              "failed to decode Protobuf message: OrvikNode.kind: delimited length exceeded");
    EXPECT_EQ(node_error(f_len(11, f_len(1, hex("01")))), "decoded");
    EXPECT_EQ(node_error(f_len(11, concat(key(1, WireType::SixtyFourBit), Bytes(8, 0)))),
              "failed to decode Protobuf message: OrvikNode.kind: invalid wire type: SixtyFourBit "
              "(expected Varint)");
}

TEST(ArenaDecode, BigIntegersAsSignAndMagnitude) {
    struct Case {
        Bytes payload;
        const char* value;
    };
    const Case cases[] = {
        {f_len(2, hex("00 01 00")), "256"},
        {f_len(2, hex("00 00")), "0"},
        {cat({f_varint(1, 1), f_len(2, {})}), "0"},
        {cat({f_varint(1, 1), f_len(2, hex("00"))}), "0"},
        {cat({f_varint(1, 1), f_len(2, hex("01"))}), "-1"},
        {f_len(2, hex("FF FF FF FF FF FF FF FF FF")), "4722366482869645213695"},
    };
    for (const auto& c : cases) {
        auto arena = decode_arena(arena_of({f_len(6, c.payload)}));
        ASSERT_TRUE(arena.has_value());
        const auto& v = std::get<node::BigInt>(arena->nodes[0]).value;
        EXPECT_EQ(v.to_decimal(), c.value);
    }
    // Significant bytes are charged rounded up to 8, at least 32.
    DecodeBudgetScope budget(31 + 1000);
    Arena arena;
    Bytes body = arena_of({f_len(6, f_len(2, hex("01 00")))});
    Reader r(body);
    auto before = *decode_budget_remaining();
    ASSERT_TRUE(merge_top_level(arena, r).has_value());
    EXPECT_EQ(before - *decode_budget_remaining(), 32 + 4 * sizeof(OrvikNode));
}

TEST(ArenaDecode, CheckTablesWithTheirTexts) {
    auto date = [](int32_t y, uint32_t m, uint32_t d) {
        return f_len(17, cat({f_int32(1, y), f_varint(2, m), f_varint(3, d)}));
    };
    auto time = [](std::initializer_list<Bytes> fields) { return f_len(18, cat(fields)); };
    auto datetime = [](std::initializer_list<Bytes> fields) { return f_len(19, cat(fields)); };
    auto type = [](std::initializer_list<Bytes> fields) { return f_len(23, cat(fields)); };
    const std::string p = "failed to decode Protobuf message: ";
    struct Case {
        Bytes node;
        std::string error;  // "decoded" when accepted
    };
    const Case cases[] = {
        {{}, p + "missing required field OrvikNode.kind"},
        {f_varint(40, 1), p + "missing required field OrvikNode.kind"},
        {f_len(10, uuid(16)), p + "missing required field OrvikNode.kind"},
        {date(2000, 2, 29), "decoded"},
        {date(1900, 2, 29), p + "invalid value for Date.day: 29 is outside the range 1..=28"},
        {date(2024, 4, 31), p + "invalid value for Date.day: 31 is outside the range 1..=30"},
        {date(0, 1, 1), p + "invalid value for Date.year: 0 is outside the range 1..=9999"},
        {date(-5, 1, 1), p + "invalid value for Date.year: -5 is outside the range 1..=9999"},
        {date(2024, 13, 1), p + "invalid value for Date.month: 13 is outside the range 1..=12"},
        {date(2024, 0, 1), p + "invalid value for Date.month: 0 is outside the range 1..=12"},
        {time({f_varint(1, 24)}),
         p + "invalid value for Time.hour: 24 is outside the range 0..=23"},
        {time({f_varint(2, 60)}),
         p + "invalid value for Time.minute: 60 is outside the range 0..=59"},
        {time({f_varint(3, 60)}),
         p + "invalid value for Time.second: 60 is outside the range 0..=59"},
        {time({f_varint(4, 1000000)}),
         p + "invalid value for Time.microsecond: 1000000 exceeds maximum 999999"},
        {time({f_int32(5, 86399)}), "decoded"},
        {time({f_int32(5, -86399)}), "decoded"},
        {time({f_int32(5, 86400)}),
         p + "invalid value for Time.offset_seconds: 86400 is outside the range -86399..=86399"},
        {time({f_varint(7, 2)}), p + "invalid value for Time.fold: 2 is outside the range 0..=1"},
        {time({f_varint(1, 99), f_text(6, "UTC")}),
         p + "invalid value for Time.timezone_name: timezone_name requires offset_seconds"},
        {datetime({f_int32(1, 2024), f_varint(2, 13), f_varint(3, 1), f_varint(4, 99)}),
         p + "invalid value for DateTime.month: 13 is outside the range 1..=12"},
        {datetime({f_int32(1, 2024), f_varint(2, 1), f_varint(3, 1), f_varint(7, 1000000)}),
         p + "invalid value for DateTime.microsecond: 1000000 exceeds maximum 999999"},
        {datetime({f_text(9, "X")}),
         p + "invalid value for DateTime.timezone_name: timezone_name requires offset_seconds"},
        {f_len(20, f_int32(2, -1)),
         p + "invalid value for TimeDelta.seconds: -1 is outside the normalized range 0..86400"},
        {f_len(20, f_int32(3, 1000000)), p + "invalid value for TimeDelta.microseconds: 1000000 is "
                                             "outside the normalized range 0..1000000"},
        {f_len(20, f_int32(1, -1000000)), "decoded"},
        {f_len(21, f_int32(1, -86400)), p + "invalid value for TimeZone.offset_seconds: -86400 is "
                                            "outside the range -86399..=86399"},
        {type({f_text(1, "int"), f_varint(3, 1)}), "decoded"},
        {type({f_text(1, "Int"), f_varint(3, 1)}), p + "unknown type name Int"},
        {type({f_text(1, "int"), f_len(2, uuid(16)), f_varint(3, 1)}),
         p + "invalid value for Type: a builtin type must not carry an id"},
        {type({f_text(1, "nope"), f_varint(3, 1), f_len(5, {})}),
         p + "invalid value for Type: a builtin type must not carry attrs"},
        {type({f_text(1, "C"), f_len(2, uuid(15)), f_varint(3, 2)}),
         p + "invalid value for Type.id: uuid must be 16 bytes, got 15"},
        {type({f_text(1, "C"), f_varint(3, 2)}),
         p + "invalid value for Type: a class type must carry an id"},
        {type({f_text(1, "C")}), p + "invalid value for Type: origin must be specified"},
        {type({f_varint(3, 7)}), p + "invalid value for Type.origin: unknown origin 7"},
        {type({f_int32(3, -1)}), p + "invalid value for Type.origin: unknown origin -1"},
        {f_len(32, f_len(2, uuid(16))), p + "missing required field ModuleNode.attrs"},
        {f_len(32, f_len(3, {})), p + "missing required field ModuleNode.id"},
        {f_len(32, cat({f_len(2, uuid(17)), f_len(3, {})})),
         p + "invalid value for ModuleNode.id: uuid must be 16 bytes, got 17"},
        {f_len(24, f_len(3, {})), p + "missing required field ClassInstanceNode.instance_id"},
        {f_len(24, f_len(2, uuid(16))), p + "missing required field ClassInstanceNode.attrs"},
        {f_len(24, cat({f_len(2, uuid(3)), f_len(3, {})})),
         p + "invalid value for ClassInstanceNode.instance_id: uuid must be 16 bytes, got 3"},
        {f_len(31, {}), p + "missing required field Complex.real"},
        {f_len(31, concat(key(1, WireType::SixtyFourBit), Bytes(8, 0))),
         p + "missing required field Complex.imag"},
        {f_text(26, "len"), "decoded"},
        {f_text(26, "print "), p + "unknown builtin function print "},
        {f_len(28, f_text(2, "r")), "decoded"},
        {f_len(28, f_text(2, "b+w")), "decoded"},
        {f_len(28, f_text(2, "wt")), "decoded"},
        {f_len(28, f_text(2, "w+")), p + "invalid file mode w+"},
        {f_len(28, f_text(2, "rbb")), p + "invalid file mode rbb"},
        {f_len(28, f_text(2, "x")), p + "invalid file mode x"},
        {f_len(28, {}), p + "invalid file mode "},
        {f_len(13, f_text(2, std::string("\xff"))),
         p + "OrvikNode.kind: invalid string value: data is not UTF-8 encoded"},
        {f_len(14, f_len(1, f_text(1, "x"))),
         p + "NodePair.key: OrvikNode.kind: invalid wire type: LengthDelimited (expected Varint)"},
        {type({f_len(5, f_len(1, f_text(2, "x")))}),
         p + "NodePair.value: Type.attrs: OrvikNode.kind: invalid wire type: LengthDelimited "
             "(expected Varint)"},
        {f_len(17, f_text(2, "x")),
         p + "Date.month: OrvikNode.kind: invalid wire type: LengthDelimited (expected Varint)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node_error(c.node), c.error) << to_hex(c.node);
}

TEST(ArenaDecode, ExceptionNamesOutsideTheTableAreFolded) {
    auto arena = decode_arena(arena_of({
        f_len(22, cat({f_text(1, "MyError"), f_text(2, "boom")})),
        f_len(22, f_text(1, "MyError")),
        f_len(22, f_text(1, "KeyError")),
    }));
    ASSERT_TRUE(arena.has_value());
    EXPECT_EQ(arena->nodes[0],
              OrvikNode(node::Exception{types::ExcType::Exception, "MyError: boom"}));
    EXPECT_EQ(arena->nodes[1], OrvikNode(node::Exception{types::ExcType::Exception, "MyError"}));
    EXPECT_EQ(arena->nodes[2], OrvikNode(node::Exception{types::ExcType::KeyError, std::nullopt}));
}

TEST(ArenaDecode, TextsInsideARequest) {
    auto date13 = f_len(17, cat({f_int32(1, 2024), f_varint(2, 13), f_varint(3, 1)}));
    EXPECT_EQ(
        feed_error({date13}),
        "failed to decode Protobuf message: Feed.values: ClientRequest.kind: invalid value for "
        "Date.month: 13 is outside the range 1..=12");
    EXPECT_EQ(feed_error({f_text(8, std::string("\xff"))}),
              "failed to decode Protobuf message: OrvikNode.kind: Feed.values: ClientRequest.kind: "
              "invalid string value: data is not UTF-8 encoded");
    // A failure in the third node: the first two were appended; the request fails as a whole.
    EXPECT_EQ(
        feed_error({f_varint(5, 2), f_varint(5, 4), f_len(31, {})}),
        "failed to decode Protobuf message: Feed.values: ClientRequest.kind: missing required "
        "field Complex.real");
}

TEST(ArenaDecode, LongErrorTextsAreReplaced) {
    std::string name(600, 'n');
    EXPECT_EQ(
        node_error(f_text(26, name)),
        "failed to decode Protobuf message: invalid wire value (error message exceeds 512 bytes)");
}

TEST(ArenaGraph, WholeGraphChecksAsArenaInvalidValue) {
    struct Case {
        Bytes arena;
        std::string error;
    };
    auto type_point = f_len(23, cat({f_text(1, "P"), f_len(2, uuid(16)), f_varint(3, 2)}));
    const Case cases[] = {
        {arena_of({f_len(11, f_len(1, hex("01")))}),
         "invalid value for Arena: value node 0 references node 1, which is not below it"},
        {arena_of(
             {f_varint(5, 1), f_len(24, cat({f_varint(1, 0), f_len(2, uuid(16)), f_len(3, {})}))}),
         "invalid value for Arena: class instance node 1 does not point at a class type"},
        {arena_of({f_text(8, "a"), f_len(13, cat({f_text(2, "x"), f_len(3, hex("00 00"))}))}),
         "invalid value for Arena: named tuple node 1 has 2 values for 1 field names"},
        {arena_of({f_varint(5, 1), f_len(32, cat({f_len(2, uuid(16)), f_len(3, f_len(1, {}))}))}),
         "invalid value for Arena: value node 1 has attribute key node 0, which is not a string"},
        {arena_of({type_point, f_len(24, cat({f_len(2, uuid(16)), f_len(3, f_len(1, {}))}))}),
         "invalid value for Arena: value node 1 has attribute key node 0, which is not a string"},
    };
    for (const auto& c : cases) {
        auto arena = decode_arena(c.arena);
        ASSERT_TRUE(arena.has_value()) << c.error;
        auto graph = graph_from_arena(std::move(*arena));
        ASSERT_FALSE(graph.has_value()) << c.error;
        EXPECT_EQ(graph.error().to_string(), c.error);
    }
}

TEST(ArenaGraph, ValueFromWire) {
    EXPECT_EQ(value_from_wire(std::nullopt, 0, "OsCall.values").error().to_string(),
              "missing required field OsCall.values");
    auto arena = decode_arena(arena_of({f_varint(5, 2), f_varint(5, 4)}));
    EXPECT_EQ(value_from_wire(std::move(*arena), 3, "OsCall.values").error().to_string(),
              "invalid value for Arena: value root 3 is out of range for an arena of 2 nodes");
    auto ok = value_from_wire(decode_arena(arena_of({f_varint(5, 2)})).value(), 0, "X");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->graph[ok->root], OrvikNode(node::Int{1}));
}

TEST(ArenaDecode, BudgetRefusals) {
    DecodeBudgetScope tiny(10);
    Arena arena;
    Bytes body = arena_of({f_varint(5, 2)});
    Reader r(body);
    auto s = merge_top_level(arena, r);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().to_string(),
              "failed to decode Protobuf message: frame exceeds decode memory budget");
}

}  // namespace
}  // namespace orvik::proto::wire

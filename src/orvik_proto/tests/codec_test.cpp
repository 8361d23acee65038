#include "orvik_proto/wire/codec.h"

#include <gtest/gtest.h>

#include <limits>

#include "orvik_proto/tests/hex.h"
#include "orvik_proto/wire/wire_error.h"

namespace orvik::proto::wire {
namespace {

using testing::hex;
using testing::to_hex;

// A small message that exercises the generic machinery: a string, a nested message of its own
// type, a repeated string and a oneof of a scalar and a message.
struct Probe {
    std::string name;
    std::unique_ptr<Probe> child;
    std::vector<std::string> tags;
    std::variant<std::monostate, uint32_t, Empty> choice;
};

DecodeStatus merge_field(Probe& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.name, r, wire_type), "Probe", "name");
        case 2:
            if (!m.child) m.child = std::make_unique<Probe>();
            return labelled(merge_message(*m.child, r, wire_type, depth), "Probe", "child");
        case 3:
            return labelled(merge_repeated_string(m.tags, r, wire_type), "Probe", "tags");
        case 4:
            return labelled(
                merge_oneof<1>(m.choice,
                               [&](uint32_t& v) { return merge_uint32(v, r, wire_type); }),
                "Probe", "choice");
        case 5:
            return labelled(merge_oneof_message<2>(m.choice, r, wire_type, depth), "Probe",
                            "choice");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

Decoded<Probe> decode_probe(const std::vector<uint8_t>& body) {
    DecodeBudgetScope budget;
    Probe p;
    Reader r(body);
    if (auto s = merge_top_level(p, r); !s) return std::unexpected(std::move(s.error()));
    return p;
}

// "ok", or the decode error's text after "failed to decode Protobuf message: ".
std::string decode_result(const std::vector<uint8_t>& body) {
    auto p = decode_probe(body);
    if (p) return "ok";
    const std::string text = p.error().to_string();
    constexpr std::string_view prefix = "failed to decode Protobuf message: ";
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    return text.substr(prefix.size());
}

TEST(Varint, ReadsUpToTenBytes) {
    struct Case {
        const char* bytes;
        uint64_t value;
    };
    const Case cases[] = {
        {"00", 0},
        {"7F", 127},
        {"80 01", 128},
        {"FF 7F", 16383},
        {"80 80 01", 16384},
        {"96 01", 150},
        // Redundant continuation groups are accepted.
        {"80 00", 0},
        {"80 80 80 80 80 80 80 80 80 01", uint64_t{1} << 63},
        {"FF FF FF FF FF FF FF FF FF 01", std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        auto bytes = hex(c.bytes);
        Reader r(bytes);
        auto v = r.read_varint();
        ASSERT_TRUE(v.has_value()) << c.bytes;
        EXPECT_EQ(*v, c.value) << c.bytes;
        EXPECT_EQ(r.remaining(), 0u) << c.bytes;
    }
}

TEST(Varint, RefusesOverlongAndCutOff) {
    const char* cases[] = {
        "",
        "80",
        "FF FF",
        "80 80 80 80 80 80 80 80 80",
        "80 80 80 80 80 80 80 80 80 02",  // tenth byte above 1
        "FF FF FF FF FF FF FF FF FF 7F",
        "80 80 80 80 80 80 80 80 80 81 00",  // an eleventh byte is never read
    };
    for (const char* c : cases) {
        auto bytes = hex(c);
        Reader r(bytes);
        auto v = r.read_varint();
        ASSERT_FALSE(v.has_value()) << c;
        EXPECT_EQ(v.error().to_string(), "failed to decode Protobuf message: invalid varint") << c;
    }
}

TEST(Key, ChecksRangeThenWireTypeThenTag) {
    struct Case {
        const char* bytes;
        const char* error;  // nullptr: valid
        uint32_t number = 0;
        WireType type = WireType::Varint;
    };
    const Case cases[] = {
        {"08", nullptr, 1, WireType::Varint},
        {"0A", nullptr, 1, WireType::LengthDelimited},
        {"A0 01", nullptr, 20, WireType::Varint},
        {"FD FF FF FF 0F", nullptr, 0x1FFFFFFF, WireType::ThirtyTwoBit},
        {"0E", "invalid wire type value: 6"},
        {"0F", "invalid wire type value: 7"},
        {"00", "invalid tag value: 0"},
        {"02", "invalid tag value: 0"},
        {"80 80 80 80 10", "invalid key value: 4294967296"},
        // Above u32 and wire type 7: the range is checked first.
        {"87 80 80 80 10", "invalid key value: 4294967303"},
        // Wire type 6 and tag 0: the wire type is checked first.
        {"06", "invalid wire type value: 6"},
    };
    for (const Case& c : cases) {
        auto bytes = hex(c.bytes);
        Reader r(bytes);
        auto key = r.read_key();
        if (c.error) {
            ASSERT_FALSE(key.has_value()) << c.bytes;
            EXPECT_EQ(key.error().description(), c.error) << c.bytes;
        } else {
            ASSERT_TRUE(key.has_value()) << c.bytes;
            EXPECT_EQ(key->number, c.number) << c.bytes;
            EXPECT_EQ(key->wire_type, c.type) << c.bytes;
        }
    }
}

TEST(Decode, KnownFieldWithWrongWireTypeNamesBoth) {
    struct Case {
        const char* bytes;
        const char* error;
    };
    const Case cases[] = {
        {"08 05", "Probe.name: invalid wire type: Varint (expected LengthDelimited)"},
        {"09 00 00 00 00 00 00 00 00",
         "Probe.name: invalid wire type: SixtyFourBit (expected LengthDelimited)"},
        {"0B 0C", "Probe.name: invalid wire type: StartGroup (expected LengthDelimited)"},
        {"0C", "Probe.name: invalid wire type: EndGroup (expected LengthDelimited)"},
        {"0D 00 00 00 00",
         "Probe.name: invalid wire type: ThirtyTwoBit (expected LengthDelimited)"},
        {"22 00", "Probe.choice: invalid wire type: LengthDelimited (expected Varint)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_result(hex(c.bytes)), c.error) << c.bytes;
}

TEST(Decode, LengthsAndNestedEnds) {
    struct Case {
        const char* bytes;
        const char* result;
    };
    const Case cases[] = {
        {"", "ok"},
        {"0A 00", "ok"},
        {"0A 03 61 62", "Probe.name: buffer underflow"},
        {"0A", "Probe.name: invalid varint"},
        {"12 05 0A 01 61", "Probe.child: buffer underflow"},
        // The child's own field runs past the child's end, inside the data: a length error of
        // the child, not an underflow.
        {"12 02 0A 03 61 62 63", "Probe.child: delimited length exceeded"},
        // A field running past the end of the data is an underflow wherever it sits.
        {"12 02 0A 09 61", "Probe.name: Probe.child: buffer underflow"},
        {"12 03 0A 01 FF",
         "Probe.name: Probe.child: invalid string value: data is not UTF-8 encoded"},
        {"12 01 0E", "Probe.child: invalid wire type value: 6"},
        {"12 02 12 00", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_result(hex(c.bytes)), c.result) << c.bytes;
}

TEST(Decode, MergesRepeatedOccurrences) {
    // name twice: the last wins; child twice: merged; tags: appended.
    auto p = decode_probe(hex("0A 01 61 12 03 0A 01 78 0A 01 62 1A 01 74 12 02 1A 00 1A 01 75"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->name, "b");
    ASSERT_TRUE(p->child);
    EXPECT_EQ(p->child->name, "x");
    EXPECT_EQ(p->child->tags, (std::vector<std::string>{""}));
    EXPECT_EQ(p->tags, (std::vector<std::string>{"t", "u"}));
}

TEST(Decode, OneofMergeAndReplaceRules) {
    // A scalar member set again is overwritten.
    auto a = decode_probe(hex("20 05 20 07"));
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->choice.index(), 1u);
    EXPECT_EQ(std::get<1>(a->choice), 7u);
    // Another member replaces it, in either order.
    auto b = decode_probe(hex("20 05 2A 00"));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->choice.index(), 2u);
    auto c = decode_probe(hex("2A 00 20 09"));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(std::get<1>(c->choice), 9u);
    // A uint32 keeps the low 32 bits: 4294967297 reads as 1.
    auto d = decode_probe(hex("20 81 80 80 80 10"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(std::get<1>(d->choice), 1u);
}

// Groups nested `levels` deep under unknown field 15, with `inner` inside the innermost one.
std::vector<uint8_t> nested_groups(int levels, const std::vector<uint8_t>& inner) {
    std::vector<uint8_t> out;
    for (int i = 0; i < levels; ++i)
        out.push_back(0x7B);  // field 15, StartGroup
    out.insert(out.end(), inner.begin(), inner.end());
    for (int i = 0; i < levels; ++i)
        out.push_back(0x7C);  // field 15, EndGroup
    return out;
}

TEST(Skip, UnknownFieldsOfEveryWireType) {
    struct Case {
        const char* bytes;
        const char* result;
    };
    const Case cases[] = {
        {"30 96 01", "ok"},
        {"31 01 02 03 04 05 06 07 08", "ok"},
        {"32 02 AA BB", "ok"},
        {"35 01 02 03 04", "ok"},
        {"33 30 01 32 00 34", "ok"},
        {"31 01 02 03", "buffer underflow"},
        {"35 01 02", "buffer underflow"},
        {"32 05 AA", "buffer underflow"},
        {"30 80", "invalid varint"},
        {"33 30 01", "invalid varint"},         // the group never ends
        {"33 3C", "unexpected end group tag"},  // field 7 ends group 6
        {"34", "unexpected end group tag"},
        {"33 33 34 34", "ok"},
        {"33 0E", "invalid wire type value: 6"},
        // A known number inside a group is skipped too.
        {"33 0A 01 FF 34", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_result(hex(c.bytes)), c.result) << c.bytes;
}

TEST(Skip, GroupsNestToTheRecursionLimit) {
    EXPECT_EQ(decode_result(nested_groups(100, {})), "ok");
    EXPECT_EQ(decode_result(nested_groups(99, hex("30 01"))), "ok");
    EXPECT_EQ(decode_result(nested_groups(100, hex("30 01"))), "recursion limit reached");
    EXPECT_EQ(decode_result(nested_groups(101, {})), "recursion limit reached");
    // Inside a nested message the counter starts one lower.
    auto in_child = [](std::vector<uint8_t> body) {
        std::vector<uint8_t> out(2 + varint_len(body.size()));
        Writer w(out);
        w.put_key(2, WireType::LengthDelimited);
        w.put_varint(body.size());
        out.resize(out.size() - w.room());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    EXPECT_EQ(decode_result(in_child(nested_groups(99, {}))), "ok");
    EXPECT_EQ(decode_result(in_child(nested_groups(100, {}))),
              "Probe.child: recursion limit reached");
}

TEST(Utf8, StrictValidation) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"61 62 63 64 65 66 67 68 69 6A", true},
        {"C2 80", true},
        {"DF BF", true},
        {"E0 A0 80", true},
        {"ED 9F BF", true},  // U+D7FF
        {"EE 80 80", true},  // U+E000
        {"F0 90 80 80", true},
        {"F4 8F BF BF", true},  // U+10FFFF
        {"61 62 63 64 65 66 67 68 E2 82 AC", true},
        {"FF", false},
        {"80", false},
        {"C0 80", false},  // overlong NUL
        {"C1 BF", false},
        {"E0 9F BF", false},     // overlong
        {"ED A0 80", false},     // surrogate U+D800
        {"ED BF BF", false},     // surrogate U+DFFF
        {"F0 8F BF BF", false},  // overlong
        {"F4 90 80 80", false},  // above U+10FFFF
        {"F5 80 80 80", false},
        {"E2 82", false},  // cut off
        {"61 62 63 64 65 66 67 68 E2", false},
        {"C2 41", false},
        {"E2 28 A1", false},
    };
    for (const Case& c : cases) {
        auto bytes = hex(c.bytes);
        EXPECT_EQ(is_valid_utf8(bytes), c.valid) << c.bytes;
    }
}

TEST(Budget, ChargesOnlyInsideAScope) {
    auto outside = charge_decode_budget(1);
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().description(),
              "decode allocation outside a frame; use decode_frame or FrameReader");
    {
        DecodeBudgetScope scope(100);
        EXPECT_TRUE(charge_decode_budget(60).has_value());
        EXPECT_TRUE(charge_decode_budget(40).has_value());
        auto over = charge_decode_budget(1);
        ASSERT_FALSE(over.has_value());
        EXPECT_EQ(over.error().description(), "frame exceeds decode memory budget");
        {
            DecodeBudgetScope inner(5);
            EXPECT_EQ(decode_budget_remaining(), 5u);
        }
        EXPECT_EQ(decode_budget_remaining(), 0u);
    }
    EXPECT_FALSE(decode_budget_remaining().has_value());
}

TEST(Budget, StringsAndVectorsChargeBeforeTheyGrow) {
    // A 20-byte string is charged its length; vectors their new capacity times the element.
    std::vector<uint8_t> body = hex("0A 14");
    body.resize(body.size() + 20, 'a');
    {
        DecodeBudgetScope scope(1000);
        Probe p;
        Reader r(body);
        ASSERT_TRUE(merge_top_level(p, r).has_value());
        EXPECT_EQ(decode_budget_remaining(), 980u);
    }
    {
        DecodeBudgetScope scope(19);
        Probe p;
        Reader r(body);
        auto s = merge_top_level(p, r);
        ASSERT_FALSE(s.has_value());
        EXPECT_EQ(s.error().to_string(),
                  "failed to decode Protobuf message: Probe.name: frame exceeds decode memory "
                  "budget");
    }
    // Five tags: capacity 4 then 8.
    auto tags = hex("1A 00 1A 00 1A 00 1A 00 1A 00");
    {
        DecodeBudgetScope scope(1'000'000);
        Probe p;
        Reader r(tags);
        ASSERT_TRUE(merge_top_level(p, r).has_value());
        EXPECT_EQ(decode_budget_remaining(), 1'000'000u - 12 * sizeof(std::string));
    }
    {
        DecodeBudgetScope scope(4 * sizeof(std::string) + 1);
        Probe p;
        Reader r(tags);
        auto s = merge_top_level(p, r);
        ASSERT_FALSE(s.has_value());
        EXPECT_EQ(s.error().to_string(),
                  "failed to decode Protobuf message: Probe.tags: frame exceeds decode memory "
                  "budget");
        EXPECT_EQ(p.tags.size(), 4u);
    }
}

TEST(Encode, VarintLengths) {
    struct Case {
        uint64_t value;
        size_t len;
    };
    const Case cases[] = {{0, 1},
                          {1, 1},
                          {127, 1},
                          {128, 2},
                          {16383, 2},
                          {16384, 3},
                          {(1u << 21) - 1, 3},
                          {1u << 21, 4},
                          {0xFFFFFFFFu, 5},
                          {uint64_t{1} << 56, 9},
                          {(uint64_t{1} << 63) - 1, 9},
                          {uint64_t{1} << 63, 10},
                          {~uint64_t{0}, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(varint_len(c.value), c.len) << c.value;
        std::vector<uint8_t> buf(c.len);
        Writer w(buf);
        w.put_varint(c.value);
        EXPECT_EQ(w.room(), 0u);
        Reader r(buf);
        EXPECT_EQ(r.read_varint().value(), c.value);
    }
    EXPECT_EQ(key_len(15), 1u);
    EXPECT_EQ(key_len(16), 2u);
    EXPECT_EQ(key_len(2047), 2u);
    EXPECT_EQ(key_len(2048), 3u);
}

// A message covering every sink method, for the measure/encode agreement and the presence rules.
struct Sample {
    uint64_t u64 = 0;
    int32_t i32 = 0;
    bool flag = false;
    std::string text;
    std::optional<uint64_t> opt_u64;
    std::optional<bool> opt_flag;
    std::optional<int32_t> opt_i32;
    std::optional<std::string> opt_text;
    std::vector<uint32_t> ids;
    std::vector<std::string> names;
    std::optional<Empty> empty;
    double real = 0;
    int64_t zig = 0;

    template <class Sink>
    void fields(Sink& s) const {
        s.uint64(1, u64);
        s.int32(2, i32);
        s.boolean(3, flag);
        s.string(4, text);
        s.optional_uint64(5, opt_u64);
        s.optional_bool(6, opt_flag);
        s.optional_int32(7, opt_i32);
        s.optional_string(8, opt_text);
        s.packed_uint32(9, ids);
        s.repeated_string(10, names);
        if (empty) s.message(11, *empty);
        s.float64(12, real);
        s.sint64(13, zig);
    }
};

TEST(Encode, PresenceRulesAndExactBytes) {
    struct Case {
        void (*set)(Sample&);
        const char* bytes;
    };
    const Case cases[] = {
        {[](Sample&) {}, ""},
        {[](Sample& s) { s.u64 = 150; }, "08 96 01"},
        {[](Sample& s) { s.i32 = -1; }, "10 FF FF FF FF FF FF FF FF FF 01"},
        {[](Sample& s) { s.flag = true; }, "18 01"},
        {[](Sample& s) { s.text = "hi"; }, "22 02 68 69"},
        {[](Sample& s) { s.opt_u64 = 0; }, "28 00"},
        {[](Sample& s) { s.opt_flag = false; }, "30 00"},
        {[](Sample& s) { s.opt_i32 = -2; }, "38 FE FF FF FF FF FF FF FF FF 01"},
        {[](Sample& s) { s.opt_text = ""; }, "42 00"},
        {[](Sample& s) {
             s.ids = {1, 300};
         },
         "4A 03 01 AC 02"},
        {[](Sample& s) {
             s.names = {"", "a"};
         },
         "52 00 52 01 61"},
        {[](Sample& s) { s.empty = Empty{}; }, "5A 00"},
        {[](Sample& s) { s.real = -0.0; }, "61 00 00 00 00 00 00 00 80"},
        {[](Sample& s) { s.zig = -1; }, "68 01"},
        {[](Sample& s) {
             s.u64 = 1;
             s.text.push_back('x');  // (assigning a literal trips a false -Wrestrict of g++ 12)
             s.opt_u64 = 2;
         },
         "08 01 22 01 78 28 02"},
    };
    for (const Case& c : cases) {
        Sample sample;
        c.set(sample);
        Bytes out = encode_to_bytes(sample);
        EXPECT_EQ(to_hex(out), to_hex(hex(c.bytes)));
        EXPECT_EQ(measured_len(sample), out.size());
    }
}

TEST(DecodeErrorText, StackReadsInnermostFirst) {
    DecodeError e("invalid varint");
    EXPECT_EQ(e.to_string(), "failed to decode Protobuf message: invalid varint");
    e.push("Feed", "code");
    e.push("ClientRequest", "kind");
    EXPECT_EQ(e.to_string(),
              "failed to decode Protobuf message: Feed.code: ClientRequest.kind: invalid varint");
}

TEST(WireErrorText, DisplayAndTheFiveHundredTwelveByteBound) {
    EXPECT_EQ(WireError::missing_field("OsCall.call").to_string(),
              "missing required field OsCall.call");
    EXPECT_EQ(WireError::invalid_value("Date.month", "13 is outside the range 1..=12").to_string(),
              "invalid value for Date.month: 13 is outside the range 1..=12");
    EXPECT_EQ(WireError{WireError::UnknownTypeName{"Foo"}}.to_string(), "unknown type name Foo");
    EXPECT_EQ(WireError{WireError::UnknownBuiltin{"nope"}}.to_string(),
              "unknown builtin function nope");
    EXPECT_EQ(WireError{WireError::InvalidFileMode{"rw"}}.to_string(), "invalid file mode rw");
    EXPECT_EQ(WireError{WireError::InvalidTimeCaller{"time.x"}}.to_string(),
              "invalid time caller time.x");

    // "missing required field " is 23 bytes: labels of 489 and 490 bytes give texts of 512 and
    // 513 bytes.
    DecodeError fits = render_wire_error(WireError::missing_field(std::string(489, 'x')));
    EXPECT_EQ(fits.description().size(), 512u);
    EXPECT_TRUE(fits.stack().empty());
    DecodeError too_long = render_wire_error(WireError::missing_field(std::string(490, 'x')));
    EXPECT_EQ(too_long.description(), "invalid wire value (error message exceeds 512 bytes)");
    EXPECT_EQ(render_wire_text(std::string(512, 'y')).description(), std::string(512, 'y'));
    EXPECT_EQ(render_wire_text(std::string(513, 'y')).description(),
              "invalid wire value (error message exceeds 512 bytes)");
}

}  // namespace
}  // namespace orvik::proto::wire

#include "orvik/value/value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "orvik/heap/heap_entry.h"

namespace orvik {
namespace {

struct TagCase {
    const char* name;
    Value value;
    uint8_t tag;
    ValueKind kind;
};

TEST(ValueTest, EveryVariantHasItsTagByte) {
    alignas(64) HeapEntry entry{};
    entry.id = 12;
    const TagCase cases[] = {
        {"Undefined", Value::undefined(), 0x20, ValueKind::Undefined},
        {"Ellipsis", Value::ellipsis(), 0x21, ValueKind::Ellipsis},
        {"NotImplemented", Value::not_implemented(), 0x22, ValueKind::NotImplemented},
        {"None", Value::none(), 0x23, ValueKind::None},
        {"Bool", Value::boolean(true), 0x24, ValueKind::Bool},
        {"Int", Value::integer(-5), 0x25, ValueKind::Int},
        {"Float", Value::floating(2.5), 0x26, ValueKind::Float},
        {"InternString", Value::intern_string(StringId(200)), 0x27, ValueKind::InternString},
        {"InternBytes", Value::intern_bytes(BytesId(3)), 0x29, ValueKind::InternBytes},
        {"InternLongInt", Value::intern_long_int(LongIntId(4)), 0x2A, ValueKind::InternLongInt},
        {"Builtin", Value::builtin(1, 77), 0x2B, ValueKind::Builtin},
        {"ModuleFunction", Value::module_function(3, 9), 0x2C, ValueKind::ModuleFunction},
        {"DefFunction", Value::def_function(FunctionId(6)), 0x2D, ValueKind::DefFunction},
        {"Marker", Value::marker(708), 0x2E, ValueKind::Marker},
        {"Property", Value::property(), 0x2F, ValueKind::Property},
        {"Ref", Value::ref(&entry), 0x30, ValueKind::Ref},
        {"InlineString", Value::inline_string("ab"), 0x02, ValueKind::InlineString},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.tag(), c.tag);
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.is_ref(), c.kind == ValueKind::Ref);
        EXPECT_NE(c.value.tag(), 0x28);
    }
}

TEST(ValueTest, PayloadsReadBack) {
    EXPECT_TRUE(Value::boolean(true).as_bool());
    EXPECT_FALSE(Value::boolean(false).as_bool());
    for (int64_t i : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
        EXPECT_EQ(Value::integer(i).as_int(), i);
    EXPECT_EQ(Value::floating(-0.0).as_float(), 0.0);
    EXPECT_TRUE(std::signbit(Value::floating(-0.0).as_float()));
    EXPECT_TRUE(std::isnan(Value::floating(std::nan("")).as_float()));
    EXPECT_EQ(Value::intern_string(StringId(0x7FFFFFFF)).string_id(), StringId(0x7FFFFFFF));
    EXPECT_EQ(Value::intern_bytes(BytesId(0xFFFFFFFF)).bytes_id(), BytesId(0xFFFFFFFF));
    EXPECT_EQ(Value::intern_long_int(LongIntId(5)).long_int_id(), LongIntId(5));
    EXPECT_EQ(Value::def_function(FunctionId(9)).function_id(), FunctionId(9));
    EXPECT_EQ(Value::marker(0xFFFE).marker_id(), 0xFFFE);
    Value b = Value::builtin(1, 163);
    EXPECT_EQ(b.builtin_variant(), 1);
    EXPECT_EQ(b.builtin_id(), 163u);
    Value m = Value::module_function(32, 70000);
    EXPECT_EQ(m.module_id(), 32);
    EXPECT_EQ(m.module_function_id(), 70000u);
}

struct InlineCase {
    std::string text;
    uint8_t tag;
};

TEST(ValueTest, InlineStringTagIsLengthPlus16WhenNotAscii) {
    const InlineCase cases[] = {
        {"ab", 2},
        {"hello", 5},
        {"fifteen bytes!!", 15},
        {"\xc3\xa9" "abcdefghijklm", 31},  // 15 bytes with a two-byte character
        {"\xc3\xa9", 18},
        {"\xe2\x82\xac" "ab", 21},
    };
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.text);
        Value v = Value::inline_string(c.text);
        EXPECT_EQ(v.tag(), c.tag);
        EXPECT_EQ(v.kind(), ValueKind::InlineString);
        EXPECT_EQ(v.inline_text(), c.text);
        EXPECT_EQ(v.inline_is_ascii(), c.tag < 16);
    }
}

TEST(ValueTest, InlineStringsCompareByTheirBytes) {
    EXPECT_TRUE(same_bits(Value::inline_string("abc"), Value::inline_string("abc")));
    EXPECT_FALSE(same_bits(Value::inline_string("abc"), Value::inline_string("abd")));
    // Zero-filled behind the text, so a shorter text never equals a longer one's prefix.
    EXPECT_FALSE(same_bits(Value::inline_string("ab"), Value::inline_string("abc")));
}

TEST(ValueDeathTest, InlineStringsHoldTwoToFifteenBytes) {
    EXPECT_DEATH(Value::inline_string("a"), "assertion failed");
    EXPECT_DEATH(Value::inline_string("sixteen bytes!!!"), "assertion failed");
}

TEST(ValueTest, AbsentStatesAreNoVariant) {
    EXPECT_TRUE(Value::absent().is_absent());
    EXPECT_TRUE(Value::absent2().is_absent2());
    EXPECT_FALSE(Value::absent().is_present());
    EXPECT_FALSE(Value::absent2().is_present());
    EXPECT_TRUE(Value::none().is_present());
    EXPECT_FALSE(Value::absent().is_ref());
    EXPECT_GT(Value::absent().tag(), kTagRef);
    EXPECT_GT(Value::absent2().tag(), kTagRef);
}

TEST(ValueTest, RefsToOneEntryAreIdentical) {
    alignas(64) HeapEntry a{};
    alignas(64) HeapEntry b{};
    a.id = 1;
    b.id = 2;
    EXPECT_TRUE(same_bits(Value::ref(&a), Value::ref(&a)));
    EXPECT_FALSE(same_bits(Value::ref(&a), Value::ref(&b)));
    EXPECT_EQ(Value::ref(&b).heap_id(), HeapId(2));
    EXPECT_EQ(Value::ref(&b).entry(), &b);
}

struct LayoutCase {
    const char* name;
    Value value;
    std::array<uint8_t, 16> bytes;
};

// The bytes of each variant as ARCHITECTURE.md lays them out: the tag at 0, the small field at 1,
// the 32-bit half at 4..7, the payload at 8..15, every other byte zero (identity is bitwise).
TEST(ValueTest, BytesFollowTheLayout) {
    alignas(64) HeapEntry entry{};
    entry.id = 0x0A0B0C0D;
    const uint64_t p = reinterpret_cast<uintptr_t>(&entry);
    auto ptr = [&](uint8_t tag, uint32_t half) {
        std::array<uint8_t, 16> b{};
        b[0] = tag;
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(half >> (8 * i));
        for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<uint8_t>(p >> (8 * i));
        return b;
    };
    Value resolved = Value::ref_unresolved(HeapId(0x0A0B0C0D));
    resolved.set_entry(&entry);
    constexpr Value folded = Value::integer(0x0102030405060708);
    const LayoutCase cases[] = {
        {"None", Value::none(), {0x23}},
        {"Bool", Value::boolean(true), {0x24, 1}},
        {"Int", Value::integer(-2), {0x25, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Int constant", folded, {0x25, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"Float", Value::floating(1.0), {0x26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"InternString", Value::intern_string(StringId(0x7FFFFFFF)), {0x27, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"Builtin", Value::builtin(0xC3, 0x01020304), {0x2B, 0xC3, 0, 0, 4, 3, 2, 1}},
        {"ModuleFunction", Value::module_function(32, 70000), {0x2C, 32, 0, 0, 0x70, 0x11, 0x01, 0}},
        {"Marker", Value::marker(0x1234), {0x2E, 0, 0, 0, 0x34, 0x12}},
        {"Ref", Value::ref(&entry), ptr(0x30, 0x0A0B0C0D)},
        {"Ref resolved later", resolved, ptr(0x30, 0x0A0B0C0D)},
        {"InlineString", Value::inline_string("fifteen bytes!!"),
         {15, 'f', 'i', 'f', 't', 'e', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '!', '!'}},
        {"InlineString short", Value::inline_string("ab"), {2, 'a', 'b'}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &c.value, sizeof(Value));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(ValueTest, HeapIdDebugForm) {
    EXPECT_EQ(debug_form(HeapId(7)), "HeapId(7)");
    EXPECT_EQ(heap_id_debug(4294967296ull), "HeapId(4294967296)");
}

TEST(ValueDeathTest, IdsCheckTheirMaximum) {
    EXPECT_EQ(StringId::from_index(0x7FFFFFFF), StringId(0x7FFFFFFF));
    EXPECT_DEATH(StringId::from_index(0x80000000), "assertion failed: value <= Self::MAX_VALUE as usize");
    EXPECT_DEATH(HeapId::from_index(1ull << 32), "assertion failed: value <= Self::MAX_VALUE as usize");
}

}  // namespace
}  // namespace orvik

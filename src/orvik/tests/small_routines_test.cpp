#include <gtest/gtest.h>

#include <limits>

#include "orvik/args/value_vectors.h"
#include "orvik/errors/exception_records.h"
#include "orvik/heap/heap_data.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/str_value.h"

namespace orvik {
namespace {

using testing::count_of;
using testing::list_of;
using testing::str_of;

TEST(StrValueTest, EachLengthTakesItsForm) {
    Heap heap;
    Interns interns;
    struct Case {
        std::string text;
        ValueKind kind;
    } cases[] = {
        {"", ValueKind::InternString},
        {"a", ValueKind::InternString},
        {"ab", ValueKind::InlineString},
        {"fifteen bytes!!", ValueKind::InlineString},
        {"\xc3\xa9" "abcdefghijklm", ValueKind::InlineString},
        {"sixteen bytes!!!", ValueKind::Ref},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value v = str_value_from_slice(c.text, heap);
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(str_value_text(v, heap, interns), c.text);
        heap.release(v);
    }
    EXPECT_EQ(str_value_from_slice("", heap).string_id(), StringId(128));
    EXPECT_EQ(str_value_from_slice("a", heap).string_id(), StringId(97));
    EXPECT_EQ(str_value_from_slice("\xc3\xa9" "abcdefghijklm", heap).tag(), 31);
    EXPECT_EQ(str_value_text(Value::integer(3), heap, interns), std::nullopt);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(ExceptionRecordsTest, MessagesAndRegexErrors) {
    SimpleException empty = exc_with_str(ExcType::ValueError, "");
    ASSERT_TRUE(empty.arg.has_value());
    EXPECT_EQ(*empty.arg, "");
    EXPECT_EQ(empty.exc_type, ExcType::ValueError);
    EXPECT_EQ(empty.chain, nullptr);
    std::string owned = "moved in";
    EXPECT_EQ(exc_with_message(ExcType::KeyError, std::move(owned)).arg, "moved in");

    const std::pair<RegexEngineError, const char*> cases[] = {
        {{RegexEngineError::Kind::Parse, 3, "unclosed group"}, "Parsing error at position 3: unclosed group"},
        {{RegexEngineError::Kind::Compile, 0, "too big"}, "Error compiling regex: too big"},
        {{RegexEngineError::Kind::Runtime, 0, "backtrack limit"}, "Error executing regex: backtrack limit"},
    };
    for (const auto& [error, text] : cases) {
        SimpleException e = regex_error_to_exception(error);
        EXPECT_EQ(e.exc_type, ExcType::RePatternError);
        EXPECT_EQ(e.arg, text);
    }
}

TEST(ExceptionRecordsTest, OpenModeAndZoneNames) {
    Heap heap;
    Interns interns;
    EXPECT_EQ(open_mode_arg(std::nullopt, heap, interns), "r");
    EXPECT_EQ(open_mode_arg(Value::inline_string("wb"), heap, interns), "wb");
    EXPECT_EQ(open_mode_arg(Value::intern_string(StringId('a')), heap, interns), "a");

    EXPECT_EQ(zone_name_or_abbreviation("given", types::ExplicitZone{0, "UTC"}, 2024, 0), "given");
    EXPECT_EQ(zone_name_or_abbreviation(std::nullopt, types::ExplicitZone{3600, "CET"}, 2024, 0), "CET");
    EXPECT_EQ(zone_name_or_abbreviation(std::nullopt, types::ExplicitZone{3600, std::nullopt}, 2024, 0), std::nullopt);
    auto paris = types::zone_from_name("Europe/Paris");
    ASSERT_TRUE(paris.has_value());
    types::SandboxTimeZone zone = *paris;
    EXPECT_EQ(zone_name_or_abbreviation(std::nullopt, zone, 2024, 0), "CET");
    EXPECT_EQ(zone_name_or_abbreviation(std::nullopt, zone, 2024, 1), "CEST");
}

TEST(ExceptionRecordsDeathTest, OpenModeIsAlwaysAStr) {
    EXPECT_DEATH(
        {
            Heap heap;
            Interns interns;
            open_mode_arg(Value::integer(1), heap, interns);
        },
        "internal error: entered unreachable code: StrArg always holds a str");
}

TEST(IntDecimalTest, SmallAndBigIntegers) {
    Interns interns;
    std::string out = "x=";
    ASSERT_TRUE(write_int_decimal(std::numeric_limits<int64_t>::min(), out, interns).has_value());
    EXPECT_EQ(out, "x=-9223372036854775808");
    EXPECT_EQ(out.size() - 2, 20u);
    out.clear();
    ASSERT_TRUE(write_int_decimal(int64_t{0}, out, interns).has_value());
    EXPECT_EQ(out, "0");

    const LongIntId id = interns.add_long_int(types::BigInt::from_decimal("-123456789012345678901234567890"), 0);
    out.clear();
    ASSERT_TRUE(write_int_decimal(id, out, interns).has_value());
    EXPECT_EQ(out, "-123456789012345678901234567890");

    // 4,300 digits convert; 4,301 are refused and nothing is appended.
    for (size_t digits : {size_t{4299}, size_t{4300}, size_t{4301}, size_t{5000}}) {
        SCOPED_TRACE(digits);
        types::BigInt big;
        mpz_ui_pow_ui(big.raw(), 10, digits - 1);
        mpz_neg(big.raw(), big.raw());
        out = "[";
        auto r = write_int_decimal(&big, out, interns);
        if (digits <= 4300) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(out.size(), 1 + 1 + digits);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().exc_type, ExcType::ValueError);
            EXPECT_EQ(r.error().arg, "Exceeds the limit (4300 digits) for integer string conversion; use "
                                     "sys.set_int_max_str_digits() to increase the limit");
            EXPECT_EQ(out, "[");
        }
    }
}

TEST(ValueVectorsTest, TextPartsBecomeValues) {
    Heap heap;
    Value ready = str_of(heap, "a ready value, moved in unchanged");
    std::vector<Value> out{Value::none()};
    const TextPart parts[] = {StringId(200), ready, std::string_view(""), std::string_view("x"),
                              std::string_view("short"), std::string_view("a text longer than fifteen bytes")};
    extend_values_from_text_parts(out, parts, heap);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[1].string_id(), StringId(200));
    EXPECT_TRUE(same_bits(out[2], ready));
    EXPECT_EQ(count_of(ready), 1u);
    EXPECT_EQ(out[3].string_id(), StringId(128));
    EXPECT_EQ(out[4].string_id(), StringId('x'));
    EXPECT_EQ(out[5].inline_text(), "short");
    EXPECT_TRUE(out[6].is_ref());
    for (Value v : out) heap.release(v);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(ValueVectorsTest, ItemsWithTheMaximumCountAreCopied) {
    Heap heap;
    Value s = str_of(heap, "the most common value of all");
    const CountedItem items[] = {{s, Value::integer(3)},
                                 {Value::integer(1), Value::integer(2)},
                                 {Value::integer(2), Value::integer(3)},
                                 {Value::integer(4), Value::floating(3.0)},
                                 {Value::integer(5), Value::none()}};
    std::vector<Value> out;
    extend_values_with_count(out, items, 3, heap);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(same_bits(out[0], s));
    EXPECT_EQ(count_of(s), 2u);
    EXPECT_EQ(out[1].as_int(), 2);
    // With a maximum of 0, items whose count is not an Int are collected.
    std::vector<Value> zero;
    extend_values_with_count(zero, items, 0, heap);
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0].as_int(), 4);
    EXPECT_EQ(zero[1].as_int(), 5);
    heap.release(out[0]);
    heap.release(s);
}

TEST(ValueVectorsTest, CopiesWithSpareRoomCheckTheLimitForLargeCopies) {
    testing::FakeMemoryMeter meter;
    TrackerLimits limits;
    limits.max_memory = 1'000'000;
    Heap heap{ResourceTracker(limits)};
    Value l = list_of(heap, {});
    meter.in_use = 1'000'000 - 100'000;  // room for exactly 100,000 more bytes
    for (size_t n : {size_t{6249}, size_t{6250}}) {
        SCOPED_TRACE(n);
        std::vector<Value> source(n, l);
        auto copy = copy_values_with_spare(source, heap);
        if (n == 6249) {
            // 6,250 slots are exactly 100,000 bytes, and the pre-check does not run below 6,250.
            ASSERT_TRUE(copy.has_value());
            EXPECT_EQ(copy->size(), n);
            EXPECT_GE(copy->capacity(), n + 1);
            EXPECT_EQ(count_of(l), n + 1);
            for (Value v : *copy) heap.release(v);
        } else {
            // 6,251 slots are 100,016 bytes: refused before anything is copied.
            ASSERT_FALSE(copy.has_value());
            auto* mem = std::get_if<ResourceError::Memory>(&copy.error().error);
            ASSERT_NE(mem, nullptr);
            EXPECT_EQ(mem->used, 1'000'016u);
            EXPECT_EQ(count_of(l), 1u);
        }
    }
    meter.in_use = 0;
    auto small = copy_values_with_spare(std::vector<Value>(10, l), heap);
    ASSERT_TRUE(small.has_value());
    for (Value v : *small) heap.release(v);

    EXPECT_EQ(box_value_copy(std::nullopt, heap), nullptr);
    auto box = box_value_copy(l, heap);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(count_of(l), 2u);
    heap.release(*box);
    heap.release(l);
}

TEST(ContainerRoutinesTest, ExtendingAListKeepsItsFlag) {
    Heap heap;
    Value inner = list_of(heap, {});
    List l;
    l.extend_values({Value::integer(1), Value::integer(2)});
    EXPECT_FALSE(l.contains_refs);
    l.extend_values({inner});
    EXPECT_TRUE(l.contains_refs);
    l.extend_values({Value::integer(1)});
    EXPECT_TRUE(l.contains_refs);
    EXPECT_EQ(l.items.size(), 4u);
    heap.release(heap.allocate_value(std::move(l)));
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(ContainerRoutinesTest, NamedTuplesNeedAsManyItemsAsFields) {
    Heap heap;
    Value s = str_of(heap, "an item held by the named tuple");
    NamedTuple t = NamedTuple::make(RcStr("Point"), {StringId('x'), StringId('y')}, {Value::integer(1), s});
    EXPECT_TRUE(t.contains_refs);
    EXPECT_FALSE(t.class_id.has_value());
    heap.release(heap.allocate_value(std::move(t)));
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_DEATH(NamedTuple::make(RcStr("P"), {StringId('x')}, {}),
                 "NamedTuple field_names and items must have same length\n  left: 1\n right: 0");
    EXPECT_DEATH(NamedTuple::from_parts(RcStr("P"), {}, {list_of(heap, {})}, heap),
                 "NamedTuple field_names and items must have same length");
}

}  // namespace
}  // namespace orvik

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "orvik/intern/storage.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/identity.h"
#include "orvik/testing/test_data.h"
#include "orvik_hash/siphash.h"

namespace orvik {
namespace {

using U128 = unsigned __int128;

U128 key_of(Value v) { return IdentityPayload::from_value(v).key(); }

TEST(IdentityPayloadTest, KeysOfImmediates) {
    struct Case {
        const char* what;
        Value value;
        U128 key;
    } cases[] = {
        {"Undefined", Value::undefined(), 0},
        {"Ellipsis", Value::ellipsis(), 1},
        {"NotImplemented", Value::not_implemented(), 2},
        {"None", Value::none(), 3},
        {"False", Value::boolean(false), 4},
        {"True", Value::boolean(true), 36},
        {"0", Value::integer(0), 5},
        {"-1", Value::integer(-1), 37},
        {"1", Value::integer(1), 69},
        {"-2", Value::integer(-2), 3 * 32 + 5},
        {"i64 max", Value::integer(std::numeric_limits<int64_t>::max()),
         (U128{0xFFFF'FFFF'FFFF'FFFEu} << 5) + 5},
        {"i64 min", Value::integer(std::numeric_limits<int64_t>::min()),
         (U128{0xFFFF'FFFF'FFFF'FFFFu} << 5) + 5},
        {"1.0", Value::floating(1.0), (U128{std::rotl(std::bit_cast<uint64_t>(1.0), 12)} << 5) + 6},
        {"-0.0", Value::floating(-0.0), (U128{0x800} << 5) + 6},
        {"StringId 200", Value::intern_string(StringId(200)), 200 * 32 + 7},
        {"BytesId 3", Value::intern_bytes(BytesId(3)), 3 * 32 + 8},
        {"LongIntId 4", Value::intern_long_int(LongIntId(4)), 4 * 32 + 9},
        {"FunctionId 9", Value::def_function(FunctionId(9)), 9 * 32 + 12},
        {"property", Value::property(), 2097167},
        {"HeapId 10", Value::ref_unresolved(HeapId(10)), 336},
        // "ab": 1 0x61 0x62.
        {"inline ab", Value::inline_string("ab"), (U128{0x16162} << 5) + 17},
        // "MISSING" (7 bytes): 1, 7, then the text.
        {"marker MISSING", marker_value<StaticStrings::Missing>(), ((U128{0x107} << 56 | 0x4D495353494E47) << 5) + 14},
        // Builtin function len (14): discriminant 0, then 14.
        {"len", builtin_function_value(Builtins::Len), (U128{0x1000E} << 5) + 10},
        // ValueError (an exception class): discriminant 1, then its ExcType number.
        {"ValueError", builtin_type_value(Type::ValueError),
         (((U128{0x101} << 8) | static_cast<uint8_t>(ExcType::ValueError)) << 5) + 10},
        // list (type 16): discriminant 2, then 16.
        {"list", builtin_type_value(Type::List), (U128{0x10210} << 5) + 10},
        // Map (type 160): discriminant 2, then 160 as LEB128 (0xA0 0x01).
        {"map", builtin_type_value(Type::Map), (U128{0x102A001} << 5) + 10},
        // math module (3), function 4: both LEB128.
        {"math function", Value::module_function(3, 4), (U128{0x10304} << 5) + 11},
        {"module function 300", Value::module_function(1, 300), (U128{0x101AC02} << 5) + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(key_of(c.value) == c.key);
    }
}

TEST(IdentityPayloadTest, NumberTuplesPackBehindALeadingOne) {
    struct Case {
        std::array<uint32_t, 4> numbers;
        uint8_t count;
        U128 packed;
    } cases[] = {
        {{9, 1, 0, 0}, 2, 0x010901},
        {{200, 0, 0, 0}, 2, 0x01C80100},
        {{200, 0, 7, 0}, 3, 0x01C8010007},
        {{1, 2, 3, 4}, 4, 0x0101020304},
        {{1, 2, 3, 4}, 0, 0x0101020304},  // any count but 2 and 3 takes all four
        {{0x80, 0x3FFF, 0, 0}, 2, 0x018001FF7F},
        {{UINT32_MAX, 0, 0, 0}, 2, (U128{0x01FFFFFFFF} << 16) | 0x0F00},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(IdentityPayload::pack_numbers(c.numbers, c.count) == c.packed)
            << c.numbers[0] << " " << c.numbers[1] << " count " << int(c.count);
    // Equal tuples pack alike; a change in any place packs apart.
    std::set<U128> seen;
    for (uint32_t a : {0u, 1u, 127u, 128u, 300u})
        for (uint32_t b : {0u, 1u, 127u, 128u, 300u})
            for (uint32_t d : {0u, 5u}) {
                EXPECT_TRUE(IdentityPayload::pack_numbers({a, b, d, 0}, 3) == IdentityPayload::pack_numbers({a, b, d, 9}, 3));
                EXPECT_TRUE(seen.insert(IdentityPayload::pack_numbers({a, b, d, 0}, 3)).second);
            }
    // Four numbers of five LEB128 bytes each would need 20 bytes: refused.
    EXPECT_DEATH(IdentityPayload::pack_numbers({UINT32_MAX, UINT32_MAX, UINT32_MAX, 0}, 4),
                 "packed identity numbers fit 14 bytes");
}

TEST(IdentityPayloadTest, OneCharacterInlinePacking) {
    // The packing of a single byte: 1 then 0x61 is 0x161, key 0x161 * 32 + 17 = 11,313. Inline
    // strings hold two or more bytes, so this is checked on the packed number of "a" + "b" minus
    // its last byte, i.e. the first step of the packing.
    EXPECT_EQ((0x161u << 5) + 17, 11313u);
    EXPECT_TRUE(key_of(Value::inline_string("ab")) >> 13 == U128{0x161});
}

TEST(IdentityPayloadTest, TypeAndTheFunctionTypeShareAKey) {
    EXPECT_TRUE(key_of(builtin_type_value(Type::Type)) == key_of(builtin_function_value(Builtins::Type)));
    EXPECT_FALSE(key_of(builtin_type_value(Type::Int)) == key_of(builtin_function_value(Builtins::Type)));
}

TEST(IdentityPayloadTest, FloatsKeyByTheirBits) {
    EXPECT_FALSE(key_of(Value::floating(0.0)) == key_of(Value::floating(-0.0)));
    const double nan1 = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0001});
    const double nan2 = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0001});
    const double nan3 = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0002});
    EXPECT_TRUE(key_of(Value::floating(nan1)) == key_of(Value::floating(nan2)));
    EXPECT_FALSE(key_of(Value::floating(nan1)) == key_of(Value::floating(nan3)));
}

TEST(IdentityPayloadTest, DistinctValuesGetDistinctKeys) {
    // Values of different variants and payloads that a careless packing could confuse.
    const Value values[] = {
        Value::integer(0),        Value::integer(1),          Value::boolean(true),
        Value::integer(-1),       Value::intern_string(StringId(1)),
        Value::intern_bytes(BytesId(1)), Value::def_function(FunctionId(1)),
        Value::ref_unresolved(HeapId(1)), Value::inline_string("ab"), Value::inline_string(std::string_view("ab\0", 3)),
        Value::inline_string("\x01" "ab"), Value::inline_string("fifteen bytes!!"),
        Value::inline_string("\xc3\xa9\xc3\xa9"), Value::module_function(0, 1),
        Value::module_function(1, 0), Value::module_function(9, 0x103), Value::module_function(9, 0x3),
        builtin_function_value(Builtins::Abs), builtin_type_value(Type::Ellipsis),
        builtin_type_value(Type::Exception), marker_value<StaticStrings::Stdout>(),
        marker_value<StaticStrings::Stderr>(),
    };
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (const Value& v : values) {
        const IdentityPayload p = IdentityPayload::from_value(v);
        EXPECT_TRUE(seen.insert({p.high, p.low}).second) << std::hex << p.high << ":" << p.low;
    }
}

TEST(IdentityPayloadTest, LongestInlineStringFits) {
    // 15 bytes of 0xFF-free text: 1 + 120 bits, shifted by 5: 126 bits.
    const U128 k = key_of(Value::inline_string("\xf4\x8f\xbf\xbf\xf4\x8f\xbf\xbf\xf4\x8f\xbf\xbf" "abc"));
    EXPECT_TRUE(k >> 125 == 1);
    EXPECT_TRUE((k & 31) == 17);
}

TEST(IdentityPayloadTest, MarkerNamesFitTheKey) {
    EXPECT_TRUE(marker_name_fits(sid(StaticStrings::Missing)));
    EXPECT_TRUE(marker_name_fits(sid(StaticStrings::EmptyString)));
    // A name of 14 bytes and more cannot name a marker; a loader refuses it.
    bool found_long = false;
    for (uint16_t id = 0; id < kStaticStringCount; ++id) {
        if (static_string_text(id).size() > kMarkerNameMax) {
            EXPECT_FALSE(marker_name_fits(id)) << id;
            found_long = true;
        } else {
            EXPECT_TRUE(marker_name_fits(id)) << id;
        }
    }
    EXPECT_TRUE(found_long);
    EXPECT_FALSE(marker_name_fits(kStaticStringCount));
}

TEST(IdentityHashTest, ComplementOfTheDigestOfTheId) {
    for (uint32_t id : {0u, 1u, 255u, 256u, 70000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        uint8_t bytes[8] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 24), 0, 0, 0, 0};
        const uint64_t expected = ~hash::siphash13(std::span<const uint8_t>(bytes, 8), 0, 0);
        EXPECT_EQ(identity_hash(HeapId(id)), expected == 0 ? 1 : expected);
        EXPECT_NE(identity_hash(HeapId(id)), 0u);
    }
    EXPECT_NE(identity_hash(HeapId(1)), identity_hash(HeapId(2)));
}

// The stored form of the hash of each integer and float in the golden (big integers digested by
// CPython's bytes hash, see number_hashes.py).
TEST(NumberHashTest, AgreesWithTheGoldens) {
    size_t ints = 0, floats = 0;
    for (const std::string& line : testing::data_lines("runtime/tests/data/number_hashes.txt")) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        const std::string kind = line.substr(0, t1), arg = line.substr(t1 + 1, t2 - t1 - 1);
        const int64_t python_hash = std::stoll(line.substr(t2 + 1));
        const uint64_t expected = ~static_cast<uint64_t>(python_hash);
        SCOPED_TRACE(line);
        if (kind == "int") {
            const types::BigInt big = types::BigInt::from_decimal(arg.c_str());
            // A big integer of the same value: the Python-level hash of the interns.
            EXPECT_EQ(long_int_hash(big), static_cast<uint64_t>(python_hash));
            if (mpz_fits_slong_p(big.raw())) {
                EXPECT_EQ(int_hash(mpz_get_si(big.raw())), expected);
                ++ints;
            }
        } else {
            const double x = std::bit_cast<double>(std::stoull(arg, nullptr, 16));
            EXPECT_EQ(float_hash(x), expected);
            ++floats;
        }
    }
    EXPECT_GT(ints, 10u);
    EXPECT_GT(floats, 20u);
}

TEST(NumberHashTest, IntegralFloatsHashAsTheirIntegers) {
    for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{-2}, int64_t{1} << 40, -(int64_t{1} << 62),
                      std::numeric_limits<int64_t>::min()}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(float_hash(static_cast<double>(n)), int_hash(n));
    }
    // A 64-bit integer hashes as itself: the complement of n, 1 for -1.
    EXPECT_EQ(int_hash(5), ~uint64_t{5});
    EXPECT_EQ(int_hash(int64_t{1} << 62), ~(uint64_t{1} << 62));
    EXPECT_EQ(int_hash(-1), 1u);
    EXPECT_EQ(float_hash(-1.0), 1u);
    // Beyond 64 bits an integral float hashes as the big integer it holds exactly.
    const types::BigInt big = types::BigInt::from_decimal(
        "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137"
        "508044786404370444383288387817694252323536043057564479218478670698284838720092657580373783"
        "023379478809005936895323497079994508111903896764088007465274278014249457925878882005684283"
        "8115669472196386865459400540160");  // 1e300 held exactly
    EXPECT_EQ(float_hash(1e300), ~long_int_hash(big));
}

TEST(NumberHashTest, NanHashesByItsBits) {
    const double nan = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0000});
    EXPECT_EQ(float_hash(nan), ~uint64_t{0x7FF8'0000'0000'0000});
    EXPECT_NE(float_hash(std::bit_cast<double>(uint64_t{0xFFFF'FFFF'FFFF'FFFF})), 0u);
}

}  // namespace
}  // namespace orvik

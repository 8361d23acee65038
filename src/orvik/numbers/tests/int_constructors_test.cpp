// int(), bool() and the number text parsers against CPython 3.11 (data/int_constructors.txt, from
// int_constructors.py).
#include "orvik/numbers/int_constructors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik_types/format.h"

namespace orvik {
namespace {

using testing::split_tabs;
using testing::unhex;

class IntConstructorsTest : public testing::CallFixture {
protected:
    // The result as the goldens write it: decimal, or hexadecimal for the very long ones.
    std::string describe(std::expected<Value, RunError> r, bool hex) {
        if (!r) return fmt::format("!{}: {}", types::exc_type_name(r.error().exc_type()), r.error().message().value_or(""));
        const Value v = *r;
        std::string out;
        if (v.is_int()) {
            out = std::to_string(v.as_int());
        } else if (v.is_ref() && v.entry()->kind() == HeapKind::LongInt) {
            const types::BigInt& big = v.entry()->data<LongInt>().value;
            if (hex) {
                char* text = mpz_get_str(nullptr, 16, big.raw());
                out = text[0] == '-' ? std::string("-0x") + (text + 1) : std::string("0x") + text;
                void (*free_fn)(void*, size_t);
                mp_get_memory_functions(nullptr, nullptr, &free_fn);
                free_fn(text, std::strlen(text) + 1);
            } else {
                out = big.to_decimal();
            }
        } else {
            out = "<not an int>";
        }
        heap.release(v);
        return out;
    }
};

TEST_F(IntConstructorsTest, IntOfEveryArgumentKindAsCPython) {
    size_t checked = 0;
    for (const std::string& line : testing::data_lines("numbers/tests/data/int_constructors.txt")) {
        const auto parts = split_tabs(line);
        ASSERT_GE(parts.size(), 4u) << line;
        if (parts[0] == "F") continue;
        const std::string text = unhex(parts[1]);
        std::vector<Value> values;
        switch (parts[0][0]) {
            case 's': values.push_back(str_value_from_slice(text, heap)); break;
            case 'b': values.push_back(heap.allocate_value(Bytes{text, 0})); break;
            case 'f': values.push_back(Value::floating(std::strtod(text.c_str(), nullptr))); break;
            case 'i': values.push_back(text == "True" ? Value::boolean(true) : Value::integer(std::stoll(text))); break;
            default: break;
        }
        std::optional<Value> base;
        if (parts[2] == "True") base = Value::boolean(true);
        else if (parts[2] != "-") base = Value::integer(std::stoll(std::string(parts[2])));
        ArgValues args;
        if (base && values.empty()) {
            // int(base=16): the keyword form.
            args = ArgValues::make({}, KwargsValues(kwargs::Pairs{{{str_value_from_slice("base", heap), *base}}}));
        } else {
            if (base) values.push_back(*base);
            args = ArgValues::from_vec(std::move(values));
        }
        const bool hex = parts[3].starts_with("0x") || parts[3].starts_with("-0x");
        EXPECT_EQ(describe(builtin_int(*vm, std::move(args)), hex), parts[3]) << line.substr(0, 80);
        ++checked;
    }
    EXPECT_GT(checked, 60u);
}

TEST_F(IntConstructorsTest, FloatTextsAsCPython) {
    for (const std::string& line : testing::data_lines("numbers/tests/data/int_constructors.txt")) {
        const auto parts = split_tabs(line);
        if (parts[0] != "F") continue;
        const std::string text = unhex(parts[1]);
        const std::optional<double> d = parse_float_text(text);
        std::string got = "!";
        if (d) {
            types::StringSink sink(got = {});
            (void)types::float_repr(*d, sink);
            if (std::isnan(*d) && std::signbit(*d)) got = "-nan";
        }
        EXPECT_EQ(got, parts[3]) << text;
    }
}

TEST_F(IntConstructorsTest, BoolTakesAtMostOneArgument) {
    EXPECT_TRUE(same_bits(builtin_bool(*vm, ArgValues()).value(), Value::boolean(false)));
    EXPECT_TRUE(same_bits(builtin_bool(*vm, ArgValues::one(Value::integer(0))).value(), Value::boolean(false)));
    EXPECT_TRUE(same_bits(builtin_bool(*vm, ArgValues::one(Value::floating(0.5))).value(), Value::boolean(true)));
    EXPECT_TRUE(same_bits(builtin_bool(*vm, ArgValues::one(str_value_from_slice("", heap))).value(), Value::boolean(false)));
    EXPECT_TRUE(same_bits(builtin_bool(*vm, ArgValues::one(str_value_from_slice("long enough to be on the heap", heap))).value(),
                          Value::boolean(true)));
    auto two = builtin_bool(*vm, ArgValues::two(Value::integer(1), str_value_from_slice("a heap string, released", heap)));
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().message().value_or(""), "bool expected at most 1 argument, got 2");
}

TEST_F(IntConstructorsTest, IntOfFloatsBeyondSixtyFourBits) {
    auto r = int_from_float(-1e30, heap);
    ASSERT_TRUE(r);
    EXPECT_EQ(describe(std::move(r), false), "-1000000000000000019884624838656");
    EXPECT_EQ(describe(int_from_float(-9223372036854775808.0, heap), false), "-9223372036854775808");
    EXPECT_EQ(describe(int_from_float(9223372036854775808.0, heap), false), "9223372036854775808");
}

TEST(IntValueFromUsize, CountsUpToTheSignedLimit) {
    EXPECT_EQ(int_value_from_usize(0)->as_int(), 0);
    EXPECT_EQ(int_value_from_usize(9223372036854775807u)->as_int(), INT64_MAX);
    for (uint64_t too_large : {uint64_t{9223372036854775808u}, UINT64_MAX}) {
        std::expected<Value, RunError> r = int_value_from_usize(too_large);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().exc_type(), ExcType::OverflowError);
        EXPECT_EQ(r.error().message(), "Python int too large to convert to C ssize_t");
    }
}

}  // namespace
}  // namespace orvik

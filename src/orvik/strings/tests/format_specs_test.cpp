// format(value, spec) over a golden suite of random specs from CPython 3.11
// (data/format_specs.py): the textual spec path, and the packed path of f-strings whose spec is a
// constant (packed when its text is canonical), which must give the identical outcome.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "orvik/fstring/format_spec.h"
#include "orvik/strings/format.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik_types/big_int.h"

namespace orvik::testing {
namespace {

class FormatSpecsTest : public CallFixture {
protected:
    Value build(std::string_view text) {
        const std::string body(text.substr(1));
        auto as_float = [](std::string_view hex) { return std::bit_cast<double>(std::stoull(std::string(hex), nullptr, 16)); };
        switch (text[0]) {
            case 'b': return Value::boolean(body == "1");
            case 'i':
                if (body.size() < 19 || body == "9223372036854775807" || body == "-9223372036854775808")
                    return Value::integer(std::stoll(body));
                return heap.allocate_value(LongInt{types::BigInt::from_decimal(body.c_str())});
            case 'f': return Value::floating(as_float(body));
            case 'c': return heap.allocate_value(Complex{as_float(body.substr(0, 16)), as_float(body.substr(16))});
            case 's': return str_value_from_slice(unhex(body), heap);
        }
        ADD_FAILURE() << "bad value " << text;
        return Value::none();
    }

    static std::string outcome(const std::expected<std::string, RunError>& r) {
        return r ? "=" + *r : "!" + error_text(r.error());
    }
};

TEST_F(FormatSpecsTest, TextAndPackedPathsAgreeWithCPython) {
    std::vector<Value> values;
    size_t checked = 0, packed = 0, mismatches = 0;
    for (const std::string& line : data_lines("strings/tests/data/format_specs.txt")) {
        std::vector<std::string_view> cols = split_tabs(line);
        if (cols[0] == "V") {
            values.push_back(build(cols[1]));
            continue;
        }
        ASSERT_EQ(cols.size(), 3u) << line;
        const Value& v = values.at(std::stoul(std::string(cols[0])));
        const std::string_view spec = cols[1];
        const std::string expected(cols[2]);
        const std::string text = outcome(format_with_spec(*vm, v, ConversionKind::None, spec));
        if (text != expected && ++mismatches <= 40) ADD_FAILURE() << "format(" << line << ")\n  got  " << text;
        if (std::expected<ParsedFormatSpec, FormatSpecError> parsed = parse_format_spec(spec);
            parsed && format_spec_text(*parsed) == spec) {
            if (std::optional<uint64_t> word = pack_format_spec(*parsed)) {
                const std::string via_word = outcome(apply_format_spec(*vm, v, ConversionKind::None, unpack_format_spec(*word)));
                if (via_word != text && ++mismatches <= 40)
                    ADD_FAILURE() << "packed " << line << "\n  packed " << via_word << "\n  text   " << text;
                ++packed;
            }
        }
        ++checked;
    }
    for (Value& v : values) heap.release(v);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(checked, 20000u);
    EXPECT_GT(packed, 5000u);
}

// The separator of the fractional digits (a 3.12 spec form the 3.11 suite cannot hold): before
// every third digit counted from the point, only up to the first non-digit after it.
TEST_F(FormatSpecsTest, FractionSeparatorGroupsTheDigitsAfterThePoint) {
    struct Case {
        Value value;
        const char* spec;
        const char* expected;
    };
    const Case cases[] = {
        {Value::floating(1234.5678901), ".7_f", "=1234.567_890_1"},
        {Value::floating(1234567.125), ",.3,f", "=1,234,567.125"},
        {Value::floating(1234567.125), "_._f", "=1_234_567.125_000"},
        {Value::floating(0.5), ".4_e", "=5.000_0e-01"},
        {Value::floating(-1.5), "+015.5_f", "=-0000001.500_00"},
        {Value::floating(2.0), "._%", "=200.000_000%"},
        {Value::floating(3.0), ".2_f", "=3.00"},
        {Value::floating(1e300 * 1e300), "._f", "=inf"},
        {Value::integer(1234), "_._", "=1_234"},
        {Value::floating(1.5), ".2,n", "!ValueError: Cannot specify ',' with 'n'."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(format_with_spec(*vm, c.value, ConversionKind::None, c.spec)), c.expected) << c.spec;
    }
    Value z = heap.allocate_value(Complex{1.25, -0.0625});
    EXPECT_EQ(outcome(format_with_spec(*vm, z, ConversionKind::None, ".5_f")), "=1.250_00-0.062_50j");
    heap.release(z);
}

}  // namespace
}  // namespace orvik::testing

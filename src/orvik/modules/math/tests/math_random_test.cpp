// The math functions against CPython 3.11 over random and edge inputs (math_random.py): every
// result bit for bit and every exception by its type, except gamma and lgamma, whose platform
// functions CPython does not use (they are held to a few units in the last place).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/list_ops.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/numbers/number_methods.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik_types/names.h"

namespace orvik {
namespace {

class MathRandomTest : public testing::MachineTest {
protected:
    // One argument token: a float in float.hex form (or inf, -inf, nan), or "i" and an int.
    Value argument(const std::string& token) {
        if (token[0] == 'i' && token != "inf") return from_bigint(types::BigInt::from_decimal(token.c_str() + 1), heap_);
        return Value::floating(std::strtod(token.c_str(), nullptr));
    }

    Value list_of(const std::vector<std::string>& tokens) {
        std::vector<Value> items;
        for (const std::string& t : tokens) items.push_back(argument(t));
        return allocate_list(std::move(items), heap_);
    }

    std::string part_text(Value v) {
        if (v.is_float()) return float_hex_text(v.as_float());
        if (v.is(ValueKind::Bool)) return v.as_bool() ? "True" : "False";
        std::optional<types::BigInt> big = to_bigint(v, heap_, interns_);
        if (big) return big->to_decimal();
        return "?";
    }

    // The result in the golden's form.
    std::string result_text(const std::expected<Value, RunError>& r) {
        if (!r) {
            if (r.error().is_internal()) return "internal: " + r.error().internal_message();
            return "!" + std::string(types::exc_type_name(r.error().exc_type()));
        }
        const Value v = *r;
        if (v.is_float()) return "f:" + part_text(v);
        if (v.is(ValueKind::Bool)) return "b:" + part_text(v);
        if (v.is_ref() && v.entry()->kind() == HeapKind::Tuple) {
            Tuple& t = v.entry()->data<Tuple>();
            return "t:" + part_text(t.data()[0]) + "," + part_text(t.data()[1]);
        }
        return "i:" + part_text(v);
    }
};

uint32_t math_id(const std::string& name) {
    for (uint32_t i = 0;; ++i) {
        const std::string_view n = module_function_python_name(FunctionModule::Math, static_cast<uint8_t>(i));
        if (n.empty()) ADD_FAILURE() << "no math function " << name;
        if (n.empty() || n == name) return i;
    }
}

// Units in the last place between two finite floats of one sign (a large number otherwise).
uint64_t ulp_distance(double a, double b) {
    if (std::signbit(a) != std::signbit(b)) return a == b ? 0 : UINT64_MAX;
    const auto ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b);
    return static_cast<uint64_t>(ia > ib ? ia - ib : ib - ia);
}

TEST_F(MathRandomTest, AgreesWithCPython) {
    std::map<std::string, int> checked;
    int mismatches = 0;
    for (const std::string& line : testing::data_lines("modules/math/tests/data/math_random.txt")) {
        const std::vector<std::string_view> fields = testing::split_tabs(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::string name(fields[0]);
        const std::string expected(fields[2]);
        std::vector<std::string> tokens, second;
        bool after_bar = false;
        std::istringstream words{std::string(fields[1])};
        for (std::string t; words >> t;) {
            if (t == "|") {
                after_bar = true;
                continue;
            }
            (after_bar ? second : tokens).push_back(t);
        }
        std::vector<Value> values;
        if (name == "fsum" || name == "prod") {
            values.push_back(list_of(tokens));
        } else if (name == "dist") {
            values.push_back(list_of(tokens));
            values.push_back(list_of(second));
        } else {
            for (const std::string& t : tokens) values.push_back(argument(t));
        }
        std::expected<Value, RunError> r = dispatch_math(*vm_, math_id(name), ArgValues::from_vec(std::move(values)));
        const std::string got = result_text(r);
        if (r) heap_.release(*r);
        ++checked[name];
        if (got == expected) continue;
        if ((name == "gamma" || name == "lgamma") && got.starts_with("f:") && expected.starts_with("f:")) {
            // CPython computes these with its own Lanczos sums; the platform's differ in the last bits.
            const double a = std::strtod(got.c_str() + 2, nullptr), b = std::strtod(expected.c_str() + 2, nullptr);
            if (ulp_distance(a, b) <= 16 || std::fabs(a - b) <= 1e-15 || (std::isinf(a) && a == b)) continue;
        }
        ++mismatches;
        if (mismatches <= 40) ADD_FAILURE() << line << "\n  got " << got;
    }
    EXPECT_EQ(mismatches, 0);
    // Every function of the module but fma and sumprod (3.12 and later) is in the table.
    EXPECT_EQ(checked.size(), 55u);
}

}  // namespace
}  // namespace orvik

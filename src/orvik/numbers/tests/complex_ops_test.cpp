#include "orvik/numbers/complex_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace complex_ops_test {

double parse_float(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

bool same_float(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;  // the sign of zero counts
}

// The distance in units of the last place between two finite doubles of the same sign.
uint64_t ulp_distance(double a, double b) {
    if (same_float(a, b)) return 0;
    if (!std::isfinite(a) || !std::isfinite(b) || std::signbit(a) != std::signbit(b)) return UINT64_MAX;
    int64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return static_cast<uint64_t>(x > y ? x - y : y - x);
}

using Binary = std::function<ComplexOpResult(const Complex&, Value, Heap&, const Interns&)>;

const std::map<std::string, Binary> kBinary = {
    {"add", complex_add},
    {"sub", complex_sub},
    {"rsub", complex_rsub},
    {"mul", complex_mul},
    {"truediv", complex_truediv},
    {"rtruediv", complex_rtruediv},
    {"pow", [](const Complex& z, Value w, Heap& h, const Interns& i) { return complex_power(z, w, false, false, h, i); }},
    {"rpow", [](const Complex& z, Value w, Heap& h, const Interns& i) { return complex_power(z, w, true, false, h, i); }},
};

// The other operand: "i:<decimal>", "f:<float hex>", "c:<real hex>,<imag hex>".
Value other_value(const std::string& text, Heap& heap, Interns& interns, bool& heap_form) {
    const std::string rest = text.substr(2);
    if (text[0] == 'f') return Value::floating(parse_float(rest));
    if (text[0] == 'c') {
        const size_t comma = rest.find(',');
        return heap.allocate_value(Complex{parse_float(rest.substr(0, comma)), parse_float(rest.substr(comma + 1))});
    }
    types::BigInt big = types::BigInt::from_decimal(rest.c_str());
    if (mpz_fits_slong_p(big.raw())) return Value::integer(mpz_get_si(big.raw()));
    heap_form = !heap_form;
    if (heap_form) return heap.allocate_value(LongInt{std::move(big)});
    return Value::intern_long_int(interns.add_long_int(std::move(big), 0));
}

// Every line of a CPython table: parts equal to within `pow_slack` units in the last place for
// powers and bit-equal otherwise (the signs of zeros count), exception types and messages equal.
// Counts the lines checked in `checked`.
void check_table(const char* file, uint64_t pow_slack, int& checked) {
    Heap heap;
    Interns interns;
    bool heap_form = false;
    for (const std::string& line : testing::data_lines(file)) {
        std::istringstream words(line);
        std::string op, re, im, other_text, kind;
        words >> op >> re >> im >> other_text >> kind;
        std::string rest;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        SCOPED_TRACE(line);
        const Complex z{parse_float(re), parse_float(im)};
        std::expected<Value, RunError> got = Value::none();
        Value other = Value::none();
        if (op == "abs") {
            auto a = complex_abs({z.real, z.imag});
            if (a) got = Value::floating(*a);
            else got = std::unexpected(std::move(a.error()));
        } else if (op == "neg") {
            got = complex_neg(z, heap);
        } else if (op == "conjugate") {
            got = complex_conjugate(z, heap);
        } else {
            other = other_value(other_text, heap, interns, heap_form);
            ComplexOpResult r = kBinary.at(op)(z, other, heap, interns);
            if (!r) {
                got = std::unexpected(std::move(r.error()));
            } else {
                ASSERT_TRUE(r->has_value());
                got = **r;
            }
        }
        if (kind == "e") {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().is_catchable());
            EXPECT_EQ(fmt::format("{} {}", types::exc_type_name(got.error().exc_type()), got.error().message().value_or("")),
                      rest);
        } else {
            ASSERT_TRUE(got.has_value()) << *got.error().message();
            std::istringstream expected(rest);
            std::string a, b;
            expected >> a >> b;
            if (kind == "f") {
                ASSERT_TRUE(got->is_float());
                EXPECT_TRUE(same_float(got->as_float(), parse_float(a))) << got->as_float();
            } else {
                ASSERT_TRUE(got->is_ref());
                const Complex& c = got->entry()->data<Complex>();
                const uint64_t slack = op.ends_with("pow") ? pow_slack : 0;
                const uint64_t distance = std::max(ulp_distance(c.real, parse_float(a)), ulp_distance(c.imag, parse_float(b)));
                EXPECT_LE(distance, slack) << c.real << " " << c.imag;
                heap.release(*got);
            }
        }
        heap.release(other);
        ++checked;
    }
    EXPECT_EQ(heap.live_count(), 0u);
}

// The 3.14 table. The power's polar path goes through exp, log, pow, sin and cos, whose last bits
// differ between this libm and the oracle's (Pyodide's); those powers are checked exactly against
// CPython 3.11 on this libm below.
TEST(ComplexOpsTest, AgreeWithCPython) {
    int checked = 0;
    check_table("numbers/tests/data/complex_ops.txt", 1024, checked);
    EXPECT_EQ(checked, 4466);
}

TEST(ComplexOpsTest, PolarPowersAgreeWithCPythonOnThisLibm) {
    int checked = 0;
    check_table("numbers/tests/data/complex_pow_polar.txt", 0, checked);
    EXPECT_EQ(checked, 141);
}

TEST(ComplexOpsTest, OtherOperandsAndModulo) {
    Heap heap;
    Interns interns;
    const Complex z{1.0, 1.0};
    const Value str = heap.allocate_value(Str{"2", 0});
    for (Value o : {Value::none(), Value::inline_string("12"), str}) {
        for (const auto& [name, f] : kBinary) {
            SCOPED_TRACE(name);
            ComplexOpResult r = f(z, o, heap, interns);
            ASSERT_TRUE(r);
            EXPECT_FALSE(r->has_value());
        }
    }
    // pow(complex(1, 1), 2, 3)
    ComplexOpResult m = complex_power(z, Value::integer(2), false, true, heap, interns);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().exc_type(), ExcType::ValueError);
    EXPECT_EQ(m.error().message(), "complex modulo");
    heap.release(str);
    EXPECT_EQ(heap.live_count(), 0u);
}

}  // namespace complex_ops_test
}  // namespace orvik

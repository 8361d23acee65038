// Large random samples against CPython 3.11 (float_bulk.py): 200,000 float texts, 100,000
// float.fromhex texts, 200,000 round(x, n), 100,000 float //, %, divmod and **, 100,000
// complex * and / and 50,000 complex **, every answer bit for bit. The inputs are drawn here from the SplitMix64
// stream the generator draws them from; the golden holds a digest per block of 1000 answers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/builtins/builtins.h"
#include "orvik/heap/heap_data.h"
#include "orvik/numbers/complex_ops.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/numbers/number_methods.h"
#include "orvik/numbers/number_text.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/split_mix.h"
#include "orvik/testing/test_data.h"
#include "orvik_types/names.h"

namespace orvik {
namespace float_bulk_test {

using testing::SplitMix;
using Strings = std::span<const std::string_view>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::string fhex(double x, bool nan_sign) {
    if (std::isnan(x)) return nan_sign && std::signbit(x) ? "-nan" : "nan";
    return float_hex_text(x);
}

constexpr std::array kSpecial = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 0.5,
                                 -0.5,
                                 2.0,
                                 -2.0,
                                 3.0,
                                 -3.0,
                                 1e-310,
                                 -1e-310,
                                 5e-324,
                                 -5e-324,
                                 1.7976931348623157e308,
                                 -1.7976931348623157e308,
                                 kInf,
                                 -kInf,
                                 kNan,
                                 0.1,
                                 1e16,
                                 -1e16,
                                 4503599627370496.0,
                                 9007199254740992.0,
                                 -9223372036854775808.0,
                                 0.9999999999999999,
                                 1.0000000000000002};

double random_float(SplitMix& rng) {
    const uint64_t kind = rng.below(100);
    if (kind < 5) return rng.pick(std::span<const double>(kSpecial));
    if (kind < 35) return rng.uniform(-1000.0, 1000.0);
    if (kind < 55) {
        const auto k = static_cast<double>(static_cast<int64_t>(rng.below(2000001)) - 1000000);
        return k / static_cast<double>(uint64_t{1} << rng.below(13));
    }
    if (kind < 80) {
        const double m = rng.uniform(-1.0, 1.0);
        return std::ldexp(m, static_cast<int>(rng.below(2100)) - 1075);
    }
    if (kind < 90) return static_cast<double>(static_cast<int64_t>(rng.below(2000000000000000001ull)) - 1000000000000000000);
    return static_cast<double>(static_cast<int64_t>(rng.below(41)) - 20);
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHex = "0123456789abcdefABCDEF";
constexpr std::array<std::string_view, 7> kSpaces = {" ", "\t", "\n", "  ", "\x0b", "\x0c", "\r"};
constexpr std::array<std::string_view, 4> kSigns = {"", "", "-", "+"};
constexpr std::array<std::string_view, 12> kWords = {"inf",    "Infinity", "nan",  "NaN",       "iNF",  "INFINITY",
                                                     "infinit", "nanx",    "in",   "infinityy", "-nan", "+inf"};
constexpr std::array<std::string_view, 22> kBroken = {"1e",   "e5",   ".",  "1.2.3",    "1__0",    "_1",
                                                      "1_",   "1e+",  "0x10", "--1",    "1e5.5",   "1_000.5_5",
                                                      "1.5e1_0", "1._5", "1_.5", "",     " ",       "+",
                                                      "-.",   "1e-",  ".e1",  "1 2"};
constexpr std::array<std::string_view, 17> kHexWords = {"inf",  "nan",  "Infinity", "0x",       "0x.p1", "1p",
                                                        "1..0", "p1",   "0xp1",     "x1",       "0x1p",  "0x1p+",
                                                        "iNfInItY", "NAN", "0x1.8p1 x", "0x_1", ""};

std::string_view pick(SplitMix& rng, Strings items) { return rng.pick(items); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string decimal_text(SplitMix& rng) {
    const uint64_t kind = rng.below(100);
    const std::string sign(pick(rng, kSigns));
    if (kind < 3) return sign + std::string(pick(rng, kWords));
    if (kind < 6) return std::string(pick(rng, kBroken));
    const uint64_t n = 1 + rng.below(40);
    std::string mantissa;
    for (uint64_t i = 0; i < n; ++i) mantissa += kDigits[rng.below(10)];
    if (rng.below(10) < 2) mantissa = std::string(1 + rng.below(30), '0') + mantissa;
    if (rng.below(10) < 6) mantissa.insert(rng.below(mantissa.size() + 1), ".");
    if (rng.below(10) == 0) {
        const size_t at = mantissa.size() > 1 ? 1 + rng.below(mantissa.size() - 1) : 0;
        if (at > 0 && at < mantissa.size() && is_digit(mantissa[at - 1]) && is_digit(mantissa[at]))
            mantissa.insert(at, "_");
    }
    std::string text = sign + mantissa;
    if (rng.below(10) < 7) {
        const uint64_t size = rng.below(5);
        const uint64_t exponent = size < 3 ? rng.below(401) : size == 3 ? rng.below(10000) : rng.next();
        text += pick(rng, std::array<std::string_view, 2>{"e", "E"});
        text += pick(rng, std::array<std::string_view, 3>{"", "+", "-"});
        text += std::to_string(exponent);
    }
    if (rng.below(20) == 0) text = std::string(pick(rng, kSpaces)) + text;
    if (rng.below(20) == 0) text += pick(rng, kSpaces);
    return text;
}

std::string hex_text(SplitMix& rng) {
    const uint64_t kind = rng.below(100);
    const std::string sign(pick(rng, kSigns));
    if (kind < 4) return sign + std::string(pick(rng, kHexWords));
    if (kind < 40) {
        const int64_t low = static_cast<int64_t>(rng.below(70)) - 1085;
        const int64_t high = static_cast<int64_t>(rng.below(20)) + 1012;
        const int64_t e = rng.below(2) == 0 ? low : high;
        const uint64_t word = rng.next();
        const uint64_t m = (word >> rng.below(15)) | 1;
        return sign + fmt::format("{:#x}p{}", m, e - (64 - std::countl_zero(m)));
    }
    const uint64_t n = 1 + rng.below(30);
    std::string body;
    for (uint64_t i = 0; i < n; ++i) body += kHex[rng.below(kHex.size())];
    if (rng.below(10) < 3) body = std::string(1 + rng.below(20), '0') + body;
    if (rng.below(10) < 7) body.insert(rng.below(body.size() + 1), ".");
    std::string text = sign + std::string(pick(rng, std::array<std::string_view, 3>{"0x", "0X", ""})) + body;
    if (rng.below(10) < 8) {
        text += pick(rng, std::array<std::string_view, 2>{"p", "P"});
        text += pick(rng, std::array<std::string_view, 3>{"", "+", "-"});
        text += std::to_string(rng.below(1300));
    }
    if (rng.below(20) == 0) {
        const std::string before(pick(rng, kSpaces));
        text = before + text + std::string(pick(rng, kSpaces));
    }
    return text;
}

double complex_part(SplitMix& rng) {
    if (rng.below(4) == 0) {
        const double m = rng.uniform(-1.0, 1.0);
        return std::ldexp(m, static_cast<int>(rng.below(1200)) - 600);
    }
    return rng.uniform(-100.0, 100.0);
}

class FloatBulkTest : public testing::MachineTest {
protected:
    std::string exception_text(ExcType type) { return "!" + std::string(types::exc_type_name(type)); }

    // The answer line of a value: a float, a pair of floats in a tuple, or a complex.
    std::string value_text(Value v, bool nan_sign) {
        if (v.is_float()) return "f " + fhex(v.as_float(), nan_sign);
        std::string out = "?";
        if (v.is_ref() && v.entry()->kind() == HeapKind::Tuple) {
            const Tuple& t = v.entry()->data<Tuple>();
            out = "t " + fhex(t.items()[0].as_float(), nan_sign) + " " + fhex(t.items()[1].as_float(), nan_sign);
        } else if (v.is_ref() && v.entry()->kind() == HeapKind::Complex) {
            const Complex& c = v.entry()->data<Complex>();
            out = "c " + fhex(c.real, nan_sign) + " " + fhex(c.imag, nan_sign);
        }
        heap_.release(v);
        return out;
    }

    std::string float_text_case(SplitMix& rng) {
        const std::optional<double> d = parse_float_text(decimal_text(rng));
        return d ? "f " + fhex(*d, true) : "!ValueError";
    }

    std::string fromhex_case(SplitMix& rng) {
        const std::expected<double, HexFloatError> d = parse_hex_float(hex_text(rng));
        if (d) return "f " + fhex(*d, true);
        return d.error() == HexFloatError::TooLarge ? "!OverflowError" : "!ValueError";
    }

    std::string round_case(SplitMix& rng) {
        const double x = random_float(rng);
        const int64_t n = rng.below(2) == 0 ? static_cast<int64_t>(rng.below(41)) - 20
                                            : static_cast<int64_t>(rng.below(661)) - 330;
        std::expected<Value, RunError> r = builtin_round(*vm_, ArgValues::two(Value::floating(x), Value::integer(n)));
        if (!r) return exception_text(r.error().exc_type());
        return value_text(*r, true);
    }

    std::string float_op_case(SplitMix& rng) {
        using Member = FloatOpResult (*)(double, Value, Heap&, const Interns&);
        constexpr std::array<Member, 4> kOps = {float_floordiv, float_mod, float_divmod, float_pow};
        const uint64_t op = rng.below(kOps.size());
        double a = random_float(rng);
        double b = random_float(rng);
        if (op == 3) {
            const double integral = static_cast<double>(static_cast<int64_t>(rng.below(21)) - 10);
            const double small = rng.uniform(-4.0, 4.0);
            const std::array<double, 5> exponents = {b, integral, small, 0.5, -0.5};
            b = exponents[rng.below(exponents.size())];
            if (rng.below(2) == 0) a = rng.uniform(-50.0, 50.0);
        }
        FloatOpResult r = kOps[op](a, Value::floating(b), heap_, interns_);
        if (!r) return exception_text(r.error().exc_type);
        if (!r->has_value()) return "not handled";
        return value_text(**r, false);
    }

    std::string complex_case(SplitMix& rng) {
        ComplexParts z, w;
        z.real = complex_part(rng);
        z.imag = complex_part(rng);
        w.real = complex_part(rng);
        w.imag = complex_part(rng);
        ComplexParts out;
        if (rng.below(2) == 0) {
            out = complex_prod(z, w);
        } else {
            std::expected<ComplexParts, RunError> q = complex_div(z, w);
            if (!q) return exception_text(q.error().exc_type());
            out = *q;
        }
        return "c " + fhex(out.real, false) + " " + fhex(out.imag, false);
    }

    std::string complex_pow_case(SplitMix& rng) {
        ComplexParts z, w;
        const uint64_t kind = rng.below(3);
        if (kind != 0 && rng.below(4) == 0) {
            z.real = complex_part(rng);
            z.imag = complex_part(rng);
        } else {
            z.real = rng.uniform(-3.0, 3.0);
            z.imag = rng.uniform(-3.0, 3.0);
        }
        if (kind == 0) {
            w.real = static_cast<double>(static_cast<int64_t>(rng.below(201)) - 100);
        } else if (kind == 1) {
            w.real = rng.uniform(-6.0, 6.0);
        } else {
            w.real = rng.uniform(-3.0, 3.0);
            w.imag = rng.uniform(-3.0, 3.0);
        }
        std::expected<ComplexParts, RunError> p = complex_pow(z, w);
        if (!p) return exception_text(p.error().exc_type());
        return "c " + fhex(p->real, false) + " " + fhex(p->imag, false);
    }
};

TEST_F(FloatBulkTest, AgreesWithCPython) {
    struct Family {
        uint64_t seed;
        int count;
        std::function<std::string(SplitMix&)> make;
    };
    const std::map<std::string, Family> families = {
        {"float", {0x466C6F6174, 200000, [this](SplitMix& r) { return float_text_case(r); }}},
        {"fromhex", {0x46726F6D686578, 100000, [this](SplitMix& r) { return fromhex_case(r); }}},
        {"round", {0x526F756E64, 200000, [this](SplitMix& r) { return round_case(r); }}},
        {"floatop", {0x466C6F61744F70, 100000, [this](SplitMix& r) { return float_op_case(r); }}},
        {"complex", {0x436F6D706C6578, 100000, [this](SplitMix& r) { return complex_case(r); }}},
        {"complexpow", {0x436F6D506F77, 50000, [this](SplitMix& r) { return complex_pow_case(r); }}},
    };
    std::map<std::string, std::vector<std::string>> expected = testing::bulk_digests("numbers/tests/data/float_bulk.txt");
    ASSERT_EQ(expected.size(), families.size());
    for (const auto& [name, family] : families) {
        SplitMix rng(family.seed);
        std::vector<std::string> got;
        uint64_t digest = testing::kFnvStart;
        std::vector<std::string> first_answers;  // of the block being folded, for the report
        for (int i = 0; i < family.count; ++i) {
            const std::string answer = family.make(rng);
            digest = testing::fnv_line(digest, answer);
            if (first_answers.size() < 8) first_answers.push_back(answer);
            if ((i + 1) % 1000 == 0 || i + 1 == family.count) {
                got.push_back(fmt::format("{:016x}", digest));
                const size_t block = got.size() - 1;
                if (block < expected[name].size() && got.back() != expected[name][block]) {
                    std::string shown;
                    for (const std::string& a : first_answers) shown += "\n  " + a;
                    ADD_FAILURE() << name << " block " << block << " differs (float_bulk.py --show " << name << " "
                                  << block << "); its first answers here:" << shown;
                }
                digest = testing::kFnvStart;
                first_answers.clear();
            }
        }
        EXPECT_EQ(got.size(), expected[name].size()) << name;
    }
}

}  // namespace float_bulk_test
}  // namespace orvik

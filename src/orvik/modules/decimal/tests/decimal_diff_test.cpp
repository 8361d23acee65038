// The decimal number core against CPython 3.11's decimal: random cases of every operation at
// several precisions, roundings, exponent ranges and clamps, comparing the answer's text, the
// nine signals raised, and the exception a set of trapped signals raises (decimal_diff.py).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/decimal/decimal_number.h"
#include "orvik/testing/test_data.h"

namespace orvik::decimal {
namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

Decimal number(const std::string& text) {
    DecimalParse p = parse_decimal_str(text);
    EXPECT_EQ(p.kind, DecimalParse::Kind::Number) << text;
    return p.value;
}

std::string text(const Decimal& d) { return decimal_to_string(d, false, true); }

uint32_t signal_bits(Conditions status) {
    uint32_t bits = 0;
    for (int i = 0; i < 9; ++i)
        if (status & kSignalMasks[i]) bits |= 1u << i;
    return bits;
}

Conditions trap_conditions(uint32_t bits) {
    Conditions c = 0;
    for (int i = 0; i < 9; ++i)
        if (bits >> i & 1) c |= kSignalMasks[i];
    return c;
}

const char* exc_class(types::ExcType t) {
    using types::ExcType;
    switch (t) {
        case ExcType::DecimalInvalidOperation: return "InvalidOperation";
        case ExcType::DecimalFloatOperation: return "FloatOperation";
        case ExcType::DecimalDivisionByZero: return "DivisionByZero";
        case ExcType::DecimalOverflow: return "Overflow";
        case ExcType::DecimalUnderflow: return "Underflow";
        case ExcType::DecimalSubnormal: return "Subnormal";
        case ExcType::DecimalInexact: return "Inexact";
        case ExcType::DecimalRounded: return "Rounded";
        case ExcType::DecimalClamped: return "Clamped";
        default: return "?";
    }
}

// Runs one case: the answer's text, the status in `op`.
std::string run(const std::string& name, const std::vector<Decimal>& d, const std::vector<std::string>& raw, OpContext& op,
                bool ops_through_dispatcher) {
    auto show = [](const DecResult& r) { return r ? text(*r) : std::string("resource error"); };
    static const std::pair<const char*, DecimalBinaryOp> kBinary[] = {
        {"add", DecimalBinaryOp::Add}, {"subtract", DecimalBinaryOp::Subtract}, {"multiply", DecimalBinaryOp::Multiply},
        {"divide", DecimalBinaryOp::Divide}, {"divide_int", DecimalBinaryOp::DivideInt},
        {"remainder", DecimalBinaryOp::Remainder}, {"divmod", DecimalBinaryOp::Divmod},
        {"remainder_near", DecimalBinaryOp::RemainderNear}, {"compare", DecimalBinaryOp::Compare},
        {"compare_signal", DecimalBinaryOp::CompareSignal}, {"compare_total", DecimalBinaryOp::CompareTotal},
        {"compare_total_mag", DecimalBinaryOp::CompareTotalMag}, {"copy_sign", DecimalBinaryOp::CopySign},
        {"max", DecimalBinaryOp::Max}, {"min", DecimalBinaryOp::Min}, {"max_mag", DecimalBinaryOp::MaxMag},
        {"min_mag", DecimalBinaryOp::MinMag}, {"quantize", DecimalBinaryOp::Quantize},
        {"same_quantum", DecimalBinaryOp::SameQuantum}, {"next_toward", DecimalBinaryOp::NextToward},
        {"scaleb", DecimalBinaryOp::Scaleb}, {"rotate", DecimalBinaryOp::Rotate}, {"shift", DecimalBinaryOp::Shift},
        {"logical_and", DecimalBinaryOp::LogicalAnd}, {"logical_or", DecimalBinaryOp::LogicalOr},
        {"logical_xor", DecimalBinaryOp::LogicalXor}};
    for (const auto& [n, code] : kBinary) {
        if (name != n) continue;
        auto r = decimal_binary_op(code, d[0], d[1], op);
        if (!r) return "resource error";
        if (auto* b = std::get_if<bool>(&*r)) return *b ? "True" : "False";
        if (auto* p = std::get_if<std::pair<Decimal, Decimal>>(&*r)) return text(p->first) + " " + text(p->second);
        return text(std::get<Decimal>(*r));
    }
    static const std::pair<const char*, UnaryOp> kUnary[] = {
        {"abs", UnaryOp::Abs}, {"canonical", UnaryOp::Canonical}, {"copy_abs", UnaryOp::CopyAbs},
        {"copy_negate", UnaryOp::CopyNegate}, {"exp", UnaryOp::Exp}, {"is_canonical", UnaryOp::IsCanonical},
        {"is_finite", UnaryOp::IsFinite}, {"is_infinite", UnaryOp::IsInfinite}, {"is_nan", UnaryOp::IsNan},
        {"is_normal", UnaryOp::IsNormal}, {"is_qnan", UnaryOp::IsQnan}, {"is_signed", UnaryOp::IsSigned},
        {"is_snan", UnaryOp::IsSnan}, {"is_subnormal", UnaryOp::IsSubnormal}, {"is_zero", UnaryOp::IsZero},
        {"ln", UnaryOp::Ln}, {"log10", UnaryOp::Log10}, {"logb", UnaryOp::Logb},
        {"logical_invert", UnaryOp::LogicalInvert}, {"next_minus", UnaryOp::NextMinus},
        {"next_plus", UnaryOp::NextPlus}, {"normalize", UnaryOp::Normalize}, {"number_class", UnaryOp::NumberClass},
        {"sqrt", UnaryOp::Sqrt}, {"to_eng_string", UnaryOp::ToEngString}, {"to_integral", UnaryOp::ToIntegral},
        {"to_sci_string", UnaryOp::ToSciString}, {"_apply", UnaryOp::Apply}};
    if (ops_through_dispatcher) {
        for (const auto& [n, code] : kUnary) {
            if (name != n) continue;
            auto r = apply_unary_op(code, d[0], op);
            if (!r) return "resource error";
            if (auto* b = std::get_if<bool>(&*r)) return *b ? "True" : "False";
            if (auto* t = std::get_if<std::string>(&*r)) return *t;
            return text(std::get<Decimal>(*r));
        }
    }
    if (name == "power") return show(decimal_power(d[0], d[1], nullptr, op));
    if (name == "power3") return show(decimal_power(d[0], d[1], &d[2], op));
    if (name == "plus") return show(Decimal::plus(d[0], op));
    if (name == "minus") return show(Decimal::minus(d[0], op));
    if (name == "next_plus") return show(Decimal::next_step(d[0], op, false));
    if (name == "next_minus") return show(Decimal::next_step(d[0], op, true));
    if (name == "to_integral_exact") return show(Decimal::to_integral_exact(d[0], std::nullopt, op));
    if (name == "to_integral_value") return show(Decimal::to_integral_value(d[0], std::nullopt, op));
    if (name == "fma") return show(Decimal::fma(d[0], d[1], d[2], op));
    if (name == "sci") return decimal_to_string(d[0], false, true);
    if (name == "eng") return decimal_to_string(d[0], true, true);
    if (name == "parse") {
        DecimalParse p = parse_decimal_str(raw[0]);
        if (p.kind == DecimalParse::Kind::Failed) {
            op.raise(p.condition);
            return "NaN";
        }
        return text(p.value);
    }
    ADD_FAILURE() << "unknown operation " << name;
    return "";
}

struct Counts {
    int checked = 0;
    int trapped = 0;
};

// Runs every case of a golden file: answer text, signals, and the trapped exception.
Counts check_file(const char* name, bool ops_through_dispatcher = false) {
    Counts counts;
    for (const std::string& line : testing::data_lines(name)) {
        const std::vector<std::string> f = split(line, '|');
        EXPECT_EQ(f.size(), 7u) << line;
        if (f.size() != 7) continue;
        std::istringstream ctx_in(f[1]);
        Context ctx;
        int rounding = 0;
        int clamp = 0;
        ctx_in >> ctx.prec >> rounding >> ctx.emin >> ctx.emax >> clamp;
        ctx.rounding = static_cast<Rounding>(rounding);
        ctx.clamp = clamp != 0;
        ctx.traps = 0;
        const std::vector<std::string> raw = f[0] == "parse" ? std::vector<std::string>{f[2]} : split(f[2], ' ');
        std::vector<Decimal> operands;
        if (f[0] != "parse")
            for (const std::string& s : raw) operands.push_back(number(s));
        OpContext op{ctx, nullptr, 0};
        const std::string got = run(f[0], operands, raw, op, ops_through_dispatcher);
        EXPECT_EQ(got, f[3]) << line;
        EXPECT_EQ(signal_bits(op.status), std::stoul(f[4], nullptr, 16)) << line;
        const uint32_t traps = static_cast<uint32_t>(std::stoul(f[5], nullptr, 16));
        if (traps != 0) {
            Context trapping = ctx;
            trapping.traps = trap_conditions(traps);
            std::optional<TrappedSignal> t = raise_conditions(trapping, op.status);
            const std::string raised = t ? std::string(exc_class(t->type)) + " " + t->message : "-";
            EXPECT_EQ(raised, f[6]) << line;
            EXPECT_EQ(trapping.flags, op.status) << "the flags take the whole status: " << line;
            ++counts.trapped;
        }
        ++counts.checked;
    }
    return counts;
}

TEST(DecimalDiffTest, AgreesWithCPythonOnRandomCases) {
    const Counts counts = check_file("modules/decimal/tests/data/decimal_diff.txt");
    EXPECT_EQ(counts.checked, 16000);
    EXPECT_GT(counts.trapped, 3000);
}

TEST(DecimalDiffTest, AgreesWithCPythonOnLongOperands) {
    EXPECT_EQ(check_file("modules/decimal/tests/data/decimal_big.txt").checked, 48);
}

TEST(DecimalDiffTest, AgreesWithCPythonOnTheNamedEdgeCases) {
    const Counts counts = check_file("modules/decimal/tests/data/decimal_edges.txt");
    EXPECT_EQ(counts.checked, 128);
    EXPECT_EQ(counts.trapped, 128);
}

// ln, log10, exp, sqrt, the power (integer exponents against _pydecimal, the rest against the C
// module), three-operand powers, the one-operand dispatcher, next_toward, the logical and shift
// operations, and the named edge cases of them, each run again with every signal trapped.
TEST(DecimalDiffTest, TranscendentalsPowersAndUnaryOperationsAgreeWithCPython) {
    const Counts counts = check_file("modules/decimal/tests/data/decimal_math.txt", true);
    EXPECT_EQ(counts.checked, 12110);
    EXPECT_GT(counts.trapped, 1000);
}

}  // namespace
}  // namespace orvik::decimal

// The decimal number core: the number record, the context record every operation computes
// under, and the operations (rounding and finalisation, arithmetic, integer division,
// comparison, the exponent and digit-wise operations, the binary-operation dispatcher).
//
// An operation takes its operands and an `OpContext` (a copy of the context, the resource
// tracker, and a status that collects the conditions the operation raises) and returns a new
// number, or the resource error of a memory pre-check. Operations never touch a heap context:
// the caller applies the status to the flags and traps afterwards (`trapped_signal`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orvik/heap/heap_entry.h"
#include "orvik/modules/decimal/coeff.h"
#include "orvik/modules/decimal/decimal_signals.h"
#include "orvik/runtime/resource.h"
#include "orvik_types/names.h"

namespace orvik::decimal {

enum class Special : uint8_t { Finite = 0, Infinite = 1, QuietNan = 2, SignalingNan = 3 };

enum class Rounding : uint8_t { Ceiling, Floor, Up, Down, HalfUp, HalfDown, HalfEven, Up05 };
inline constexpr std::string_view kRoundingNames[8] = {
    "ROUND_CEILING", "ROUND_FLOOR", "ROUND_UP", "ROUND_DOWN", "ROUND_HALF_UP", "ROUND_HALF_DOWN", "ROUND_HALF_EVEN", "ROUND_05UP"};
// The mode named exactly (case-sensitive) by text.
std::optional<Rounding> rounding_from_name(std::string_view text);

// The thirteen conditions, one bit each (decimal_condition's bits).
using Conditions = uint16_t;
namespace cond {
inline constexpr Conditions Clamped = decimal_condition::kClamped;
inline constexpr Conditions ConversionSyntax = decimal_condition::kConversionSyntax;
inline constexpr Conditions DivisionByZero = decimal_condition::kDivisionByZero;
inline constexpr Conditions DivisionImpossible = decimal_condition::kDivisionImpossible;
inline constexpr Conditions DivisionUndefined = decimal_condition::kDivisionUndefined;
inline constexpr Conditions Inexact = decimal_condition::kInexact;
inline constexpr Conditions InvalidContext = decimal_condition::kInvalidContext;
inline constexpr Conditions InvalidOperation = decimal_condition::kInvalidOperation;
inline constexpr Conditions FloatOperation = decimal_condition::kFloatOperation;
inline constexpr Conditions Overflow = decimal_condition::kOverflow;
inline constexpr Conditions Rounded = decimal_condition::kRounded;
inline constexpr Conditions Subnormal = decimal_condition::kSubnormal;
inline constexpr Conditions Underflow = decimal_condition::kUnderflow;
}  // namespace cond

// The nine signals a program sees, in listing order, with the conditions each stands for.
enum class Signal : uint8_t {
    InvalidOperation, FloatOperation, DivisionByZero, Overflow, Underflow, Subnormal, Inexact, Rounded, Clamped
};
inline constexpr Conditions kSignalMasks[9] = {0x00DA, 0x0100, 0x0004, 0x0200, 0x1000, 0x0800, 0x0020, 0x0400, 0x0001};

inline constexpr int64_t MAX_PREC = 999'999'999'999'999'999;
inline constexpr int64_t MAX_EMAX = 999'999'999'999'999'999;
inline constexpr int64_t MIN_EMIN = -999'999'999'999'999'999;
inline constexpr int64_t MIN_ETINY = MIN_EMIN - (MAX_PREC - 1);

struct Context {
    int64_t prec = 28;
    int64_t emin = -999'999;
    int64_t emax = 999'999;
    Conditions flags = 0;
    Conditions traps = 0;
    Rounding rounding = Rounding::HalfEven;
    bool capitals = true;
    bool clamp = false;

    int64_t etiny() const { return emin - prec + 1; }
    int64_t etop() const { return emax - prec + 1; }
};

Context default_context();
Context basic_context();
Context extended_context();

// The record every operation computes with: the context copy, the tracker whose memory limit
// the pre-checks consult (none: no limit), and the conditions raised so far.
struct OpContext {
    Context ctx;
    ResourceTracker* tracker = nullptr;
    Conditions status = 0;

    void raise(Conditions c) { status |= c; }
};

// The exception a status raises under the context's traps, after the flags took the whole
// status: the chosen exception type and its text "[<class 'decimal.X'>, ...]" naming every
// trapped condition; nothing when no raised condition is trapped.
struct TrappedSignal {
    types::ExcType type;
    std::string message;
};
std::optional<TrappedSignal> raise_conditions(Context& context, Conditions status);

// Coefficients above this many digits are refused whatever the memory limit says: no machine
// this worker runs on holds them, and the allocator would end the worker instead.
inline constexpr uint64_t kDigitCeiling = uint64_t{1} << 33;
// The bytes a coefficient of n digits takes as words.
constexpr uint64_t coeff_bytes(uint64_t n) { return n > UINT64_MAX / 2 ? UINT64_MAX : (n / kWordDigits + 1) * 8; }
// The memory pre-check before an operation builds coefficients of up to n digits, `copies`
// of them alive at its peak: refused above the ceiling, and against the tracker's memory limit
// (bytes in use plus the peak) when the digits exceed 65536.
std::optional<ResourceError> check_digit_budget(const OpContext& op, uint64_t n, uint64_t copies = 1);

struct Decimal;
using DecResult = std::expected<Decimal, ResourceError>;

struct Decimal {
    static constexpr HeapKind kKind = HeapKind::Decimal;
    Coeff coeff;
    int64_t exp = 0;
    Special special = Special::Finite;
    bool sign = false;

    template <class V>
    void visit_refs(V&) {}

    static Decimal finite(bool sign, Coeff coeff, int64_t exp) { return Decimal{std::move(coeff), exp, Special::Finite, sign}; }
    static Decimal infinity(bool sign) {
        Decimal d;
        d.sign = sign;
        d.special = Special::Infinite;
        return d;
    }
    // The quiet NaN an operation builds itself: positive, no payload.
    static Decimal nan() {
        Decimal d;
        d.special = Special::QuietNan;
        return d;
    }

    bool is_special() const { return special != Special::Finite; }
    bool is_finite() const { return special == Special::Finite; }
    bool is_infinite() const { return special == Special::Infinite; }
    bool is_nan() const { return special >= Special::QuietNan; }
    bool is_qnan() const { return special == Special::QuietNan; }
    bool is_snan() const { return special == Special::SignalingNan; }
    bool is_zero() const { return special == Special::Finite && coeff.is_zero(); }
    int64_t digits() const { return is_nan() && coeff.is_zero() ? 0 : coeff.digits(); }
    int64_t adjusted() const { return exp + coeff.digits() - 1; }
    bool is_integer() const;
    bool is_even() const;
    bool is_subnormal(int64_t emin) const { return is_finite() && !coeff.is_zero() && adjusted() < emin; }
    Decimal fix_nan(int64_t prec, bool clamp) const;

    // Rounding and finalisation.
    static DecResult rescale(const Decimal& d, int64_t target, Rounding rounding, const OpContext& op);
    static DecResult finalize(Decimal d, OpContext& op);

    // Arithmetic.
    static DecResult add(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult subtract(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult multiply(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult divide(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult fma(const Decimal& a, const Decimal& b, const Decimal& c, OpContext& op);
    static DecResult plus(const Decimal& a, OpContext& op);
    static DecResult minus(const Decimal& a, OpContext& op);

    // Integer division.
    static DecResult divide_int(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult remainder(const Decimal& a, const Decimal& b, OpContext& op);
    static std::expected<std::pair<Decimal, Decimal>, ResourceError> divmod(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult remainder_near(const Decimal& a, const Decimal& b, OpContext& op);

    // Comparison.
    static int cmp_numeric(const Decimal& a, const Decimal& b);
    static int cmp_total(const Decimal& a, const Decimal& b);
    static DecResult compare(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult compare_signal(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult max_min(const Decimal& a, const Decimal& b, OpContext& op, bool by_magnitude, int choose_b_when);
    static Decimal copy_sign(const Decimal& a, const Decimal& b);
    static bool same_quantum(const Decimal& a, const Decimal& b);
    // The float; nothing for a signalling NaN (the caller's ValueError "cannot convert
    // signaling NaN to float").
    std::optional<double> to_f64() const;

    // Exponent and digit-wise operations; a rounding of none means the context's.
    static DecResult quantize(const Decimal& a, const Decimal& b, std::optional<Rounding> rounding, OpContext& op);
    static DecResult to_integral_exact(const Decimal& a, std::optional<Rounding> rounding, OpContext& op);
    static DecResult to_integral_value(const Decimal& a, std::optional<Rounding> rounding, OpContext& op);
    static DecResult next_step(const Decimal& a, OpContext& op, bool toward_minus);
    static DecResult next_toward(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult scaleb(const Decimal& a, const Decimal& b, OpContext& op);
    static DecResult rotate_shift(const Decimal& a, const Decimal& b, OpContext& op, bool rotate);
    enum class Logic : uint8_t { And, Or, Xor };
    static DecResult logical_op(const Decimal& a, const Decimal& b, OpContext& op, Logic logic);
};
static_assert(sizeof(Decimal) <= 40, "a decimal number stays inline in its heap entry");

// NaN propagation of a unary (b absent) or binary operation; raises InvalidOperation for a
// signalling NaN. Nothing when no operand is a NaN.
std::optional<Decimal> check_nans(const Decimal& a, const Decimal* b, OpContext& op);
// The signalling comparisons' check: any NaN raises InvalidOperation.
std::optional<Decimal> compare_check_nans(const Decimal& a, const Decimal& b, OpContext& op);
// The result of an invalid operation: raises InvalidOperation; a quiet NaN.
inline DecResult invalid_operation(OpContext& op) {
    op.raise(cond::InvalidOperation);
    return Decimal::nan();
}
// The result of an overflow for the sign: raises Overflow; an infinity or the largest finite
// number, by the rounding.
DecResult overflow_result(bool sign, OpContext& op);

// The operation codes of the binary-operation dispatcher.
enum class DecimalBinaryOp : uint8_t {
    Add, Compare, CompareSignal, CompareTotal, CompareTotalMag, CopySign, Divide, DivideInt, Divmod,
    LogicalAnd, LogicalOr, LogicalXor, Max, MaxMag, Min, MinMag, Multiply, NextToward, Quantize,
    Remainder, RemainderNear, Rotate, SameQuantum, Scaleb, Shift, Subtract
};
using BinaryAnswer = std::variant<Decimal, bool, std::pair<Decimal, Decimal>>;
std::expected<BinaryAnswer, ResourceError> decimal_binary_op(DecimalBinaryOp code, const Decimal& a, const Decimal& b, OpContext& op);

// Text parsing: exactly as written, never rounded.
inline constexpr uint64_t COEFF_DIGIT_LIMIT = 4300;
struct DecimalParse {
    enum class Kind : uint8_t { Number, Failed, TooManyDigits };
    Kind kind = Kind::Number;
    Decimal value;
    Conditions condition = 0;  // Failed: ConversionSyntax or InvalidOperation
    uint64_t digit_count = 0;  // TooManyDigits: the significant digits found
};
DecimalParse parse_decimal_str(std::string_view text);
// "Exceeds the limit (4300 digits) for a Decimal coefficient: value has N digits" beyond the
// limit, nothing within it.
std::optional<std::string> coefficient_digit_limit_message(uint64_t digits);
// The exact value of a float.
Decimal decimal_from_f64(double x);

// Scientific (engineering false) or engineering text.
std::string decimal_to_string(const Decimal& d, bool engineering, bool capitals);

}  // namespace orvik::decimal

// Match cases and patterns, with the rules the parser leaves to this stage: one star per
// sequence pattern, at most 255 sub-patterns in a mapping or class pattern, no repeated
// attribute in a class pattern and no duplicate constant key in a mapping pattern.
#include <fmt/format.h>
#include <gmp.h>

#include <cmath>
#include <vector>

#include "orvik/numbers/float_ops.h"
#include "orvik/parse/convert.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

constexpr uint32_t kMaxSubPatterns = 255;

ParseError pattern_error(ConvertContext& cx, yarl::TextRange range, std::string message) {
    return ParseError::syntax(cx.range(range), std::move(message));
}

Converted<MatchPattern> convert_pattern(ConvertContext& cx, ast::Pattern pattern);

Converted<Span<MatchPattern>> convert_patterns(ConvertContext& cx, ast::Span<ast::Pattern> patterns) {
    ListBuilder<MatchPattern> out(cx.arena, patterns.size());
    for (ast::Pattern p : patterns) {
        CONVERT_TRY(MatchPattern converted, convert_pattern(cx, p));
        out.push(converted);
    }
    return out.finish();
}

std::optional<Identifier> convert_optional_identifier(ConvertContext& cx, const ast::Option<ast::Identifier>& id) {
    if (!id.has_value()) return std::nullopt;
    return convert_identifier(cx, *id);
}

// ---- constant keys of mapping patterns -------------------------------------------------------

// The value a constant key compares by, and the text it is shown with.
struct KeyValue {
    enum class Kind : uint8_t { Integer, Float, Complex, None, Str, Bytes } kind;
    types::BigInt integer;
    double real = 0;  // Float; the real part of Complex
    double imag = 0;
    StringId str;
    std::string bytes;
    std::string text;
};

std::string complex_part(double value, bool with_sign) {
    std::string out;
    types::StringSink sink(out);
    const bool written = types::repr_complex_part(value, with_sign, sink);
    ORVIK_ASSERT_MSG(written, "a Display implementation returned an error unexpectedly");
    return out;
}

std::string complex_text(double real, double imag) {
    if (real == 0 && !std::signbit(real)) return complex_part(imag, false) + "j";
    return fmt::format("({}{}j)", complex_part(real, false), complex_part(imag, true));
}

// A number literal (possibly negated) as a real key value.
std::optional<KeyValue> real_literal(ConvertContext& cx, ast::Expr e, bool negated) {
    const auto* number = e.dyn<ast::ExprNumberLiteral>();
    if (number == nullptr) return std::nullopt;
    KeyValue v{KeyValue::Kind::Integer, {}, 0, 0, {}, {}, {}};
    switch (number->value.kind()) {
        case ast::NumberValue::Kind::Int: {
            const ast::IntValue& i = number->value.as_int();
            if (i.is_small()) {
                mpz_set_ui(v.integer.raw(), i.as_u64());
            } else {
                auto big = parse_big_int_literal(std::string(i.big_text().as_str()), cx.range(e.range()));
                if (!big) return std::nullopt;
                v.integer = std::move(*big);
            }
            if (negated) mpz_neg(v.integer.raw(), v.integer.raw());
            return v;
        }
        case ast::NumberValue::Kind::Float:
            v.kind = KeyValue::Kind::Float;
            v.real = negated ? -number->value.as_float() : number->value.as_float();
            v.text = fmt::format("{}{}", negated ? "-" : "", types::float_repr_string(number->value.as_float()));
            return v;
        case ast::NumberValue::Kind::Complex:
            v.kind = KeyValue::Kind::Complex;
            v.real = negated ? -0.0 : 0.0;
            v.imag = negated ? -number->value.imag() : number->value.imag();
            v.text = complex_text(v.real, v.imag);
            return v;
    }
    return std::nullopt;
}

bool integer_text(KeyValue& v, std::string& error) {
    // The integer's value, not the literal: `-0` is shown as 0.
    v.text = v.integer.to_decimal();
    const size_t digits = v.text.size() - (v.text[0] == '-');
    if (digits > 4300) {
        error = "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase the limit";
        return false;
    }
    return true;
}

// The key's comparison value, when it is a constant key; `error` receives the text of a key
// that cannot be shown.
std::optional<KeyValue> constant_key(ConvertContext& cx, ast::Expr key) {
    switch (key.kind()) {
        case ast::NodeKind::ExprNumberLiteral:
            return real_literal(cx, key, false);
        case ast::NodeKind::ExprUnaryOp: {
            const auto& u = *key.as<ast::ExprUnaryOp>();
            if (u.op != ast::UnaryOperator::USub) return std::nullopt;
            return real_literal(cx, u.operand, true);
        }
        case ast::NodeKind::ExprBinOp: {
            const auto& b = *key.as<ast::ExprBinOp>();
            if (b.op != ast::BinaryOperator::Add && b.op != ast::BinaryOperator::Sub) return std::nullopt;
            const auto* right = b.right.dyn<ast::ExprNumberLiteral>();
            if (right == nullptr || right->value.kind() != ast::NumberValue::Kind::Complex) return std::nullopt;
            std::optional<KeyValue> left;
            if (const auto* u = b.left.dyn<ast::ExprUnaryOp>(); u && u->op == ast::UnaryOperator::USub) {
                left = real_literal(cx, u->operand, true);
            } else {
                left = real_literal(cx, b.left, false);
            }
            if (!left || left->kind == KeyValue::Kind::Complex) return std::nullopt;
            double real = left->real;
            if (left->kind == KeyValue::Kind::Integer) {
                // The sum's real part is the integer rounded to the nearest double, as float(n) gives it.
                std::optional<double> rounded = bigint_to_f64(left->integer);
                if (!rounded || !std::isfinite(*rounded)) return std::nullopt;
                real = *rounded;
            }
            // real + imag*1j adds 0.0 to the real part: -0.0 becomes +0.0 (a subtraction keeps it).
            if (b.op == ast::BinaryOperator::Add) real += 0.0;
            const double imag = b.op == ast::BinaryOperator::Add ? right->value.imag() : -right->value.imag();
            KeyValue v{KeyValue::Kind::Complex, {}, real, imag, {}, {}, complex_text(real, imag)};
            return v;
        }
        case ast::NodeKind::ExprBooleanLiteral: {
            const bool value = key.as<ast::ExprBooleanLiteral>()->value;
            KeyValue v{KeyValue::Kind::Integer, types::BigInt(value ? 1 : 0), 0, 0, {}, {}, value ? "True" : "False"};
            return v;
        }
        case ast::NodeKind::ExprNoneLiteral:
            return KeyValue{KeyValue::Kind::None, {}, 0, 0, {}, {}, "None"};
        case ast::NodeKind::ExprStringLiteral: {
            const std::string text(key.as<ast::ExprStringLiteral>()->value.to_str());
            return KeyValue{KeyValue::Kind::Str, {}, 0, 0, cx.intern(text), {}, types::str_repr_string(text)};
        }
        case ast::NodeKind::ExprBytesLiteral: {
            const ast::BytesContent content = key.as<ast::ExprBytesLiteral>()->value.bytes();
            const std::span<const uint8_t> bytes = content.bytes();
            return KeyValue{KeyValue::Kind::Bytes, {}, 0, 0, {},
                            std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            types::bytes_repr_string(bytes)};
        }
        default:
            return std::nullopt;
    }
}

bool is_number(const KeyValue& v) {
    return v.kind == KeyValue::Kind::Integer || v.kind == KeyValue::Kind::Float || v.kind == KeyValue::Kind::Complex;
}

// An integer against a float: equal when the float is exactly that integer.
bool integer_equals_float(const types::BigInt& i, double f) {
    if (!std::isfinite(f) || std::trunc(f) != f) return false;
    return mpz_cmp_d(i.raw(), f) == 0;
}

bool real_equals(const KeyValue& a, const KeyValue& b) {
    using K = KeyValue::Kind;
    if (a.kind == K::Integer && b.kind == K::Integer) return a.integer == b.integer;
    if (a.kind == K::Integer) return integer_equals_float(a.integer, b.real);
    if (b.kind == K::Integer) return integer_equals_float(b.integer, a.real);
    return a.real == b.real;
}

bool keys_equal(const KeyValue& a, const KeyValue& b) {
    using K = KeyValue::Kind;
    if (is_number(a) && is_number(b)) {
        if (a.kind == K::Complex && b.kind == K::Complex) return a.real == b.real && a.imag == b.imag;
        if (a.kind == K::Complex) return a.imag == 0 && real_equals(KeyValue{K::Float, {}, a.real, 0, {}, {}, {}}, b);
        if (b.kind == K::Complex) return b.imag == 0 && real_equals(a, KeyValue{K::Float, {}, b.real, 0, {}, {}, {}});
        return real_equals(a, b);
    }
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case K::None: return true;
        case K::Str: return a.str == b.str;
        case K::Bytes: return a.bytes == b.bytes;
        default: return false;
    }
}

Converted<std::monostate> check_duplicate_keys(ConvertContext& cx, const ast::PatternMatchMapping& mapping) {
    std::vector<KeyValue> seen;
    for (ast::Expr key : mapping.keys) {
        std::optional<KeyValue> value = constant_key(cx, key);
        if (!value) continue;
        for (const KeyValue& earlier : seen) {
            if (!keys_equal(earlier, *value)) continue;
            if (value->kind == KeyValue::Kind::Integer && value->text.empty()) {
                std::string error;
                if (!integer_text(*value, error)) return std::unexpected(pattern_error(cx, mapping.range(), error));
            }
            return std::unexpected(
                pattern_error(cx, mapping.range(), fmt::format("mapping pattern checks duplicate key ({})", value->text)));
        }
        seen.push_back(std::move(*value));
    }
    return std::monostate{};
}

// ---- patterns --------------------------------------------------------------------------------

Converted<MatchPattern> convert_pattern_unguarded(ConvertContext& cx, ast::Pattern pattern) {
    const CodeRange position = cx.range(pattern.range());
    switch (pattern.kind()) {
        case ast::NodeKind::PatternMatchValue: {
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, pattern.as<ast::PatternMatchValue>()->value));
            return MatchPattern::make(cx.arena, pattern::Value{value});
        }
        case ast::NodeKind::PatternMatchSingleton: {
            Literal value(literal::None{});
            switch (pattern.as<ast::PatternMatchSingleton>()->value) {
                case ast::SingletonConstant::None: break;
                case ast::SingletonConstant::True: value = Literal(literal::Bool{true}); break;
                case ast::SingletonConstant::False: value = Literal(literal::Bool{false}); break;
            }
            return MatchPattern::make(cx.arena, pattern::Singleton{ExprLoc::make(cx.arena, position, expr::Literal{value})});
        }
        case ast::NodeKind::PatternMatchSequence: {
            CONVERT_TRY(Span<MatchPattern> patterns, convert_patterns(cx, pattern.as<ast::PatternMatchSequence>()->patterns));
            uint32_t stars = 0;
            for (const MatchPattern& p : patterns) stars += p.is<pattern::Star>();
            if (stars > 1)
                return std::unexpected(pattern_error(cx, pattern.range(), "multiple starred names in sequence pattern"));
            return MatchPattern::make(cx.arena, pattern::Sequence{patterns, position});
        }
        case ast::NodeKind::PatternMatchMapping: {
            const auto& m = *pattern.as<ast::PatternMatchMapping>();
            if (m.keys.size() > kMaxSubPatterns)
                return std::unexpected(pattern_error(cx, pattern.range(), "too many sub-patterns in mapping pattern"));
            ListBuilder<ExprLoc> keys(cx.arena, m.keys.size());
            for (ast::Expr key : m.keys) {
                CONVERT_TRY(ExprLoc k, convert_sub_expression(cx, key));
                keys.push(k);
            }
            CONVERT_CHECK(check_duplicate_keys(cx, m));
            CONVERT_TRY(Span<MatchPattern> patterns, convert_patterns(cx, m.patterns));
            return MatchPattern::make(cx.arena, pattern::Mapping{keys.finish(), patterns,
                                                                 convert_optional_identifier(cx, m.rest), position});
        }
        case ast::NodeKind::PatternMatchClass: {
            const auto& c = *pattern.as<ast::PatternMatchClass>();
            if (c.arguments.patterns.size() + c.arguments.keywords.size() > kMaxSubPatterns)
                return std::unexpected(pattern_error(cx, pattern.range(), "too many sub-patterns in class pattern"));
            CONVERT_TRY(ExprLoc cls, convert_sub_expression(cx, c.cls));
            CONVERT_TRY(Span<MatchPattern> patterns, convert_patterns(cx, c.arguments.patterns));
            ListBuilder<StringId> names(cx.arena, c.arguments.keywords.size());
            ListBuilder<MatchPattern> attribute_patterns(cx.arena, c.arguments.keywords.size());
            for (const ast::PatternKeyword& keyword : c.arguments.keywords) {
                const StringId name = cx.intern(keyword.attr.id.as_str());
                CONVERT_TRY(MatchPattern p, convert_pattern(cx, keyword.pattern));
                for (uint32_t i = 0; i < names.size(); ++i)
                    if (names[i] == name)
                        return std::unexpected(pattern_error(
                            cx, keyword.pattern.range(),
                            fmt::format("attribute name repeated in class pattern: {}", keyword.attr.id.as_str())));
                names.push(name);
                attribute_patterns.push(p);
            }
            return MatchPattern::make(cx.arena, pattern::Class{cls, patterns, names.finish(), attribute_patterns.finish(), position});
        }
        case ast::NodeKind::PatternMatchStar:
            return MatchPattern::make(
                cx.arena, pattern::Star{convert_optional_identifier(cx, pattern.as<ast::PatternMatchStar>()->name), position});
        case ast::NodeKind::PatternMatchAs: {
            const auto& a = *pattern.as<ast::PatternMatchAs>();
            Option<Box<MatchPattern>> inner;
            if (a.pattern.has_value()) {
                CONVERT_TRY(MatchPattern p, convert_pattern(cx, *a.pattern));
                inner = Option<Box<MatchPattern>>(box(cx.arena, p));
            }
            return MatchPattern::make(cx.arena, pattern::As{inner, convert_optional_identifier(cx, a.name), position});
        }
        case ast::NodeKind::PatternMatchOr: {
            CONVERT_TRY(Span<MatchPattern> patterns, convert_patterns(cx, pattern.as<ast::PatternMatchOr>()->patterns));
            return MatchPattern::make(cx.arena, pattern::Or{patterns, position});
        }
        default:
            ORVIK_UNREACHABLE("not a pattern kind");
    }
}

Converted<MatchPattern> convert_pattern(ConvertContext& cx, ast::Pattern pattern) {
    return guarded(cx, pattern.range(), [&] { return convert_pattern_unguarded(cx, pattern); });
}

}  // namespace

Converted<MatchCaseNode> convert_match_case(ConvertContext& cx, const ast::MatchCase& match_case) {
    CONVERT_TRY(MatchPattern pattern, convert_pattern(cx, match_case.pattern));
    std::optional<ExprLoc> guard;
    if (match_case.guard.has_value()) {
        CONVERT_TRY(guard, convert_sub_expression(cx, *match_case.guard));
    }
    CONVERT_TRY(Span<Node> body, convert_block(cx, match_case.body));
    return MatchCaseNode{pattern, guard, body, cx.range(match_case.pattern.range())};
}

}  // namespace orvik

// Literal keys of expressions: the hashable key under which Python would file an expression
// as a dictionary key, so that 1, 1.0, True and 1+0j are one key. Number-like literals become a
// normalised complex number, tuples the keys of their elements, named expressions their target's
// comparable form with their value's key, anything else its comparable form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "yarl_python_ast/comparable_expr.h"

namespace yarl::ast {

// One part of a number key: an integer whenever the value is one of magnitude below 2^64, else
// the float (compared by its bit pattern).
class NumberKeyPart {
public:
    enum class Kind : uint8_t { Integer, Float };

    static NumberKeyPart integer(__int128 value) { return NumberKeyPart(Kind::Integer, value, 0); }
    static NumberKeyPart float_value(double value) { return NumberKeyPart(Kind::Float, 0, value); }
    // The integer form when the value is integral and below 2^64 in magnitude (-0.0 gives 0).
    static NumberKeyPart normalized(double value);

    Kind kind() const { return kind_; }
    __int128 as_integer() const { return integer_; }
    double as_float() const { return float_; }
    NumberKeyPart negated() const;
    // As a float (an integer to the nearest float).
    double to_float() const;

    friend bool operator==(const NumberKeyPart& a, const NumberKeyPart& b);

private:
    NumberKeyPart(Kind kind, __int128 integer, double f) : kind_(kind), integer_(integer), float_(f) {}
    Kind kind_;
    __int128 integer_;
    double float_;
};

struct NumberKey {
    NumberKeyPart real;
    NumberKeyPart imag;

    // The key of an integer, boolean, float or complex literal, of unary plus and minus over
    // one, and of `a + bj` / `a - bj` with a real left side and an imaginary literal on the
    // right; none for anything else (a long integer literal included).
    static std::optional<NumberKey> from_expr(Expr expr);

    friend bool operator==(const NumberKey&, const NumberKey&) = default;
};

class ExprKey {
public:
    enum class Kind : uint8_t { Comparable, Number, Named, Tuple };

    // Always a key: the literal key when there is one, else for a named expression its target's
    // shape with its value's key, else the expression's comparable form.
    static ExprKey from_expr(Expr expr);
    // The key of a number-like literal, of a tuple of literals, or of a string, bytes, None or
    // Ellipsis literal; none for anything else.
    static std::optional<ExprKey> from_literal(Expr expr);

    Kind kind() const;
    uint64_t hash() const;
    friend bool operator==(const ExprKey& a, const ExprKey& b);

    struct Node;

private:
    ExprKey() : arena_(std::make_unique<Arena>()) {}
    std::unique_ptr<Arena> arena_;
    const Node* root_ = nullptr;
};

}  // namespace yarl::ast

template <>
struct std::hash<yarl::ast::ExprKey> {
    size_t operator()(const yarl::ast::ExprKey& key) const noexcept { return key.hash(); }
};

// Pure tests on the syntax tree that the builder's flow recording asks: the static truth
// value of a test, whether taking a test's truth can run user code, and the recognised
// `TYPE_CHECKING` test.
#pragma once

#include <cstdint>

#include "yarl_python_ast/generated/nodes.h"

namespace zu::core {

// The statically known truth value of an expression.
enum class Truthiness : uint8_t { AlwaysFalse = 0, AlwaysTrue = 1, Ambiguous = 2 };

Truthiness negate(Truthiness t);

// Boolean, integer, `None`, `...` literals, lambdas and generator expressions, the
// `TYPE_CHECKING` test, and `not` of any of these; everything else is ambiguous.
Truthiness static_truthiness(yarl::ast::Expr test);

// Least form: answers no for every test, so an `if TYPE_CHECKING:` body is an ordinary
// branch (its names are possibly unbound after it, never unbound).
bool is_type_checking_test(yarl::ast::Expr test);

// True when taking the truth of `test` runs no user code.
bool condition_cannot_raise(yarl::ast::Expr test);
// The operands such a test may hold: literals, lambdas, plain names, simple assignment
// expressions and comparisons, and displays of these.
bool operand_cannot_raise(yarl::ast::Expr operand);

}  // namespace zu::core

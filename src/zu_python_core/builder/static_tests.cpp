#include "zu_python_core/builder/static_tests.h"

#include "orvik_platform/stack_guard.h"

namespace zu::core {

namespace detail_static_tests {

using namespace yarl::ast;

bool is_literal(Expr e) {
    switch (e.kind()) {
        case NodeKind::ExprStringLiteral:
        case NodeKind::ExprBytesLiteral:
        case NodeKind::ExprNumberLiteral:
        case NodeKind::ExprBooleanLiteral:
        case NodeKind::ExprNoneLiteral:
        case NodeKind::ExprEllipsisLiteral:
            return true;
        default:
            return false;
    }
}

// An `is`/`is not` comparison whose comparators are all simple (the left operand is not
// examined).
bool identity_comparison_of_simple_operands(const ExprCompare& compare) {
    for (ComparisonOperator op : compare.ops)
        if (op != ComparisonOperator::Is && op != ComparisonOperator::IsNot) return false;
    for (Expr comparator : compare.comparators())
        if (!operand_cannot_raise(comparator)) return false;
    return true;
}

bool all_simple(Span<Expr> elts) {
    for (Expr e : elts)
        if (!operand_cannot_raise(e)) return false;
    return true;
}

}  // namespace detail_static_tests

Truthiness negate(Truthiness t) {
    switch (t) {
        case Truthiness::AlwaysFalse:
            return Truthiness::AlwaysTrue;
        case Truthiness::AlwaysTrue:
            return Truthiness::AlwaysFalse;
        case Truthiness::Ambiguous:
            return Truthiness::Ambiguous;
    }
    return Truthiness::Ambiguous;
}

bool is_type_checking_test(yarl::ast::Expr) {
    // Least form (see the header).
    return false;
}

Truthiness static_truthiness(yarl::ast::Expr test) {
    using namespace yarl::ast;
    // A `not` chain is unwound in a loop: a stub may hold thousands of them.
    bool negated = false;
    while (auto* unary = test.dyn<ExprUnaryOp>()) {
        if (unary->op != UnaryOperator::Not) break;
        negated = !negated;
        test = unary->operand;
    }
    Truthiness value = Truthiness::Ambiguous;
    if (auto* b = test.dyn<ExprBooleanLiteral>()) {
        value = b->value ? Truthiness::AlwaysTrue : Truthiness::AlwaysFalse;
    } else if (is_type_checking_test(test)) {
        value = Truthiness::AlwaysTrue;
    } else if (auto* n = test.dyn<ExprNumberLiteral>()) {
        if (n->value.kind() == NumberValue::Kind::Int) {
            const IntValue& i = n->value.as_int();
            // A literal too large for 64 bits is never zero.
            value = (i.is_small() && i.as_u64() == 0) ? Truthiness::AlwaysFalse : Truthiness::AlwaysTrue;
        }
    } else if (test.is<ExprLambda>() || test.is<ExprGenerator>() || test.is<ExprEllipsisLiteral>()) {
        value = Truthiness::AlwaysTrue;
    } else if (test.is<ExprNoneLiteral>()) {
        value = Truthiness::AlwaysFalse;
    }
    return negated ? negate(value) : value;
}

bool condition_cannot_raise(yarl::ast::Expr test) {
    using namespace yarl::ast;
    using namespace detail_static_tests;
    while (auto* unary = test.dyn<ExprUnaryOp>()) {
        if (unary->op != UnaryOperator::Not) return false;
        test = unary->operand;
    }
    return orvik::platform::grow_stack_if_needed([&]() -> bool {
        switch (test.kind()) {
            case NodeKind::ExprBoolOp:
                for (Expr value : test.as<ExprBoolOp>()->values)
                    if (!condition_cannot_raise(value)) return false;
                return true;
            case NodeKind::ExprNamed: {
                auto* named = test.as<ExprNamed>();
                return named->target.is<ExprName>() && condition_cannot_raise(named->value);
            }
            case NodeKind::ExprLambda:
                return true;
            case NodeKind::ExprCompare:
                return identity_comparison_of_simple_operands(*test.as<ExprCompare>());
            case NodeKind::ExprList:
                return all_simple(test.as<ExprList>()->elts);
            case NodeKind::ExprTuple:
                return all_simple(test.as<ExprTuple>()->elts);
            default:
                return is_literal(test);
        }
    });
}

bool operand_cannot_raise(yarl::ast::Expr operand) {
    using namespace yarl::ast;
    using namespace detail_static_tests;
    return orvik::platform::grow_stack_if_needed([&]() -> bool {
        switch (operand.kind()) {
            case NodeKind::ExprLambda:
            case NodeKind::ExprName:
                return true;
            case NodeKind::ExprNamed: {
                auto* named = operand.as<ExprNamed>();
                return named->target.is<ExprName>() && operand_cannot_raise(named->value);
            }
            case NodeKind::ExprCompare:
                return identity_comparison_of_simple_operands(*operand.as<ExprCompare>());
            case NodeKind::ExprList:
                return all_simple(operand.as<ExprList>()->elts);
            case NodeKind::ExprTuple:
                return all_simple(operand.as<ExprTuple>()->elts);
            default:
                return is_literal(operand);
        }
    });
}

}  // namespace zu::core

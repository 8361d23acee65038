#include "yarl_python_ast/expr_key.h"

#include <bit>
#include <cmath>

#include "orvik_platform/stack_guard.h"

namespace yarl::ast {

// A key in the key's arena: a number, a shape, or children (the value's key of a named
// expression, the elements of a tuple).
struct ExprKey::Node {
    Kind kind;
    NumberKey number;
    const ShapeNode* shape;
    uint32_t child_count;
    const Node* const* children;
};

NumberKeyPart NumberKeyPart::normalized(double value) {
    constexpr double kTwo64 = 18446744073709551616.0;
    if (std::fabs(value) < kTwo64) {
        double truncated = std::trunc(value);
        if (truncated == value) return integer(static_cast<__int128>(truncated));
    }
    return float_value(value);
}

NumberKeyPart NumberKeyPart::negated() const {
    return kind_ == Kind::Integer ? integer(-integer_) : float_value(-float_);
}

double NumberKeyPart::to_float() const {
    return kind_ == Kind::Integer ? static_cast<double>(integer_) : float_;
}

bool operator==(const NumberKeyPart& a, const NumberKeyPart& b) {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == NumberKeyPart::Kind::Integer) return a.integer_ == b.integer_;
    return std::bit_cast<uint64_t>(a.float_) == std::bit_cast<uint64_t>(b.float_);
}

namespace {

const NumberKeyPart kZero = NumberKeyPart::integer(0);

std::optional<NumberKey> number_key(Expr expr);

std::optional<NumberKey> number_key_below(Expr expr) {
    switch (expr.kind()) {
        case NodeKind::ExprNumberLiteral: {
            const NumberValue& v = expr.as<ExprNumberLiteral>()->value;
            switch (v.kind()) {
                case NumberValue::Kind::Int:
                    if (!v.as_int().is_small()) return std::nullopt;
                    return NumberKey{NumberKeyPart::integer(v.as_int().as_u64()), kZero};
                case NumberValue::Kind::Float: return NumberKey{NumberKeyPart::normalized(v.as_float()), kZero};
                case NumberValue::Kind::Complex:
                    return NumberKey{NumberKeyPart::normalized(v.real()), NumberKeyPart::normalized(v.imag())};
            }
            return std::nullopt;
        }
        case NodeKind::ExprBooleanLiteral:
            return NumberKey{NumberKeyPart::integer(expr.as<ExprBooleanLiteral>()->value ? 1 : 0), kZero};
        case NodeKind::ExprUnaryOp: {
            const auto* n = expr.as<ExprUnaryOp>();
            if (n->op == UnaryOperator::UAdd) return number_key(n->operand);
            if (n->op != UnaryOperator::USub) return std::nullopt;
            auto operand = number_key(n->operand);
            if (!operand) return std::nullopt;
            return NumberKey{operand->real.negated(), operand->imag.negated()};
        }
        case NodeKind::ExprBinOp: {
            // a + bj or a - bj, as Python's complex arithmetic computes it (in floats).
            const auto* n = expr.as<ExprBinOp>();
            if (n->op != BinaryOperator::Add && n->op != BinaryOperator::Sub) return std::nullopt;
            const auto* right = n->right.dyn<ExprNumberLiteral>();
            if (right == nullptr || right->value.kind() != NumberValue::Kind::Complex || right->value.real() != 0)
                return std::nullopt;
            auto left = number_key(n->left);
            if (!left || !(left->imag == kZero)) return std::nullopt;
            NumberKeyPart imag = NumberKeyPart::normalized(right->value.imag());
            return NumberKey{NumberKeyPart::normalized(left->real.to_float()),
                             n->op == BinaryOperator::Sub ? imag.negated() : imag};
        }
        default: return std::nullopt;
    }
}

std::optional<NumberKey> number_key(Expr expr) {
    return orvik::platform::grow_stack_if_needed([&] { return number_key_below(expr); });
}

bool is_plain_literal(Expr expr) {
    switch (expr.kind()) {
        case NodeKind::ExprStringLiteral:
        case NodeKind::ExprBytesLiteral:
        case NodeKind::ExprNumberLiteral:
        case NodeKind::ExprBooleanLiteral:
        case NodeKind::ExprNoneLiteral:
        case NodeKind::ExprEllipsisLiteral: return true;
        default: return false;
    }
}

class KeyBuilder {
public:
    explicit KeyBuilder(Arena& arena) : arena_(arena) {}

    const ExprKey::Node* literal(Expr expr) {
        return orvik::platform::grow_stack_if_needed([&] { return literal_below(expr); });
    }
    const ExprKey::Node* any(Expr expr) {
        return orvik::platform::grow_stack_if_needed([&] { return any_below(expr); });
    }

private:
    const ExprKey::Node* make(ExprKey::Kind kind, NumberKey number, const ShapeNode* shape,
                              std::span<const ExprKey::Node* const> children) {
        const ExprKey::Node** data = nullptr;
        if (!children.empty()) {
            data = static_cast<const ExprKey::Node**>(
                arena_.allocate(sizeof(const ExprKey::Node*) * children.size(), alignof(const ExprKey::Node*)));
            for (size_t i = 0; i < children.size(); ++i) data[i] = children[i];
        }
        return arena_.make<ExprKey::Node>(
            ExprKey::Node{kind, number, shape, static_cast<uint32_t>(children.size()), data});
    }
    const ExprKey::Node* comparable(Expr expr) {
        return make(ExprKey::Kind::Comparable, NumberKey{kZero, kZero}, detail::build_shape(arena_, expr), {});
    }

    const ExprKey::Node* literal_below(Expr expr) {
        if (auto number = NumberKey::from_expr(expr)) return make(ExprKey::Kind::Number, *number, nullptr, {});
        if (const auto* tuple = expr.dyn<ExprTuple>()) {
            std::vector<const ExprKey::Node*> elements;
            elements.reserve(tuple->elts.size());
            for (Expr e : tuple->elts) {
                const ExprKey::Node* element = literal(e);
                if (element == nullptr) return nullptr;
                elements.push_back(element);
            }
            return make(ExprKey::Kind::Tuple, NumberKey{kZero, kZero}, nullptr, elements);
        }
        if (is_plain_literal(expr)) return comparable(expr);
        return nullptr;
    }

    const ExprKey::Node* any_below(Expr expr) {
        if (const ExprKey::Node* key = literal(expr)) return key;
        if (const auto* named = expr.dyn<ExprNamed>()) {
            const ExprKey::Node* value = any(named->value);
            return make(ExprKey::Kind::Named, NumberKey{kZero, kZero}, detail::build_shape(arena_, named->target),
                        std::span<const ExprKey::Node* const>(&value, 1));
        }
        return comparable(expr);
    }

    Arena& arena_;
};

bool key_equal(const ExprKey::Node* a, const ExprKey::Node* b);

bool key_equal_below(const ExprKey::Node* a, const ExprKey::Node* b) {
    if (a->kind != b->kind) return false;
    switch (a->kind) {
        case ExprKey::Kind::Number: return a->number == b->number;
        case ExprKey::Kind::Comparable: return shape_equal(a->shape, b->shape);
        case ExprKey::Kind::Named:
            if (!shape_equal(a->shape, b->shape)) return false;
            break;
        case ExprKey::Kind::Tuple: break;
    }
    if (a->child_count != b->child_count) return false;
    for (uint32_t i = 0; i < a->child_count; ++i)
        if (!key_equal(a->children[i], b->children[i])) return false;
    return true;
}

bool key_equal(const ExprKey::Node* a, const ExprKey::Node* b) {
    return orvik::platform::grow_stack_if_needed([&] { return key_equal_below(a, b); });
}

using detail::hash_mix;

uint64_t part_hash(uint64_t h, const NumberKeyPart& p) {
    h = hash_mix(h, static_cast<uint64_t>(p.kind()));
    if (p.kind() == NumberKeyPart::Kind::Float) return hash_mix(h, std::bit_cast<uint64_t>(p.as_float()));
    auto bits = static_cast<unsigned __int128>(p.as_integer());
    return hash_mix(hash_mix(h, static_cast<uint64_t>(bits)), static_cast<uint64_t>(bits >> 64));
}

uint64_t key_hash(const ExprKey::Node* n);

uint64_t key_hash_below(const ExprKey::Node* n) {
    uint64_t h = hash_mix(0, static_cast<uint64_t>(n->kind));
    switch (n->kind) {
        case ExprKey::Kind::Number: return part_hash(part_hash(h, n->number.real), n->number.imag);
        case ExprKey::Kind::Comparable: return hash_mix(h, shape_hash(n->shape));
        case ExprKey::Kind::Named: h = hash_mix(h, shape_hash(n->shape)); break;
        case ExprKey::Kind::Tuple: break;
    }
    h = hash_mix(h, n->child_count);
    for (uint32_t i = 0; i < n->child_count; ++i) h = hash_mix(h, key_hash(n->children[i]));
    return h;
}

uint64_t key_hash(const ExprKey::Node* n) {
    return orvik::platform::grow_stack_if_needed([&] { return key_hash_below(n); });
}

}  // namespace

std::optional<NumberKey> NumberKey::from_expr(Expr expr) { return number_key(expr); }

ExprKey ExprKey::from_expr(Expr expr) {
    ExprKey key;
    key.root_ = KeyBuilder(*key.arena_).any(expr);
    return key;
}

std::optional<ExprKey> ExprKey::from_literal(Expr expr) {
    ExprKey key;
    key.root_ = KeyBuilder(*key.arena_).literal(expr);
    if (key.root_ == nullptr) return std::nullopt;
    return key;
}

ExprKey::Kind ExprKey::kind() const { return root_->kind; }
uint64_t ExprKey::hash() const { return key_hash(root_); }
bool operator==(const ExprKey& a, const ExprKey& b) { return key_equal(a.root_, b.root_); }

}  // namespace yarl::ast

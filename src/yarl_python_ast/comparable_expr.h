// The comparable form of an expression: a copy without what records only how it was written
// (ranges and node indices, expression contexts, the parentheses flags of tuples and
// generators, string prefixes and quotes, the boundaries between implicitly concatenated parts,
// the split points of debug texts), so that plain equality decides whether two expressions are
// the same. Floats compare by their bit patterns (0.0 and -0.0 differ, equal NaNs are equal);
// integers by value, or by text for the long form.
//
// A shape is a tree of `ShapeNode`s in an arena that the shape owns: each node has a kind (an
// expression kind, or one of the companion kinds for keywords, parameters, comprehensions and
// interpolated-string elements), one small value (operator, flag, conversion), up to two 64-bit
// numbers, one text and its children, absent optional children being null. Texts are borrowed
// from the tree where it holds them whole, so a shape lives no longer than its tree. Building,
// comparing and hashing continue on new stack segments at any depth; dropping needs no
// recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/generated/nodes.h"

namespace yarl::ast {

// The kinds of shape nodes that are not expressions; expressions use their `NodeKind` value.
enum class ShapeKind : uint8_t {
    Keyword = 100,
    Parameters,
    ParameterList,
    Parameter,          // a parameter that may have a default
    VariadicParameter,  // *args, **kwargs
    Comprehension,
    Literal,            // literal text of an f-string or t-string
    Interpolation,
    FormatSpec,
};

struct ShapeNode {
    static constexpr uint8_t kHasText = 0x01;  // an optional text is present
    static constexpr uint8_t kBigInt = 0x02;   // the integer is held as its literal text

    uint8_t kind;
    uint8_t small;
    uint8_t flags;
    uint32_t child_count;
    uint64_t first;
    uint64_t second;
    std::string_view text;
    const ShapeNode* const* children;

    std::span<const ShapeNode* const> child_span() const { return {children, child_count}; }
};

// Equality and hash over two shape trees (absent nodes are null).
bool shape_equal(const ShapeNode* a, const ShapeNode* b);
uint64_t shape_hash(const ShapeNode* node);

namespace detail {
// One step of the shape and key hashes: `v` folded into `h`.
inline uint64_t hash_mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

// The shape of an expression, or of a replacement field, built in `arena`.
const ShapeNode* build_shape(Arena& arena, Expr expr);
const ShapeNode* build_interpolation_shape(Arena& arena, const InterpolatedElement& element);
}  // namespace detail

class ExprShape {
public:
    static ExprShape of(Expr expr);
    static std::unique_ptr<ExprShape> boxed(Expr expr) { return std::make_unique<ExprShape>(of(expr)); }

    const ShapeNode* root() const { return root_; }
    uint64_t hash() const { return shape_hash(root_); }
    friend bool operator==(const ExprShape& a, const ExprShape& b) { return shape_equal(a.root_, b.root_); }

private:
    ExprShape() : arena_(std::make_unique<Arena>()) {}
    std::unique_ptr<Arena> arena_;
    const ShapeNode* root_ = nullptr;
};

// The shape of one replacement field: its expression's shape, the debug text, the conversion
// and the format spec's element shapes.
class InterpolatedElementShape {
public:
    static InterpolatedElementShape of(const InterpolatedElement& element);

    const ShapeNode* root() const { return root_; }
    uint64_t hash() const { return shape_hash(root_); }
    friend bool operator==(const InterpolatedElementShape& a, const InterpolatedElementShape& b) {
        return shape_equal(a.root_, b.root_);
    }

private:
    InterpolatedElementShape() : arena_(std::make_unique<Arena>()) {}
    std::unique_ptr<Arena> arena_;
    const ShapeNode* root_ = nullptr;
};

}  // namespace yarl::ast

template <>
struct std::hash<yarl::ast::ExprShape> {
    size_t operator()(const yarl::ast::ExprShape& shape) const noexcept { return shape.hash(); }
};

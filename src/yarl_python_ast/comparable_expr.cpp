#include "yarl_python_ast/comparable_expr.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "orvik_platform/stack_guard.h"

namespace yarl::ast {

namespace {

template <class E>
constexpr uint8_t u8(E value) {
    return static_cast<uint8_t>(value);
}

// The scalar fields of a shape node.
struct Fields {
    uint8_t small = 0;
    uint8_t flags = 0;
    uint64_t first = 0;
    uint64_t second = 0;
    std::string_view text = {};
};

class Builder {
public:
    explicit Builder(Arena& arena) : arena_(arena) {}

    const ShapeNode* expr(Expr e) {
        return orvik::platform::grow_stack_if_needed([&] { return expr_below(e); });
    }
    const ShapeNode* interpolation(const InterpolatedElement& field);

private:
    const ShapeNode* node(uint8_t kind, const Fields& f, std::span<const ShapeNode* const> children) {
        const ShapeNode** data = nullptr;
        if (!children.empty()) {
            data = static_cast<const ShapeNode**>(arena_.allocate(sizeof(const ShapeNode*) * children.size(),
                                                                  alignof(const ShapeNode*)));
            std::memcpy(static_cast<void*>(data), children.data(), sizeof(const ShapeNode*) * children.size());
        }
        return arena_.make<ShapeNode>(ShapeNode{kind, f.small, f.flags, static_cast<uint32_t>(children.size()),
                                                f.first, f.second, f.text, data});
    }
    const ShapeNode* node(uint8_t kind, const Fields& f, std::initializer_list<const ShapeNode*> children) {
        return node(kind, f, std::span<const ShapeNode* const>(children.begin(), children.size()));
    }
    const ShapeNode* node(ShapeKind kind, const Fields& f, std::span<const ShapeNode* const> children) {
        return node(static_cast<uint8_t>(kind), f, children);
    }
    const ShapeNode* node(ShapeKind kind, const Fields& f, std::initializer_list<const ShapeNode*> children) {
        return node(static_cast<uint8_t>(kind), f, children);
    }

    const ShapeNode* optional(const Option<Expr>& e) { return e ? expr(*e) : nullptr; }
    void append_all(std::vector<const ShapeNode*>& out, Span<Expr> items) {
        for (Expr e : items) out.push_back(expr(e));
    }
    const ShapeNode* list(uint8_t kind, Span<Expr> items, Fields f = {}) {
        std::vector<const ShapeNode*> children;
        children.reserve(items.size());
        append_all(children, items);
        return node(kind, f, children);
    }
    const ShapeNode* comprehension(uint8_t kind, const Option<Expr>* key, Expr elt, Span<Comprehension> generators);
    const ShapeNode* parameters(const Parameters& p);
#define YARL_SHAPE_DECLARE(Kind) const ShapeNode* of(const Kind& n);
    YARL_SHAPE_DECLARE(ExprBoolOp) YARL_SHAPE_DECLARE(ExprNamed) YARL_SHAPE_DECLARE(ExprBinOp)
    YARL_SHAPE_DECLARE(ExprUnaryOp) YARL_SHAPE_DECLARE(ExprLambda) YARL_SHAPE_DECLARE(ExprIf)
    YARL_SHAPE_DECLARE(ExprDict) YARL_SHAPE_DECLARE(ExprSet) YARL_SHAPE_DECLARE(ExprListComp)
    YARL_SHAPE_DECLARE(ExprSetComp) YARL_SHAPE_DECLARE(ExprDictComp) YARL_SHAPE_DECLARE(ExprGenerator)
    YARL_SHAPE_DECLARE(ExprAwait) YARL_SHAPE_DECLARE(ExprYield) YARL_SHAPE_DECLARE(ExprYieldFrom)
    YARL_SHAPE_DECLARE(ExprCompare) YARL_SHAPE_DECLARE(ExprCall) YARL_SHAPE_DECLARE(ExprFString)
    YARL_SHAPE_DECLARE(ExprTString) YARL_SHAPE_DECLARE(ExprStringLiteral) YARL_SHAPE_DECLARE(ExprBytesLiteral)
    YARL_SHAPE_DECLARE(ExprNumberLiteral) YARL_SHAPE_DECLARE(ExprBooleanLiteral)
    YARL_SHAPE_DECLARE(ExprNoneLiteral) YARL_SHAPE_DECLARE(ExprEllipsisLiteral)
    YARL_SHAPE_DECLARE(ExprAttribute) YARL_SHAPE_DECLARE(ExprSubscript) YARL_SHAPE_DECLARE(ExprStarred)
    YARL_SHAPE_DECLARE(ExprName) YARL_SHAPE_DECLARE(ExprList) YARL_SHAPE_DECLARE(ExprTuple)
    YARL_SHAPE_DECLARE(ExprSlice) YARL_SHAPE_DECLARE(ExprIpyEscapeCommand)
#undef YARL_SHAPE_DECLARE
    const ShapeNode* format_spec(const InterpolatedStringFormatSpec& spec);
    const ShapeNode* literal(std::string_view text) { return node(ShapeKind::Literal, {.text = text}, {}); }
    std::string_view own(std::string_view text) { return arena_.copy_str(text); }

    const ShapeNode* expr_below(Expr e);

    Arena& arena_;
};

// Each kind has a function of its own, so that one level of a deep expression costs only the
// frame of its own kind.
#define YARL_SHAPE_OF(Kind) [[gnu::noinline]] const ShapeNode* Builder::of(const Kind& n)

YARL_SHAPE_OF(ExprBoolOp) { return list(u8(n.KIND), n.values, {.small = u8(n.op)}); }
YARL_SHAPE_OF(ExprNamed) { return node(u8(n.KIND), {}, {expr(n.target), expr(n.value)}); }
YARL_SHAPE_OF(ExprBinOp) { return node(u8(n.KIND), {.small = u8(n.op)}, {expr(n.left), expr(n.right)}); }
YARL_SHAPE_OF(ExprUnaryOp) { return node(u8(n.KIND), {.small = u8(n.op)}, {expr(n.operand)}); }
YARL_SHAPE_OF(ExprLambda) {
    return node(u8(n.KIND), {}, {n.parameters ? parameters(*n.parameters.get()) : nullptr, expr(n.body)});
}
YARL_SHAPE_OF(ExprIf) { return node(u8(n.KIND), {}, {expr(n.test), expr(n.body), expr(n.orelse)}); }
YARL_SHAPE_OF(ExprDict) {
    std::vector<const ShapeNode*> children;
    for (const DictItem& item : n.items) {
        children.push_back(optional(item.key));
        children.push_back(expr(item.value));
    }
    return node(u8(n.KIND), {}, children);
}
YARL_SHAPE_OF(ExprSet) { return list(u8(n.KIND), n.elts); }
YARL_SHAPE_OF(ExprList) { return list(u8(n.KIND), n.elts); }
YARL_SHAPE_OF(ExprTuple) { return list(u8(n.KIND), n.elts); }
YARL_SHAPE_OF(ExprListComp) { return comprehension(u8(n.KIND), nullptr, n.elt, n.generators); }
YARL_SHAPE_OF(ExprSetComp) { return comprehension(u8(n.KIND), nullptr, n.elt, n.generators); }
YARL_SHAPE_OF(ExprGenerator) { return comprehension(u8(n.KIND), nullptr, n.elt, n.generators); }
YARL_SHAPE_OF(ExprDictComp) { return comprehension(u8(n.KIND), &n.key, n.value, n.generators); }
YARL_SHAPE_OF(ExprAwait) { return node(u8(n.KIND), {}, {expr(n.value)}); }
YARL_SHAPE_OF(ExprYieldFrom) { return node(u8(n.KIND), {}, {expr(n.value)}); }
YARL_SHAPE_OF(ExprStarred) { return node(u8(n.KIND), {}, {expr(n.value)}); }
YARL_SHAPE_OF(ExprYield) { return node(u8(n.KIND), {}, {optional(n.value)}); }
YARL_SHAPE_OF(ExprCompare) {
    static_assert(sizeof(ComparisonOperator) == 1);
    std::string_view ops(reinterpret_cast<const char*>(n.ops.data()), n.ops.size());
    return list(u8(n.KIND), n.operands, {.text = ops});
}
YARL_SHAPE_OF(ExprCall) {
    std::vector<const ShapeNode*> children{expr(n.func)};
    append_all(children, n.arguments.args);
    for (const Keyword& k : n.arguments.keywords) {
        Fields f;
        if (k.arg) f = {.flags = ShapeNode::kHasText, .text = k.arg->id.as_str()};
        children.push_back(node(ShapeKind::Keyword, f, {expr(k.value)}));
    }
    return node(u8(n.KIND), {}, children);
}
YARL_SHAPE_OF(ExprStringLiteral) { return node(u8(n.KIND), {.text = n.value.to_str()}, {}); }
YARL_SHAPE_OF(ExprBytesLiteral) {
    std::string_view bytes;
    if (n.value.is_implicit_concatenated()) {
        BytesContent joined = n.value.bytes();
        bytes = own(std::string_view(reinterpret_cast<const char*>(joined.bytes().data()), joined.bytes().size()));
    } else {
        bytes = n.value.parts()[0].value.as_str();
    }
    return node(u8(n.KIND), {.text = bytes}, {});
}
YARL_SHAPE_OF(ExprNumberLiteral) {
    const NumberValue& v = n.value;
    Fields f{.small = u8(v.kind())};
    switch (v.kind()) {
        case NumberValue::Kind::Int:
            if (v.as_int().is_small()) {
                f.first = v.as_int().as_u64();
            } else {
                f.flags = ShapeNode::kBigInt;
                f.text = v.as_int().big_text().as_str();
            }
            break;
        case NumberValue::Kind::Float: f.first = std::bit_cast<uint64_t>(v.as_float()); break;
        case NumberValue::Kind::Complex:
            f.first = std::bit_cast<uint64_t>(v.real());
            f.second = std::bit_cast<uint64_t>(v.imag());
            break;
    }
    return node(u8(n.KIND), f, {});
}
YARL_SHAPE_OF(ExprBooleanLiteral) { return node(u8(n.KIND), {.small = static_cast<uint8_t>(n.value)}, {}); }
YARL_SHAPE_OF(ExprNoneLiteral) { return node(u8(n.KIND), {}, {}); }
YARL_SHAPE_OF(ExprEllipsisLiteral) { return node(u8(n.KIND), {}, {}); }
YARL_SHAPE_OF(ExprAttribute) { return node(u8(n.KIND), {.text = n.attr.id.as_str()}, {expr(n.value)}); }
YARL_SHAPE_OF(ExprSubscript) { return node(u8(n.KIND), {}, {expr(n.value), expr(n.slice)}); }
YARL_SHAPE_OF(ExprName) { return node(u8(n.KIND), {.text = n.id.as_str()}, {}); }
YARL_SHAPE_OF(ExprSlice) {
    return node(u8(n.KIND), {}, {optional(n.lower), optional(n.upper), optional(n.step)});
}
YARL_SHAPE_OF(ExprIpyEscapeCommand) { return node(u8(n.KIND), {.small = u8(n.kind), .text = n.value.as_str()}, {}); }

#undef YARL_SHAPE_OF

const ShapeNode* Builder::comprehension(uint8_t kind, const Option<Expr>* key, Expr elt, Span<Comprehension> generators) {
    std::vector<const ShapeNode*> children;
    if (key != nullptr) children.push_back(optional(*key));
    children.push_back(expr(elt));
    for (const Comprehension& c : generators) {
        std::vector<const ShapeNode*> parts{expr(c.target), expr(c.iter)};
        append_all(parts, c.ifs);
        children.push_back(node(ShapeKind::Comprehension, {.small = static_cast<uint8_t>(c.is_async)}, parts));
    }
    return node(kind, {}, children);
}

const ShapeNode* Builder::expr_below(Expr e) {
    switch (e.kind()) {
#define YARL_SHAPE_CASE(Kind) \
    case NodeKind::Kind: return of(*e.as<Kind>());
        YARL_SHAPE_CASE(ExprBoolOp)
        YARL_SHAPE_CASE(ExprNamed)
        YARL_SHAPE_CASE(ExprBinOp)
        YARL_SHAPE_CASE(ExprUnaryOp)
        YARL_SHAPE_CASE(ExprLambda)
        YARL_SHAPE_CASE(ExprIf)
        YARL_SHAPE_CASE(ExprDict)
        YARL_SHAPE_CASE(ExprSet)
        YARL_SHAPE_CASE(ExprListComp)
        YARL_SHAPE_CASE(ExprSetComp)
        YARL_SHAPE_CASE(ExprDictComp)
        YARL_SHAPE_CASE(ExprGenerator)
        YARL_SHAPE_CASE(ExprAwait)
        YARL_SHAPE_CASE(ExprYield)
        YARL_SHAPE_CASE(ExprYieldFrom)
        YARL_SHAPE_CASE(ExprCompare)
        YARL_SHAPE_CASE(ExprCall)
        YARL_SHAPE_CASE(ExprFString)
        YARL_SHAPE_CASE(ExprTString)
        YARL_SHAPE_CASE(ExprStringLiteral)
        YARL_SHAPE_CASE(ExprBytesLiteral)
        YARL_SHAPE_CASE(ExprNumberLiteral)
        YARL_SHAPE_CASE(ExprBooleanLiteral)
        YARL_SHAPE_CASE(ExprNoneLiteral)
        YARL_SHAPE_CASE(ExprEllipsisLiteral)
        YARL_SHAPE_CASE(ExprAttribute)
        YARL_SHAPE_CASE(ExprSubscript)
        YARL_SHAPE_CASE(ExprStarred)
        YARL_SHAPE_CASE(ExprName)
        YARL_SHAPE_CASE(ExprList)
        YARL_SHAPE_CASE(ExprTuple)
        YARL_SHAPE_CASE(ExprSlice)
        YARL_SHAPE_CASE(ExprIpyEscapeCommand)
#undef YARL_SHAPE_CASE
        default: break;
    }
    ORVIK_UNREACHABLE("not an expression: {}", kind_name(e.kind()));
}

const ShapeNode* Builder::parameters(const Parameters& p) {
    auto with_defaults = [&](Span<ParameterWithDefault> list) {
        std::vector<const ShapeNode*> items;
        for (const ParameterWithDefault& pd : list)
            items.push_back(node(ShapeKind::Parameter, {.text = pd.parameter.name.id.as_str()},
                                 {optional(pd.parameter.annotation), optional(pd.default_)}));
        return node(ShapeKind::ParameterList, {}, items);
    };
    auto variadic = [&](const Option<Box<Parameter>>& v) -> const ShapeNode* {
        if (!v) return nullptr;
        return node(ShapeKind::VariadicParameter, {.text = v->name.id.as_str()}, {optional(v->annotation)});
    };
    return node(ShapeKind::Parameters, {},
                {with_defaults(p.posonlyargs), with_defaults(p.args), variadic(p.vararg), with_defaults(p.kwonlyargs),
                 variadic(p.kwarg)});
}

// Literal texts are joined across parts: a literal after a literal extends it.
[[gnu::noinline]] const ShapeNode* Builder::of(const ExprFString& n) {
    struct Pending {
        const ShapeNode* interpolation = nullptr;
        std::string_view text;
        std::string joined;
        bool owned = false;
    };
    std::vector<Pending> elements;
    auto add_literal = [&](std::string_view text) {
        if (!elements.empty() && elements.back().interpolation == nullptr) {
            Pending& last = elements.back();
            if (!last.owned) {
                last.joined.assign(last.text);
                last.owned = true;
            }
            last.joined.append(text);
            return;
        }
        elements.push_back(Pending{nullptr, text, {}, false});
    };
    for (FStringValuePart part : n.value.parts()) {
        if (const auto* s = part.dyn<StringLiteral>()) {
            add_literal(s->value.as_str());
            continue;
        }
        for (InterpolatedSegment element : part.as<FString>()->elements) {
            if (const auto* literal_element = element.dyn<InterpolatedStringLiteralElement>())
                add_literal(literal_element->value.as_str());
            else
                elements.push_back(Pending{interpolation(*element.as<InterpolatedElement>()), {}, {}, false});
        }
    }
    std::vector<const ShapeNode*> children;
    children.reserve(elements.size());
    for (const Pending& p : elements)
        children.push_back(p.interpolation ? p.interpolation : literal(p.owned ? own(p.joined) : p.text));
    return node(u8(NodeKind::ExprFString), {}, children);
}

// One more literal text than interpolations: literal, field, literal, ..., literal.
[[gnu::noinline]] const ShapeNode* Builder::of(const ExprTString& n) {
    std::vector<const ShapeNode*> children;
    std::string text;
    for (const TString& part : n.value.parts()) {
        for (InterpolatedSegment element : part.elements) {
            if (const auto* literal_element = element.dyn<InterpolatedStringLiteralElement>()) {
                text.append(literal_element->value.as_str());
                continue;
            }
            children.push_back(literal(own(text)));
            text.clear();
            children.push_back(interpolation(*element.as<InterpolatedElement>()));
        }
    }
    children.push_back(literal(own(text)));
    return node(u8(NodeKind::ExprTString), {}, children);
}

const ShapeNode* Builder::interpolation(const InterpolatedElement& field) {
    Fields f{.small = static_cast<uint8_t>(static_cast<int8_t>(field.conversion))};
    if (field.debug_text) {
        std::string_view text = field.debug_text->text();
        if (text.find('\r') != std::string_view::npos) {
            std::string normalized;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r') {
                    normalized += '\n';
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                } else {
                    normalized += text[i];
                }
            }
            text = own(normalized);
        }
        f.flags = ShapeNode::kHasText;
        f.text = text;
    }
    return node(ShapeKind::Interpolation, f,
                {expr(field.expression), field.format_spec ? format_spec(*field.format_spec.get()) : nullptr});
}

// The spec's elements one by one, without joining.
const ShapeNode* Builder::format_spec(const InterpolatedStringFormatSpec& spec) {
    std::vector<const ShapeNode*> children;
    for (InterpolatedSegment element : spec.elements) {
        if (const auto* literal_element = element.dyn<InterpolatedStringLiteralElement>())
            children.push_back(literal(literal_element->value.as_str()));
        else
            children.push_back(interpolation(*element.as<InterpolatedElement>()));
    }
    return node(ShapeKind::FormatSpec, {}, children);
}

bool equal_below(const ShapeNode* a, const ShapeNode* b) {
    if (a->kind != b->kind || a->small != b->small || a->flags != b->flags || a->first != b->first ||
        a->second != b->second || a->child_count != b->child_count || a->text != b->text)
        return false;
    for (uint32_t i = 0; i < a->child_count; ++i)
        if (!shape_equal(a->children[i], b->children[i])) return false;
    return true;
}

using detail::hash_mix;

uint64_t hash_below(const ShapeNode* n) {
    uint64_t h = hash_mix(0, (uint64_t{n->kind} << 16) | (uint64_t{n->small} << 8) | n->flags);
    h = hash_mix(h, n->first);
    h = hash_mix(h, n->second);
    h = hash_mix(h, std::hash<std::string_view>()(n->text));
    h = hash_mix(h, n->child_count);
    for (uint32_t i = 0; i < n->child_count; ++i) h = hash_mix(h, shape_hash(n->children[i]));
    return h;
}

}  // namespace

bool shape_equal(const ShapeNode* a, const ShapeNode* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return orvik::platform::grow_stack_if_needed([&] { return equal_below(a, b); });
}

uint64_t shape_hash(const ShapeNode* node) {
    if (node == nullptr) return 0x5A17;
    return orvik::platform::grow_stack_if_needed([&] { return hash_below(node); });
}

namespace detail {
const ShapeNode* build_shape(Arena& arena, Expr expr) { return Builder(arena).expr(expr); }
const ShapeNode* build_interpolation_shape(Arena& arena, const InterpolatedElement& element) {
    return Builder(arena).interpolation(element);
}
}  // namespace detail

ExprShape ExprShape::of(Expr expr) {
    ExprShape shape;
    shape.root_ = detail::build_shape(*shape.arena_, expr);
    return shape;
}

InterpolatedElementShape InterpolatedElementShape::of(const InterpolatedElement& element) {
    InterpolatedElementShape shape;
    shape.root_ = detail::build_interpolation_shape(*shape.arena_, element);
    return shape;
}

}  // namespace yarl::ast

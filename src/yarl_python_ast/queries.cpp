#include "yarl_python_ast/queries.h"

#include "orvik_platform/stack_guard.h"

namespace yarl::ast {

// Parameters in source order.

ParametersSourceOrder Parameters::iter_source_order() const { return ParametersSourceOrder(*this); }

const ParameterWithDefault* ParametersSourceOrder::peek_chain() {
    while (list_ < 3) {
        const Span<ParameterWithDefault>& list =
            list_ == 0 ? p_->posonlyargs : list_ == 1 ? p_->args : p_->kwonlyargs;
        if (position_ < list.size()) return &list[position_];
        ++list_;
        position_ = 0;
    }
    return nullptr;
}

const Parameter* ParametersSourceOrder::peek_variadic() {
    while (variadic_ < 2) {
        const Option<Box<Parameter>>& candidate = variadic_ == 0 ? p_->vararg : p_->kwarg;
        if (candidate) return candidate.get();
        ++variadic_;
    }
    return nullptr;
}

std::optional<AnyParameterRef> ParametersSourceOrder::next() {
    const ParameterWithDefault* peeked = peek_chain();
    const Parameter* variadic = peek_variadic();
    if (variadic != nullptr && (peeked == nullptr || variadic->range().start() < peeked->range().start())) {
        ++variadic_;
        return AnyParameterRef(variadic);
    }
    if (peeked == nullptr) return std::nullopt;
    ++position_;
    return AnyParameterRef(peeked);
}

// Arguments in source order.

ArgumentsSourceOrder Arguments::iter_source_order() const { return ArgumentsSourceOrder(*this); }

std::optional<ArgOrKeyword> ArgumentsSourceOrder::next() {
    if (next_arg_ < a_->args.size()) {
        Expr arg = a_->args[next_arg_];
        if (next_keyword_ < a_->keywords.size()) {
            const Keyword& keyword = a_->keywords[next_keyword_];
            if (keyword.range().start() < arg.range().start()) {
                ++next_keyword_;
                return ArgOrKeyword(&keyword);
            }
        }
        ++next_arg_;
        return ArgOrKeyword(arg);
    }
    if (next_keyword_ < a_->keywords.size()) return ArgOrKeyword(&a_->keywords[next_keyword_++]);
    return std::nullopt;
}

// Sub-expression test.

namespace {

bool any_in_elements(Span<InterpolatedSegment> elements, FunctionRef<bool(Expr)> predicate);

bool any_in_comprehensions(Span<Comprehension> generators, FunctionRef<bool(Expr)> predicate) {
    for (const Comprehension& c : generators) {
        if (any_subexpression(c.target, predicate) || any_subexpression(c.iter, predicate)) return true;
        for (Expr cond : c.ifs)
            if (any_subexpression(cond, predicate)) return true;
    }
    return false;
}

// A list or set comprehension or a generator expression: the element, then the clauses.
template <class Comp>
bool any_in_element_comprehension(const Comp* n, FunctionRef<bool(Expr)> predicate) {
    return any_subexpression(n->elt, predicate) || any_in_comprehensions(n->generators, predicate);
}

bool any_in_list(Span<Expr> items, FunctionRef<bool(Expr)> predicate) {
    for (Expr e : items)
        if (any_subexpression(e, predicate)) return true;
    return false;
}

bool any_in_optional(const Option<Expr>& e, FunctionRef<bool(Expr)> predicate) {
    return e && any_subexpression(*e, predicate);
}

// For each replacement field: its expression, then the fields of its format spec.
bool any_in_elements(Span<InterpolatedSegment> elements, FunctionRef<bool(Expr)> predicate) {
    for (InterpolatedSegment segment : elements) {
        const auto* field = segment.dyn<InterpolatedElement>();
        if (field == nullptr) continue;
        if (any_subexpression(field->expression, predicate)) return true;
        if (field->format_spec && any_in_elements(field->format_spec->elements, predicate))
            return true;
    }
    return false;
}

}  // namespace

namespace {
bool any_below(Expr expr, FunctionRef<bool(Expr)> predicate);
}

// Guarded: expressions nest as deep as the parser allows.
bool any_subexpression(Expr expr, FunctionRef<bool(Expr)> predicate) {
    if (predicate(expr)) return true;
    return orvik::platform::grow_stack_if_needed([&] { return any_below(expr, predicate); });
}

namespace {

bool any_below(Expr expr, FunctionRef<bool(Expr)> predicate) {
    auto any = [&](Expr e) { return any_subexpression(e, predicate); };
    switch (expr.kind()) {
        case NodeKind::ExprBoolOp: return any_in_list(expr.as<ExprBoolOp>()->values, predicate);
        case NodeKind::ExprNamed: {
            auto* n = expr.as<ExprNamed>();
            return any(n->target) || any(n->value);
        }
        case NodeKind::ExprBinOp: {
            auto* n = expr.as<ExprBinOp>();
            return any(n->left) || any(n->right);
        }
        case NodeKind::ExprUnaryOp: return any(expr.as<ExprUnaryOp>()->operand);
        case NodeKind::ExprLambda: {
            auto* n = expr.as<ExprLambda>();
            if (n->parameters) {
                for (const Span<ParameterWithDefault>* list :
                     {&n->parameters->posonlyargs, &n->parameters->args, &n->parameters->kwonlyargs})
                    for (const ParameterWithDefault& p : *list)
                        if (any_in_optional(p.default_, predicate)) return true;
            }
            return any(n->body);
        }
        case NodeKind::ExprIf: {
            auto* n = expr.as<ExprIf>();
            return any(n->test) || any(n->body) || any(n->orelse);
        }
        case NodeKind::ExprDict:
            for (const DictItem& item : expr.as<ExprDict>()->items)
                if (any(item.value) || any_in_optional(item.key, predicate)) return true;
            return false;
        case NodeKind::ExprSet: return any_in_list(expr.as<ExprSet>()->elts, predicate);
        case NodeKind::ExprList: return any_in_list(expr.as<ExprList>()->elts, predicate);
        case NodeKind::ExprTuple: return any_in_list(expr.as<ExprTuple>()->elts, predicate);
        case NodeKind::ExprListComp: return any_in_element_comprehension(expr.as<ExprListComp>(), predicate);
        case NodeKind::ExprSetComp: return any_in_element_comprehension(expr.as<ExprSetComp>(), predicate);
        case NodeKind::ExprGenerator: return any_in_element_comprehension(expr.as<ExprGenerator>(), predicate);
        case NodeKind::ExprDictComp: {
            auto* n = expr.as<ExprDictComp>();
            return any_in_optional(n->key, predicate) || any(n->value) ||
                   any_in_comprehensions(n->generators, predicate);
        }
        case NodeKind::ExprAwait: return any(expr.as<ExprAwait>()->value);
        case NodeKind::ExprYieldFrom: return any(expr.as<ExprYieldFrom>()->value);
        case NodeKind::ExprStarred: return any(expr.as<ExprStarred>()->value);
        case NodeKind::ExprYield: return any_in_optional(expr.as<ExprYield>()->value, predicate);
        case NodeKind::ExprCompare: return any_in_list(expr.as<ExprCompare>()->operands, predicate);
        case NodeKind::ExprCall: {
            auto* n = expr.as<ExprCall>();
            if (any(n->func) || any_in_list(n->arguments.args, predicate)) return true;
            for (const Keyword& k : n->arguments.keywords)
                if (any(k.value)) return true;
            return false;
        }
        case NodeKind::ExprFString:
            for (FStringValuePart part : expr.as<ExprFString>()->value.parts())
                if (const auto* f = part.dyn<FString>(); f && any_in_elements(f->elements, predicate))
                    return true;
            return false;
        case NodeKind::ExprTString:
            for (const TString& t : expr.as<ExprTString>()->value.parts())
                if (any_in_elements(t.elements, predicate)) return true;
            return false;
        case NodeKind::ExprAttribute: return any(expr.as<ExprAttribute>()->value);
        case NodeKind::ExprSubscript: {
            auto* n = expr.as<ExprSubscript>();
            return any(n->value) || any(n->slice);
        }
        case NodeKind::ExprSlice: {
            auto* n = expr.as<ExprSlice>();
            return any_in_optional(n->lower, predicate) || any_in_optional(n->upper, predicate) ||
                   any_in_optional(n->step, predicate);
        }
        case NodeKind::ExprStringLiteral:
        case NodeKind::ExprBytesLiteral:
        case NodeKind::ExprNumberLiteral:
        case NodeKind::ExprBooleanLiteral:
        case NodeKind::ExprNoneLiteral:
        case NodeKind::ExprEllipsisLiteral:
        case NodeKind::ExprName:
        case NodeKind::ExprIpyEscapeCommand: return false;
        default: break;
    }
    ORVIK_UNREACHABLE("not an expression: {}", kind_name(expr.kind()));
}

}  // namespace

// Precedence.

ExprPrecedence ExprPrecedence::from_expr(Expr expr) {
    switch (expr.kind()) {
        case NodeKind::ExprIpyEscapeCommand: return {0};
        case NodeKind::ExprYield:
        case NodeKind::ExprYieldFrom: return {1};
        case NodeKind::ExprNamed: return {2};
        case NodeKind::ExprStarred: return {3};
        case NodeKind::ExprLambda: return {4};
        case NodeKind::ExprIf: return {5};
        case NodeKind::ExprBoolOp:
            return {uint8_t(expr.as<ExprBoolOp>()->op == BooleanOperator::Or ? 6 : 7)};
        case NodeKind::ExprUnaryOp:
            return {uint8_t(expr.as<ExprUnaryOp>()->op == UnaryOperator::Not ? 8 : 16)};
        case NodeKind::ExprCompare: return {9};
        case NodeKind::ExprBinOp:
            switch (expr.as<ExprBinOp>()->op) {
                case BinaryOperator::BitOr: return {10};
                case BinaryOperator::BitXor: return {11};
                case BinaryOperator::BitAnd: return {12};
                case BinaryOperator::LShift:
                case BinaryOperator::RShift: return {13};
                case BinaryOperator::Add:
                case BinaryOperator::Sub: return {14};
                case BinaryOperator::Mult:
                case BinaryOperator::MatMult:
                case BinaryOperator::Div:
                case BinaryOperator::FloorDiv:
                case BinaryOperator::Mod: return {15};
                case BinaryOperator::Pow: return {17};
            }
            break;
        case NodeKind::ExprAwait: return {18};
        case NodeKind::ExprCall:
        case NodeKind::ExprAttribute:
        case NodeKind::ExprSubscript:
        case NodeKind::ExprSlice: return {19};
        default: break;
    }
    return {20};
}

// Dotted names.

std::optional<DottedName> DottedName::from_expr(Expr expr) {
    uint32_t count = 1;
    Expr root = expr;
    while (const auto* attribute = root.dyn<ExprAttribute>()) {
        ++count;
        root = attribute->value;
    }
    const auto* name = root.dyn<ExprName>();
    if (name == nullptr) return std::nullopt;
    DottedName dotted;
    dotted.size_ = count;
    std::string_view* out = dotted.inline_.data();
    if (count > kInline) {
        dotted.heap_.reserve(std::max<uint32_t>(16, count));
        dotted.heap_.resize(count);
        out = dotted.heap_.data();
    }
    // Innermost first is source order: fill from the end.
    uint32_t at = count;
    for (Expr e = expr; const auto* attribute = e.dyn<ExprAttribute>(); e = attribute->value)
        out[--at] = attribute->attr.id.as_str();
    out[0] = name->id.as_str();
    return dotted;
}

std::string DottedName::to_string() const {
    std::string text;
    for (uint32_t i = 0; i < size_; ++i) {
        if (i > 0) text.push_back('.');
        text.append((*this)[i]);
    }
    return text;
}

// Stored names.

namespace {

void stored_in(Expr expr, FunctionRef<void(Name)> stored);

void stored_in_elements(Span<InterpolatedSegment> elements, FunctionRef<void(Name)> stored) {
    for (InterpolatedSegment segment : elements) {
        const auto* field = segment.dyn<InterpolatedElement>();
        if (field == nullptr) continue;
        stored_in(field->expression, stored);
        if (field->format_spec) stored_in_elements(field->format_spec->elements, stored);
    }
}

void stored_in_comprehension(Span<Comprehension> generators, FunctionRef<void(Name)> stored) {
    for (const Comprehension& c : generators) {
        stored_in(c.target, stored);
        stored_in(c.iter, stored);
        for (Expr cond : c.ifs) stored_in(cond, stored);
    }
}

// A list or set comprehension or a generator expression: its clauses and its element.
template <class Comp>
void stored_in_element_comprehension(const Comp* n, FunctionRef<void(Name)> stored) {
    stored_in_comprehension(n->generators, stored);
    stored_in(n->elt, stored);
}

void stored_in_below(Expr expr, FunctionRef<void(Name)> stored);

// Guarded: expressions nest as deep as the parser allows.
void stored_in(Expr expr, FunctionRef<void(Name)> stored) {
    orvik::platform::grow_stack_if_needed([&] { stored_in_below(expr, stored); });
}

void stored_in_below(Expr expr, FunctionRef<void(Name)> stored) {
    if (const auto* name = expr.dyn<ExprName>()) {
        if (name->ctx == ExpressionContext::Store) stored(name->id);
        return;
    }
    // Literals, names and escape commands hold no expression; every other kind's children
    // are exactly its nested expressions, plus clause nodes that hold expressions.
    auto visit = [&](AnyNodeRef child) {
        auto kind = child.kind();
        if (is_expr_kind(kind)) {
            stored_in(Expr::from_node(const_cast<Node*>(child.node())), stored);
        }
    };
    switch (expr.kind()) {
        case NodeKind::ExprLambda: {
            auto* n = expr.as<ExprLambda>();
            if (n->parameters)
                for (AnyParameterRef p : n->parameters->iter_source_order())
                    if (p.with_default() && p.with_default()->default_)
                        stored_in(*p.with_default()->default_, stored);
            stored_in(n->body, stored);
            return;
        }
        case NodeKind::ExprListComp: return stored_in_element_comprehension(expr.as<ExprListComp>(), stored);
        case NodeKind::ExprSetComp: return stored_in_element_comprehension(expr.as<ExprSetComp>(), stored);
        case NodeKind::ExprGenerator: return stored_in_element_comprehension(expr.as<ExprGenerator>(), stored);
        case NodeKind::ExprDictComp: {
            auto* n = expr.as<ExprDictComp>();
            stored_in_comprehension(n->generators, stored);
            if (n->key) stored_in(*n->key, stored);
            stored_in(n->value, stored);
            return;
        }
        case NodeKind::ExprCall: {
            auto* n = expr.as<ExprCall>();
            stored_in(n->func, stored);
            for (Expr a : n->arguments.args) stored_in(a, stored);
            for (const Keyword& k : n->arguments.keywords) stored_in(k.value, stored);
            return;
        }
        case NodeKind::ExprFString:
            for (FStringValuePart part : expr.as<ExprFString>()->value.parts())
                if (const auto* f = part.dyn<FString>()) stored_in_elements(f->elements, stored);
            return;
        case NodeKind::ExprTString:
            for (const TString& t : expr.as<ExprTString>()->value.parts())
                stored_in_elements(t.elements, stored);
            return;
        default:
            // Operations, displays, subscripts, attributes (the value only; the attribute name
            // is an identifier), slices, await and yield: their direct children are their
            // nested expressions, a dict's items included.
            for_each_child(AnyNodeRef(expr), visit);
            return;
    }
}

}  // namespace

void collect_stored_names(Expr expr, FunctionRef<void(Name)> stored) { stored_in(expr, stored); }

}  // namespace yarl::ast

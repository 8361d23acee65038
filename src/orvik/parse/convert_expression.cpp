// Expression conversion: the one place that decides which expression forms the interpreter
// runs. Unsupported forms are refused here, so preparation and the compiler never see them.
#include <span>

#include "orvik/parse/convert.h"
#include "orvik_platform/panic.h"
#include "yarl_python_ast/queries.h"

namespace orvik {

namespace {

using AstKind = ast::NodeKind;

ParseError refused(ConvertContext& cx, ast::Expr expr, std::string_view feature) {
    return ParseError::not_implemented(cx.range(expr.range()), feature);
}

ExprLoc make(ConvertContext& cx, yarl::TextRange range, auto value) {
    return ExprLoc::make(cx.arena, cx.range(range), value);
}

Converted<Box<ExprLoc>> convert_boxed(ConvertContext& cx, ast::Expr expr) {
    CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, expr));
    return boxed(cx, e);
}

// Slice bounds: an absent bound stays absent.
Converted<Option<Box<ExprLoc>>> convert_boxed_expression(ConvertContext& cx, ast::Option<ast::Expr> expr) {
    if (!expr.has_value()) return Option<Box<ExprLoc>>();
    CONVERT_TRY(Box<ExprLoc> e, convert_boxed(cx, *expr));
    return Option<Box<ExprLoc>>(e);
}

Converted<Span<SequenceItem>> convert_items(ConvertContext& cx, ast::Span<ast::Expr> elts) {
    ListBuilder<SequenceItem> items(cx.arena, elts.size());
    for (ast::Expr e : elts) {
        CONVERT_TRY(SequenceItem item, convert_positional_item(cx, e));
        items.push(item);
    }
    return items.finish();
}

Converted<ExprLoc> convert_bool_op(ConvertContext& cx, const ast::ExprBoolOp& node) {
    if (node.values.empty()) platform::panic("Expected at least one value in boolean op");
    const Operator op = node.op == ast::BooleanOperator::And ? Operator::And : Operator::Or;
    CONVERT_TRY(ExprLoc result, convert_sub_expression(cx, node.values.back()));
    // Each level holds one unit until the chain is complete.
    uint16_t held = 0;
    auto give_back = [&] { cx.depth_budget = static_cast<uint16_t>(cx.depth_budget + held); };
    for (uint32_t i = node.values.size() - 1; i-- > 0;) {
        const ast::Expr value = node.values[i];
        if (cx.depth_budget == 0) {
            give_back();
            return std::unexpected(cx.too_deep(value.range()));
        }
        --cx.depth_budget;
        ++held;
        auto left = convert_sub_expression(cx, value);
        if (!left) {
            give_back();
            return std::unexpected(std::move(left.error()));
        }
        result = make(cx, node.range(), expr::Op{boxed(cx, *left), boxed(cx, result), op});
    }
    give_back();
    return result;
}

Converted<ExprLoc> convert_compare(ConvertContext& cx, const ast::ExprCompare& node) {
    if (node.operands.empty()) platform::panic("a comparison has a left operand");
    ORVIK_ASSERT(!node.ops.empty() && node.operands.size() == node.ops.size() + 1);
    CONVERT_TRY(ExprLoc left, convert_sub_expression(cx, node.operands[0]));
    if (node.ops.size() == 1) {
        CONVERT_TRY(ExprLoc right, convert_sub_expression(cx, node.operands[1]));
        return make(cx, node.range(),
                    expr::CmpOp{boxed(cx, left), boxed(cx, right), static_cast<CmpOperator>(node.ops[0])});
    }
    ListBuilder<Comparison> comparisons(cx.arena, node.ops.size());
    for (uint32_t i = 0; i < node.ops.size(); ++i) {
        CONVERT_TRY(ExprLoc operand, convert_sub_expression(cx, node.operands[i + 1]));
        comparisons.push(Comparison{static_cast<CmpOperator>(node.ops[i]), operand});
    }
    return make(cx, node.range(), expr::ChainCmp{comparisons.finish(), boxed(cx, left)});
}

Converted<Span<CompGenerator>> convert_generators(ConvertContext& cx,
                                                  ast::Span<ast::Comprehension> generators) {
    ListBuilder<CompGenerator> out(cx.arena, generators.size());
    for (const ast::Comprehension& clause : generators) {
        if (clause.is_async)
            return std::unexpected(
                ParseError::not_implemented(cx.range(clause.range()), "async comprehensions"));
        CONVERT_TRY(UnpackTarget target, convert_single_target(cx, clause.target));
        CONVERT_TRY(ExprLoc iter, convert_sub_expression(cx, clause.iter));
        ListBuilder<ExprLoc> ifs(cx.arena, clause.ifs.size());
        for (ast::Expr test : clause.ifs) {
            CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, test));
            ifs.push(e);
        }
        out.push(CompGenerator{ifs.finish(), target, iter});
    }
    return out.finish();
}

template <class Comp, class Node>
Converted<ExprLoc> convert_element_comprehension(ConvertContext& cx, const Node& node) {
    CONVERT_TRY(ExprLoc elt, convert_sub_expression(cx, node.elt));
    CONVERT_TRY(Span<CompGenerator> generators, convert_generators(cx, node.generators));
    return make(cx, node.range(), Comp{generators, {}, boxed(cx, elt)});
}

Converted<ExprLoc> convert_dict_comprehension(ConvertContext& cx, const ast::ExprDictComp& node) {
    if (!node.key.has_value())
        return std::unexpected(dict_unpacking_in_comprehension_error(
            cx.filename, node.range().start().raw, node.range().end().raw));
    CONVERT_TRY(ExprLoc key, convert_sub_expression(cx, *node.key));
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, node.value));
    CONVERT_TRY(Span<CompGenerator> generators, convert_generators(cx, node.generators));
    return make(cx, node.range(), expr::DictComp{generators, {}, boxed(cx, key), boxed(cx, value)});
}

Converted<ExprLoc> convert_lambda(ConvertContext& cx, const ast::ExprLambda& node) {
    const StringId name = cx.intern("<lambda>");
    Span<RawParam> positional_only, params, keyword_only;
    std::optional<StringId> var_args, var_kwargs;
    if (const ast::Parameters* p = node.parameters.get()) {
        CONVERT_TRY(positional_only, convert_parameters(cx, p->posonlyargs));
        CONVERT_TRY(params, convert_parameters(cx, p->args));
        if (const ast::Parameter* v = p->vararg.get()) var_args = cx.intern(v->name.id.as_str());
        CONVERT_TRY(keyword_only, convert_parameters(cx, p->kwonlyargs));
        if (const ast::Parameter* k = p->kwarg.get()) var_kwargs = cx.intern(k->name.id.as_str());
    }
    CONVERT_TRY(ExprLoc body, convert_sub_expression(cx, node.body));
    return make(cx, node.range(),
                expr::LambdaRaw{positional_only, params, keyword_only, var_args, var_kwargs,
                                boxed(cx, body), name});
}

Converted<ExprLoc> convert_dict(ConvertContext& cx, const ast::ExprDict& node) {
    ListBuilder<DictDisplayEntry> entries(cx.arena, node.items.size());
    for (const ast::DictItem& item : node.items) {
        if (!item.key.has_value()) {
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, item.value));
            entries.push(DictDisplayEntry{DictDisplayEntry::Kind::Unpack, std::nullopt, value});
            continue;
        }
        CONVERT_TRY(ExprLoc key, convert_sub_expression(cx, *item.key));
        CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, item.value));
        entries.push(DictDisplayEntry{DictDisplayEntry::Kind::Pair, key, value});
    }
    return make(cx, node.range(), expr::Dict{entries.finish()});
}

Converted<ExprLoc> convert_number(ConvertContext& cx, const ast::ExprNumberLiteral& node) {
    const ast::NumberValue& number = node.value;
    switch (number.kind()) {
        case ast::NumberValue::Kind::Int: {
            const ast::IntValue& value = number.as_int();
            if (value.is_small() && value.as_u64() <= uint64_t{INT64_MAX})
                return make(cx, node.range(),
                            expr::Literal{Literal(literal::Int{static_cast<int64_t>(value.as_u64())})});
            const std::string text = value.is_small() ? value.to_string() : std::string(value.big_text().as_str());
            CONVERT_TRY(types::BigInt big, parse_big_int_literal(text, cx.range(node.range())));
            const LongIntId id = cx.interner.add_long_int(std::move(big));
            return make(cx, node.range(), expr::Literal{Literal(literal::LongInt{id})});
        }
        case ast::NumberValue::Kind::Float:
            return make(cx, node.range(), expr::Literal{Literal(literal::Float{number.as_float()})});
        case ast::NumberValue::Kind::Complex:
            return make(cx, node.range(), expr::Literal{Literal(literal::Imaginary{number.imag()})});
    }
    ORVIK_UNREACHABLE("number kind");
}

ExprLoc convert_bytes(ConvertContext& cx, const ast::ExprBytesLiteral& node) {
    const ast::BytesContent content = node.value.bytes();
    const std::span<const uint8_t> bytes = content.bytes();
    const BytesId id = cx.interner.add_bytes(
        std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return make(cx, node.range(), expr::Literal{Literal(literal::Bytes{id})});
}

template <class Unary>
Converted<ExprLoc> convert_unary(ConvertContext& cx, yarl::TextRange range, ast::Expr operand) {
    CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, operand));
    return make(cx, range, Unary{boxed(cx, e)});
}

}  // namespace

std::string_view expr_kind_description(ast::NodeKind kind) {
    switch (kind) {
        case AstKind::ExprBoolOp: return "boolean expression";
        case AstKind::ExprNamed: return "named expression";
        case AstKind::ExprBinOp: return "binary expression";
        case AstKind::ExprUnaryOp: return "unary expression";
        case AstKind::ExprLambda: return "lambda";
        case AstKind::ExprIf: return "conditional expression";
        case AstKind::ExprDict: return "dict";
        case AstKind::ExprSet: return "set";
        case AstKind::ExprListComp: return "list comprehension";
        case AstKind::ExprSetComp: return "set comprehension";
        case AstKind::ExprDictComp: return "dict comprehension";
        case AstKind::ExprGenerator: return "generator expression";
        case AstKind::ExprAwait: return "await expression";
        case AstKind::ExprYield: return "yield expression";
        case AstKind::ExprYieldFrom: return "yield from expression";
        case AstKind::ExprCompare: return "comparison";
        case AstKind::ExprCall: return "function call";
        case AstKind::ExprFString: return "f-string";
        case AstKind::ExprTString: return "t-string";
        case AstKind::ExprStringLiteral: return "string literal";
        case AstKind::ExprBytesLiteral: return "bytes literal";
        case AstKind::ExprNumberLiteral: return "number literal";
        case AstKind::ExprBooleanLiteral: return "boolean literal";
        case AstKind::ExprNoneLiteral: return "None";
        case AstKind::ExprEllipsisLiteral: return "...";
        case AstKind::ExprAttribute: return "attribute";
        case AstKind::ExprSubscript: return "subscript";
        case AstKind::ExprStarred: return "starred expression";
        case AstKind::ExprName: return "name";
        case AstKind::ExprList: return "list";
        case AstKind::ExprTuple: return "tuple";
        case AstKind::ExprSlice: return "slice";
        case AstKind::ExprIpyEscapeCommand: return "IPython escape command";
        default: ORVIK_UNREACHABLE("not an expression kind");
    }
}

Converted<SequenceItem> convert_positional_item(ConvertContext& cx, ast::Expr expr) {
    if (const auto* starred = expr.dyn<ast::ExprStarred>()) {
        CONVERT_TRY(ExprLoc inner, convert_sub_expression(cx, starred->value));
        return SequenceItem{SequenceItem::Kind::Unpack, inner};
    }
    CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, expr));
    return SequenceItem{SequenceItem::Kind::Plain, e};
}

ParseError dict_unpacking_in_comprehension_error(uint32_t filename, uint32_t start, uint32_t end) {
    return ParseError::syntax(CodeRange{filename, start, end},
                              std::string("dict unpacking is not allowed in dict comprehension"));
}

bool is_future_module(std::string_view name) { return name.size() == 10 && name == "__future__"; }

Converted<ExprLoc> convert_expression(ConvertContext& cx, ast::Expr e) {
    const yarl::TextRange range = e.range();
    switch (e.kind()) {
        case AstKind::ExprBoolOp:
            return convert_bool_op(cx, *e.as<ast::ExprBoolOp>());
        case AstKind::ExprNamed: {
            const auto& n = *e.as<ast::ExprNamed>();
            CONVERT_TRY(Identifier target, convert_name_target(cx, n.target));
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, n.value));
            return make(cx, range, expr::Named{target, boxed(cx, value)});
        }
        case AstKind::ExprBinOp: {
            const auto& n = *e.as<ast::ExprBinOp>();
            CONVERT_TRY(ExprLoc left, convert_sub_expression(cx, n.left));
            CONVERT_TRY(ExprLoc right, convert_sub_expression(cx, n.right));
            return make(cx, range, expr::Op{boxed(cx, left), boxed(cx, right), static_cast<Operator>(n.op)});
        }
        case AstKind::ExprUnaryOp: {
            const auto& n = *e.as<ast::ExprUnaryOp>();
            switch (n.op) {
                case ast::UnaryOperator::Not: return convert_unary<expr::Not>(cx, range, n.operand);
                case ast::UnaryOperator::USub: return convert_unary<expr::UnaryNeg>(cx, range, n.operand);
                case ast::UnaryOperator::UAdd: return convert_unary<expr::UnaryPos>(cx, range, n.operand);
                case ast::UnaryOperator::Invert: return convert_unary<expr::UnaryInvert>(cx, range, n.operand);
            }
            ORVIK_UNREACHABLE("unary operator");
        }
        case AstKind::ExprLambda:
            return convert_lambda(cx, *e.as<ast::ExprLambda>());
        case AstKind::ExprIf: {
            const auto& n = *e.as<ast::ExprIf>();
            CONVERT_TRY(ExprLoc test, convert_sub_expression(cx, n.test));
            CONVERT_TRY(ExprLoc body, convert_sub_expression(cx, n.body));
            CONVERT_TRY(ExprLoc orelse, convert_sub_expression(cx, n.orelse));
            return make(cx, range, expr::IfElse{boxed(cx, test), boxed(cx, body), boxed(cx, orelse)});
        }
        case AstKind::ExprDict:
            return convert_dict(cx, *e.as<ast::ExprDict>());
        case AstKind::ExprSet: {
            CONVERT_TRY(Span<SequenceItem> items, convert_items(cx, e.as<ast::ExprSet>()->elts));
            return make(cx, range, expr::Set{items});
        }
        case AstKind::ExprListComp:
            return convert_element_comprehension<expr::ListComp>(cx, *e.as<ast::ExprListComp>());
        case AstKind::ExprGenerator:
            return convert_element_comprehension<expr::ListComp>(cx, *e.as<ast::ExprGenerator>());
        case AstKind::ExprSetComp:
            return convert_element_comprehension<expr::SetComp>(cx, *e.as<ast::ExprSetComp>());
        case AstKind::ExprDictComp:
            return convert_dict_comprehension(cx, *e.as<ast::ExprDictComp>());
        case AstKind::ExprAwait:
            return convert_unary<expr::Await>(cx, range, e.as<ast::ExprAwait>()->value);
        case AstKind::ExprYield:
            return std::unexpected(refused(cx, e, "yield expressions"));
        case AstKind::ExprYieldFrom:
            return std::unexpected(refused(cx, e, "yield from expressions"));
        case AstKind::ExprCompare:
            return convert_compare(cx, *e.as<ast::ExprCompare>());
        case AstKind::ExprCall:
            return convert_call(cx, *e.as<ast::ExprCall>());
        case AstKind::ExprFString:
            return convert_fstring(cx, *e.as<ast::ExprFString>());
        case AstKind::ExprTString:
            return std::unexpected(refused(cx, e, "template strings (t-strings)"));
        case AstKind::ExprStringLiteral: {
            const StringId id = cx.intern(e.as<ast::ExprStringLiteral>()->value.to_str());
            return make(cx, range, expr::Literal{Literal(literal::Str{id})});
        }
        case AstKind::ExprBytesLiteral:
            return convert_bytes(cx, *e.as<ast::ExprBytesLiteral>());
        case AstKind::ExprNumberLiteral:
            return convert_number(cx, *e.as<ast::ExprNumberLiteral>());
        case AstKind::ExprBooleanLiteral:
            return make(cx, range, expr::Literal{Literal(literal::Bool{e.as<ast::ExprBooleanLiteral>()->value})});
        case AstKind::ExprNoneLiteral:
            return make(cx, range, expr::Literal{Literal(literal::None{})});
        case AstKind::ExprEllipsisLiteral:
            return make(cx, range, expr::Literal{Literal(literal::Ellipsis{})});
        case AstKind::ExprAttribute: {
            const auto& n = *e.as<ast::ExprAttribute>();
            CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, n.value));
            return make(cx, range, expr::AttrGet{cx.intern(n.attr.id.as_str()), boxed(cx, object)});
        }
        case AstKind::ExprSubscript: {
            const auto& n = *e.as<ast::ExprSubscript>();
            CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, n.value));
            CONVERT_TRY(ExprLoc index, convert_sub_expression(cx, n.slice));
            return make(cx, range, expr::Subscript{boxed(cx, object), boxed(cx, index)});
        }
        case AstKind::ExprStarred:
            return std::unexpected(refused(cx, e, "starred expressions (*expr)"));
        case AstKind::ExprName: {
            const Identifier id{std::nullopt, cx.range(range), cx.intern(e.as<ast::ExprName>()->id.as_str()),
                                NameScope::Local};
            return make(cx, range, expr::Name{id});
        }
        case AstKind::ExprList: {
            CONVERT_TRY(Span<SequenceItem> items, convert_items(cx, e.as<ast::ExprList>()->elts));
            return make(cx, range, expr::List{items});
        }
        case AstKind::ExprTuple: {
            CONVERT_TRY(Span<SequenceItem> items, convert_items(cx, e.as<ast::ExprTuple>()->elts));
            return make(cx, range, expr::Tuple{items});
        }
        case AstKind::ExprSlice: {
            const auto& n = *e.as<ast::ExprSlice>();
            CONVERT_TRY(Option<Box<ExprLoc>> lower, convert_boxed_expression(cx, n.lower));
            CONVERT_TRY(Option<Box<ExprLoc>> upper, convert_boxed_expression(cx, n.upper));
            CONVERT_TRY(Option<Box<ExprLoc>> step, convert_boxed_expression(cx, n.step));
            return make(cx, range, expr::Slice{lower, upper, step});
        }
        case AstKind::ExprIpyEscapeCommand:
            return std::unexpected(refused(cx, e, "IPython escape commands"));
        default:
            ORVIK_UNREACHABLE("not an expression kind");
    }
}

// ---- depth and searches over parsed expressions ----------------------------------------------

namespace {

template <class F>
void for_each_sub_expression(ast::AnyNodeRef node, F& f) {
    ast::for_each_child(node, [&](ast::AnyNodeRef child) {
        if (ast::is_expr_kind(child.kind())) {
            f(ast::Expr::from_node(const_cast<ast::Node*>(child.node())));
        } else {
            for_each_sub_expression(child, f);
        }
    });
}

bool deeper_than(uint16_t budget, ast::Expr expr) {
    if (budget == 0) return true;
    bool deeper = false;
    auto each = [&](ast::Expr child) {
        if (!deeper) deeper = deeper_than(static_cast<uint16_t>(budget - 1), child);
    };
    for_each_sub_expression(ast::AnyNodeRef(expr), each);
    return deeper;
}

}  // namespace

bool measure_expression_depth(uint16_t budget, ast::Expr expr) { return deeper_than(budget, expr); }

bool contains_named_expression(ast::Expr expr) {
    return ast::any_subexpression(expr, [](ast::Expr e) { return e.is<ast::ExprNamed>(); });
}

}  // namespace orvik

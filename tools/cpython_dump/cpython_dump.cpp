#include "cpython_dump/cpython_dump.h"

#include <vector>

#include <fmt/format.h>

#include "orvik_platform/stack_guard.h"
#include "orvik_types/format.h"

namespace yarl::cpython_dump {

namespace {

using ast::Expr;
using ast::NodeKind;

std::string_view binary_name(ast::BinaryOperator op) {
    switch (op) {
        case ast::BinaryOperator::Add: return "Add()";
        case ast::BinaryOperator::Sub: return "Sub()";
        case ast::BinaryOperator::Mult: return "Mult()";
        case ast::BinaryOperator::MatMult: return "MatMult()";
        case ast::BinaryOperator::Div: return "Div()";
        case ast::BinaryOperator::Mod: return "Mod()";
        case ast::BinaryOperator::Pow: return "Pow()";
        case ast::BinaryOperator::LShift: return "LShift()";
        case ast::BinaryOperator::RShift: return "RShift()";
        case ast::BinaryOperator::BitOr: return "BitOr()";
        case ast::BinaryOperator::BitXor: return "BitXor()";
        case ast::BinaryOperator::BitAnd: return "BitAnd()";
        case ast::BinaryOperator::FloorDiv: return "FloorDiv()";
    }
    return "?";
}

std::string_view unary_name(ast::UnaryOperator op) {
    switch (op) {
        case ast::UnaryOperator::Invert: return "Invert()";
        case ast::UnaryOperator::Not: return "Not()";
        case ast::UnaryOperator::UAdd: return "UAdd()";
        case ast::UnaryOperator::USub: return "USub()";
    }
    return "?";
}

std::string_view compare_name(ast::ComparisonOperator op) {
    switch (op) {
        case ast::ComparisonOperator::Eq: return "Eq()";
        case ast::ComparisonOperator::NotEq: return "NotEq()";
        case ast::ComparisonOperator::Lt: return "Lt()";
        case ast::ComparisonOperator::LtE: return "LtE()";
        case ast::ComparisonOperator::Gt: return "Gt()";
        case ast::ComparisonOperator::GtE: return "GtE()";
        case ast::ComparisonOperator::Is: return "Is()";
        case ast::ComparisonOperator::IsNot: return "IsNot()";
        case ast::ComparisonOperator::In: return "In()";
        case ast::ComparisonOperator::NotIn: return "NotIn()";
    }
    return "?";
}

// The decimal digits of an integer literal's kept text (prefix and underscores allowed).
std::string big_decimal(std::string_view text) {
    uint32_t radix = 10;
    if (text.size() >= 2 && text[0] == '0') {
        char p = text[1];
        if (p == 'x' || p == 'X') radix = 16;
        if (p == 'o' || p == 'O') radix = 8;
        if (p == 'b' || p == 'B') radix = 2;
        if (radix != 10) text.remove_prefix(2);
    }
    std::vector<uint32_t> limbs;  // base 10^9, least significant first
    for (char c : text) {
        if (c == '_') continue;
        uint32_t digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        uint64_t carry = digit;
        for (uint32_t& limb : limbs) {
            uint64_t v = uint64_t{limb} * radix + carry;
            limb = static_cast<uint32_t>(v % 1000000000);
            carry = v / 1000000000;
        }
        while (carry != 0) {
            limbs.push_back(static_cast<uint32_t>(carry % 1000000000));
            carry /= 1000000000;
        }
    }
    if (limbs.empty()) return "0";
    std::string out = fmt::format("{}", limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) out += fmt::format("{:09}", limbs[i]);
    return out;
}

class Writer {
public:
    Writer(std::string& out, DumpOptions options) : out_(out), options_(options) {}

    void expr(Expr e) {
        orvik::platform::grow_stack_if_needed([&] { expr_here(e); });
    }

private:
    void raw(std::string_view text) { out_.append(text); }
    void str(std::string_view text) {
        orvik::types::StringSink sink(out_);
        (void)orvik::types::repr_str(text, sink);
    }
    void ctx(ast::ExpressionContext c) {
        if (options_.contexts_as_load) {
            raw("Load()");
            return;
        }
        switch (c) {
            case ast::ExpressionContext::Load: raw("Load()"); break;
            case ast::ExpressionContext::Store: raw("Store()"); break;
            case ast::ExpressionContext::Del: raw("Del()"); break;
            case ast::ExpressionContext::Invalid: raw("Invalid()"); break;
        }
    }
    template <class T, class F>
    void list(const T& items, F&& each) {
        raw("[");
        bool first = true;
        for (const auto& item : items) {
            if (!first) raw(", ");
            first = false;
            each(item);
        }
        raw("]");
    }
    void exprs(ast::Span<Expr> items) {
        list(items, [&](Expr e) { expr(e); });
    }
    void optional_field(std::string_view name, ast::Option<Expr> value) {
        if (!value) return;
        raw(", ");
        raw(name);
        raw("=");
        expr(*value);
    }

    void comprehensions(ast::Span<ast::Comprehension> generators) {
        list(generators, [&](const ast::Comprehension& c) {
            raw("comprehension(target=");
            expr(c.target);
            raw(", iter=");
            expr(c.iter);
            raw(", ifs=");
            exprs(c.ifs);
            raw(c.is_async ? ", is_async=1)" : ", is_async=0)");
        });
    }

    void arg(const ast::Parameter& p) {
        raw("arg(arg=");
        str(p.name.id.as_str());
        if (p.annotation) {
            raw(", annotation=");
            expr(*p.annotation);
        }
        raw(")");
    }

    void arguments(const ast::Parameters* p) {
        raw("arguments(posonlyargs=");
        if (p == nullptr) {
            raw("[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[])");
            return;
        }
        list(p->posonlyargs, [&](const ast::ParameterWithDefault& d) { arg(d.parameter); });
        raw(", args=");
        list(p->args, [&](const ast::ParameterWithDefault& d) { arg(d.parameter); });
        if (p->vararg) {
            raw(", vararg=");
            arg(*p->vararg.get());
        }
        raw(", kwonlyargs=");
        list(p->kwonlyargs, [&](const ast::ParameterWithDefault& d) { arg(d.parameter); });
        raw(", kw_defaults=");
        list(p->kwonlyargs, [&](const ast::ParameterWithDefault& d) {
            if (d.default_) {
                expr(*d.default_);
            } else {
                raw("None");
            }
        });
        if (p->kwarg) {
            raw(", kwarg=");
            arg(*p->kwarg.get());
        }
        raw(", defaults=");
        std::vector<Expr> defaults;
        for (const auto* group : {&p->posonlyargs, &p->args}) {
            for (const ast::ParameterWithDefault& d : *group)
                if (d.default_) defaults.push_back(*d.default_);
        }
        list(defaults, [&](Expr e) { expr(e); });
        raw(")");
    }

    void number(const ast::NumberValue& n) {
        orvik::types::StringSink sink(out_);
        switch (n.kind()) {
            case ast::NumberValue::Kind::Int: {
                const ast::IntValue& v = n.as_int();
                raw(v.is_small() ? fmt::format("{}", v.as_u64()) : big_decimal(v.big_text().as_str()));
                break;
            }
            case ast::NumberValue::Kind::Float: (void)orvik::types::float_repr(n.as_float(), sink); break;
            case ast::NumberValue::Kind::Complex:
                (void)orvik::types::complex_repr(n.real(), n.imag(), sink);
                break;
        }
    }

    // The pieces of a JoinedStr: literal text merged until a field needs writing.
    struct Joined {
        Writer& w;
        std::string pending;
        bool first = true;

        void text(std::string_view t) { pending.append(t); }
        void flush() {
            if (pending.empty()) return;
            separator();
            w.raw("Constant(value=");
            w.str(pending);
            w.raw(")");
            pending.clear();
        }
        void separator() {
            if (!first) w.raw(", ");
            first = false;
        }
    };

    void segments(Joined& joined, ast::Span<ast::InterpolatedSegment> elements) {
        for (ast::InterpolatedSegment segment : elements) {
            if (const auto* literal = segment.dyn<ast::InterpolatedStringLiteralElement>()) {
                joined.text(literal->value.as_str());
                continue;
            }
            const auto* field = segment.as<ast::InterpolatedElement>();
            if (field->debug_text) joined.text(field->debug_text->text());
            joined.flush();
            joined.separator();
            raw("FormattedValue(value=");
            expr(field->expression);
            int conversion = static_cast<int>(field->conversion);
            if (field->debug_text && field->conversion == ast::Conversion::None && !field->format_spec) {
                conversion = 'r';
            }
            raw(fmt::format(", conversion={}", conversion));
            if (field->format_spec) {
                raw(", format_spec=");
                joined_str(field->format_spec->elements);
            }
            raw(")");
        }
    }

    void joined_str(ast::Span<ast::InterpolatedSegment> elements) {
        raw("JoinedStr(values=[");
        Joined joined{*this, {}, true};
        segments(joined, elements);
        joined.flush();
        raw("])");
    }

    void f_string(const ast::FStringValue& value) {
        raw("JoinedStr(values=[");
        Joined joined{*this, {}, true};
        for (ast::FStringValuePart part : value.parts()) {
            if (const auto* literal = part.dyn<ast::StringLiteral>()) {
                joined.text(literal->value.as_str());
            } else {
                segments(joined, part.as<ast::FString>()->elements);
            }
        }
        joined.flush();
        raw("])");
    }

    void t_string(const ast::TStringValue& value) {
        raw("TemplateStr(values=[");
        bool first = true;
        for (const ast::TString& part : value.parts()) {
            for (ast::InterpolatedSegment segment : part.elements) {
                if (!first) raw(", ");
                first = false;
                if (const auto* literal = segment.dyn<ast::InterpolatedStringLiteralElement>()) {
                    raw("Constant(value=");
                    str(literal->value.as_str());
                    raw(")");
                    continue;
                }
                const auto* field = segment.as<ast::InterpolatedElement>();
                raw("Interpolation(value=");
                expr(field->expression);
                raw(fmt::format(", conversion={}", static_cast<int>(field->conversion)));
                if (field->format_spec) {
                    raw(", format_spec=");
                    joined_str(field->format_spec->elements);
                }
                raw(")");
            }
        }
        raw("])");
    }

    void expr_here(Expr e) {
        switch (e.kind()) {
            case NodeKind::ExprBoolOp: {
                const auto* n = e.as<ast::ExprBoolOp>();
                raw(n->op == ast::BooleanOperator::And ? "BoolOp(op=And(), values=" : "BoolOp(op=Or(), values=");
                exprs(n->values);
                raw(")");
                return;
            }
            case NodeKind::ExprNamed: {
                const auto* n = e.as<ast::ExprNamed>();
                raw("NamedExpr(target=");
                expr(n->target);
                raw(", value=");
                expr(n->value);
                raw(")");
                return;
            }
            case NodeKind::ExprBinOp: {
                const auto* n = e.as<ast::ExprBinOp>();
                raw("BinOp(left=");
                expr(n->left);
                raw(", op=");
                raw(binary_name(n->op));
                raw(", right=");
                expr(n->right);
                raw(")");
                return;
            }
            case NodeKind::ExprUnaryOp: {
                const auto* n = e.as<ast::ExprUnaryOp>();
                raw("UnaryOp(op=");
                raw(unary_name(n->op));
                raw(", operand=");
                expr(n->operand);
                raw(")");
                return;
            }
            case NodeKind::ExprLambda: {
                const auto* n = e.as<ast::ExprLambda>();
                raw("Lambda(args=");
                arguments(n->parameters.get());
                raw(", body=");
                expr(n->body);
                raw(")");
                return;
            }
            case NodeKind::ExprIf: {
                const auto* n = e.as<ast::ExprIf>();
                raw("IfExp(test=");
                expr(n->test);
                raw(", body=");
                expr(n->body);
                raw(", orelse=");
                expr(n->orelse);
                raw(")");
                return;
            }
            case NodeKind::ExprDict: {
                const auto* n = e.as<ast::ExprDict>();
                raw("Dict(keys=");
                list(n->items, [&](const ast::DictItem& item) {
                    if (item.key) {
                        expr(*item.key);
                    } else {
                        raw("None");
                    }
                });
                raw(", values=");
                list(n->items, [&](const ast::DictItem& item) { expr(item.value); });
                raw(")");
                return;
            }
            case NodeKind::ExprSet:
                raw("Set(elts=");
                exprs(e.as<ast::ExprSet>()->elts);
                raw(")");
                return;
            case NodeKind::ExprListComp: {
                const auto* n = e.as<ast::ExprListComp>();
                raw("ListComp(elt=");
                expr(n->elt);
                raw(", generators=");
                comprehensions(n->generators);
                raw(")");
                return;
            }
            case NodeKind::ExprSetComp: {
                const auto* n = e.as<ast::ExprSetComp>();
                raw("SetComp(elt=");
                expr(n->elt);
                raw(", generators=");
                comprehensions(n->generators);
                raw(")");
                return;
            }
            case NodeKind::ExprDictComp: {
                const auto* n = e.as<ast::ExprDictComp>();
                raw("DictComp(key=");
                if (n->key) {
                    expr(*n->key);
                } else {
                    raw("None");
                }
                raw(", value=");
                expr(n->value);
                raw(", generators=");
                comprehensions(n->generators);
                raw(")");
                return;
            }
            case NodeKind::ExprGenerator: {
                const auto* n = e.as<ast::ExprGenerator>();
                raw("GeneratorExp(elt=");
                expr(n->elt);
                raw(", generators=");
                comprehensions(n->generators);
                raw(")");
                return;
            }
            case NodeKind::ExprAwait:
                raw("Await(value=");
                expr(e.as<ast::ExprAwait>()->value);
                raw(")");
                return;
            case NodeKind::ExprYield: {
                const auto* n = e.as<ast::ExprYield>();
                raw("Yield(");
                if (n->value) {
                    raw("value=");
                    expr(*n->value);
                }
                raw(")");
                return;
            }
            case NodeKind::ExprYieldFrom:
                raw("YieldFrom(value=");
                expr(e.as<ast::ExprYieldFrom>()->value);
                raw(")");
                return;
            case NodeKind::ExprCompare: {
                const auto* n = e.as<ast::ExprCompare>();
                raw("Compare(left=");
                expr(n->operands[0]);
                raw(", ops=");
                list(n->ops, [&](ast::ComparisonOperator op) { raw(compare_name(op)); });
                raw(", comparators=");
                exprs(ast::Span<Expr>(n->operands.data() + 1, n->operands.size() - 1));
                raw(")");
                return;
            }
            case NodeKind::ExprCall: {
                const auto* n = e.as<ast::ExprCall>();
                raw("Call(func=");
                expr(n->func);
                raw(", args=");
                exprs(n->arguments.args);
                raw(", keywords=");
                list(n->arguments.keywords, [&](const ast::Keyword& k) {
                    raw("keyword(");
                    if (k.arg) {
                        raw("arg=");
                        str(k.arg->id.as_str());
                        raw(", ");
                    }
                    raw("value=");
                    expr(k.value);
                    raw(")");
                });
                raw(")");
                return;
            }
            case NodeKind::ExprFString: f_string(e.as<ast::ExprFString>()->value); return;
            case NodeKind::ExprTString: t_string(e.as<ast::ExprTString>()->value); return;
            case NodeKind::ExprStringLiteral: {
                const auto& value = e.as<ast::ExprStringLiteral>()->value;
                raw("Constant(value=");
                str(value.to_str());
                if (value.parts()[0].flags.prefix().kind == ast::PlainStringPrefix::Kind::Unicode) {
                    raw(", kind='u'");
                }
                raw(")");
                return;
            }
            case NodeKind::ExprBytesLiteral: {
                ast::BytesContent content = e.as<ast::ExprBytesLiteral>()->value.bytes();
                raw("Constant(value=");
                orvik::types::StringSink sink(out_);
                (void)orvik::types::repr_bytes(content.bytes(), sink);
                raw(")");
                return;
            }
            case NodeKind::ExprNumberLiteral:
                raw("Constant(value=");
                number(e.as<ast::ExprNumberLiteral>()->value);
                raw(")");
                return;
            case NodeKind::ExprBooleanLiteral:
                raw(e.as<ast::ExprBooleanLiteral>()->value ? "Constant(value=True)" : "Constant(value=False)");
                return;
            case NodeKind::ExprNoneLiteral: raw("Constant(value=None)"); return;
            case NodeKind::ExprEllipsisLiteral: raw("Constant(value=Ellipsis)"); return;
            case NodeKind::ExprAttribute: {
                const auto* n = e.as<ast::ExprAttribute>();
                raw("Attribute(value=");
                expr(n->value);
                raw(", attr=");
                str(n->attr.id.as_str());
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprSubscript: {
                const auto* n = e.as<ast::ExprSubscript>();
                raw("Subscript(value=");
                expr(n->value);
                raw(", slice=");
                expr(n->slice);
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprStarred: {
                const auto* n = e.as<ast::ExprStarred>();
                raw("Starred(value=");
                expr(n->value);
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprName: {
                const auto* n = e.as<ast::ExprName>();
                raw("Name(id=");
                str(n->id.as_str());
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprList: {
                const auto* n = e.as<ast::ExprList>();
                raw("List(elts=");
                exprs(n->elts);
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprTuple: {
                const auto* n = e.as<ast::ExprTuple>();
                raw("Tuple(elts=");
                exprs(n->elts);
                raw(", ctx=");
                ctx(n->ctx);
                raw(")");
                return;
            }
            case NodeKind::ExprSlice: {
                const auto* n = e.as<ast::ExprSlice>();
                raw("Slice(");
                size_t mark = out_.size();
                optional_field("lower", n->lower);
                optional_field("upper", n->upper);
                optional_field("step", n->step);
                if (out_.size() > mark) out_.erase(mark, 2);  // the first ", "
                raw(")");
                return;
            }
            case NodeKind::ExprIpyEscapeCommand: {
                const auto* n = e.as<ast::ExprIpyEscapeCommand>();
                raw(fmt::format("IpyEscapeCommand(kind={}, value=", ast::member_name(n->kind)));
                str(n->value.as_str());
                raw(")");
                return;
            }
            default: break;
        }
        raw("?");
    }

    std::string& out_;
    DumpOptions options_;
};

}  // namespace

void dump_expr(ast::Expr expr, std::string& out, DumpOptions options) {
    Writer(out, options).expr(expr);
}

std::string dump_expr(ast::Expr expr, DumpOptions options) {
    std::string out;
    dump_expr(expr, out, options);
    return out;
}

}  // namespace yarl::cpython_dump

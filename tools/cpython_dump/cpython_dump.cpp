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
    void stmt(ast::Stmt s) {
        orvik::platform::grow_stack_if_needed([&] { stmt_here(s); });
    }
    void pattern(ast::Pattern p) {
        orvik::platform::grow_stack_if_needed([&] { pattern_here(p); });
    }
    void root(ast::Root root) {
        if (const auto* module = root.dyn<ast::RootModule>()) {
            raw("Module(body=");
            stmts(module->body);
            raw(", type_ignores=[])");
        } else {
            raw("Expression(body=");
            expr(root.as<ast::RootExpression>()->body);
            raw(")");
        }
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

    // As CPython 3.14 dumps them: adjacent literal text joined, a self-documenting field's text
    // before its Interpolation, `str` the source text from after the opening brace to the end of
    // the expression (empty without the source).
    void t_string(const ast::TStringValue& value) {
        raw("TemplateStr(values=[");
        Joined joined{*this, {}, true};
        for (const ast::TString& part : value.parts()) {
            for (ast::InterpolatedSegment segment : part.elements) {
                if (const auto* literal = segment.dyn<ast::InterpolatedStringLiteralElement>()) {
                    joined.text(literal->value.as_str());
                    continue;
                }
                const auto* field = segment.as<ast::InterpolatedElement>();
                if (field->debug_text) joined.text(field->debug_text->text());
                joined.flush();
                joined.separator();
                raw("Interpolation(value=");
                expr(field->expression);
                raw(", str=");
                uint32_t from = field->range().start().raw + 1;
                uint32_t to = field->expression.range().end().raw;
                str(to <= options_.source.size() && from <= to ? options_.source.substr(from, to - from)
                                                               : std::string_view());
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
        joined.flush();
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
                // As the statement form is written: both fields quoted.
                raw("IpyEscapeCommand(kind=");
                str(ast::member_name(n->kind));
                raw(", value=");
                str(n->value.as_str());
                raw(")");
                return;
            }
            default: break;
        }
        raw("?");
    }

    // ---- Statements and patterns ----

    // Writes `Name(` and then fields separated by ", ", each `field=...`.
    struct Fields {
        Writer& w;
        bool first = true;
        Fields(Writer& writer, std::string_view name) : w(writer) {
            w.raw(name);
            w.raw("(");
        }
        Writer& operator()(std::string_view field) {
            if (!first) w.raw(", ");
            first = false;
            w.raw(field);
            w.raw("=");
            return w;
        }
        void expr(std::string_view field, Expr e) { (*this)(field).expr(e); }
        void optional(std::string_view field, const ast::Option<Expr>& e) {
            if (e) (*this)(field).expr(*e);
        }
        void identifier(std::string_view field, const ast::Identifier& id) { (*this)(field).str(id.id.as_str()); }
        void optional_identifier(std::string_view field, const ast::Option<ast::Identifier>& id) {
            if (id) identifier(field, *id);
        }
        void stmts(std::string_view field, ast::Span<ast::Stmt> body) { (*this)(field).stmts(body); }
        void exprs(std::string_view field, ast::Span<Expr> items) { (*this)(field).exprs(items); }
        void patterns(std::string_view field, ast::Span<ast::Pattern> items) {
            (*this)(field).list(items, [&](ast::Pattern p) { w.pattern(p); });
        }
        // Written only when not empty (CPython 3.11 has no such field).
        void type_params(const ast::Option<ast::Box<ast::TypeParams>>& params) {
            if (params && !params->type_params.empty()) {
                (*this)("type_params").list(params->type_params, [&](ast::TypeParam p) { w.type_param(p); });
            }
        }
        void close() { w.raw(")"); }
    };

    void stmts(ast::Span<ast::Stmt> body) {
        list(body, [&](ast::Stmt s) { stmt(s); });
    }

    void type_param(ast::TypeParam p) {
        if (const auto* var = p.dyn<ast::TypeParamTypeVar>()) {
            Fields f(*this, "TypeVar");
            f.identifier("name", var->name);
            f.optional("bound", var->bound);
            f.optional("default_value", var->default_);
            f.close();
        } else if (const auto* tuple = p.dyn<ast::TypeParamTypeVarTuple>()) {
            Fields f(*this, "TypeVarTuple");
            f.identifier("name", tuple->name);
            f.optional("default_value", tuple->default_);
            f.close();
        } else {
            const auto* spec = p.as<ast::TypeParamParamSpec>();
            Fields f(*this, "ParamSpec");
            f.identifier("name", spec->name);
            f.optional("default_value", spec->default_);
            f.close();
        }
    }

    void keyword(const ast::Keyword& k) {
        Fields f(*this, "keyword");
        f.optional_identifier("arg", k.arg);
        f.expr("value", k.value);
        f.close();
    }

    void aliases(Fields& f, ast::Span<ast::Alias> names) {
        f("names").list(names, [&](const ast::Alias& a) {
            Fields alias(*this, "alias");
            alias.identifier("name", a.name);
            alias.optional_identifier("asname", a.asname);
            alias.close();
        });
    }

    // An `elif` chain as nested `If`s: the clauses from `index` on.
    void elif_chain(const ast::StmtIf& s, uint32_t index) {
        if (index >= s.elif_else_clauses.size()) {
            raw("[]");
            return;
        }
        const ast::ElifElseClause& clause = s.elif_else_clauses[index];
        if (!clause.test) {
            stmts(clause.body);
            return;
        }
        raw("[");
        Fields f(*this, "If");
        f.expr("test", *clause.test);
        f.stmts("body", clause.body);
        f("orelse").elif_chain(s, index + 1);
        f.close();
        raw("]");
    }

    void stmt_here(ast::Stmt s) {
        switch (s.kind()) {
            case NodeKind::StmtFunctionDef: {
                const auto* d = s.as<ast::StmtFunctionDef>();
                Fields f(*this, d->is_async ? "AsyncFunctionDef" : "FunctionDef");
                f.identifier("name", d->name);
                f("args").arguments(d->parameters.get());
                f.stmts("body", d->body);
                f("decorator_list").list(d->decorator_list, [&](const ast::Decorator& dec) { expr(dec.expression); });
                f.optional("returns", d->returns);
                f.type_params(d->type_params);
                f.close();
                return;
            }
            case NodeKind::StmtClassDef: {
                const auto* c = s.as<ast::StmtClassDef>();
                Fields f(*this, "ClassDef");
                f.identifier("name", c->name);
                if (c->arguments) {
                    f.exprs("bases", c->arguments->args);
                    f("keywords").list(c->arguments->keywords, [&](const ast::Keyword& k) { keyword(k); });
                } else {
                    f("bases").raw("[]");
                    f("keywords").raw("[]");
                }
                f.stmts("body", c->body);
                f("decorator_list").list(c->decorator_list, [&](const ast::Decorator& dec) { expr(dec.expression); });
                f.type_params(c->type_params);
                f.close();
                return;
            }
            case NodeKind::StmtReturn: {
                Fields f(*this, "Return");
                f.optional("value", s.as<ast::StmtReturn>()->value);
                f.close();
                return;
            }
            case NodeKind::StmtDelete: {
                Fields f(*this, "Delete");
                f.exprs("targets", s.as<ast::StmtDelete>()->targets);
                f.close();
                return;
            }
            case NodeKind::StmtTypeAlias: {
                const auto* a = s.as<ast::StmtTypeAlias>();
                Fields f(*this, "TypeAlias");
                f.expr("name", a->name);
                f.type_params(a->type_params);
                f.expr("value", a->value);
                f.close();
                return;
            }
            case NodeKind::StmtAssign: {
                const auto* a = s.as<ast::StmtAssign>();
                Fields f(*this, "Assign");
                f.exprs("targets", a->targets);
                f.expr("value", a->value);
                f.close();
                return;
            }
            case NodeKind::StmtAugAssign: {
                const auto* a = s.as<ast::StmtAugAssign>();
                Fields f(*this, "AugAssign");
                f.expr("target", a->target);
                f("op").raw(binary_name(a->op));
                f.expr("value", a->value);
                f.close();
                return;
            }
            case NodeKind::StmtAnnAssign: {
                const auto* a = s.as<ast::StmtAnnAssign>();
                Fields f(*this, "AnnAssign");
                f.expr("target", a->target);
                f.expr("annotation", a->annotation);
                f.optional("value", a->value);
                f("simple").raw(a->simple ? "1" : "0");
                f.close();
                return;
            }
            case NodeKind::StmtFor: {
                const auto* l = s.as<ast::StmtFor>();
                Fields f(*this, l->is_async ? "AsyncFor" : "For");
                f.expr("target", l->target);
                f.expr("iter", l->iter);
                f.stmts("body", l->body);
                f.stmts("orelse", l->orelse);
                f.close();
                return;
            }
            case NodeKind::StmtWhile: {
                const auto* l = s.as<ast::StmtWhile>();
                Fields f(*this, "While");
                f.expr("test", l->test);
                f.stmts("body", l->body);
                f.stmts("orelse", l->orelse);
                f.close();
                return;
            }
            case NodeKind::StmtIf: {
                const auto* i = s.as<ast::StmtIf>();
                Fields f(*this, "If");
                f.expr("test", i->test);
                f.stmts("body", i->body);
                f("orelse").elif_chain(*i, 0);
                f.close();
                return;
            }
            case NodeKind::StmtWith: {
                const auto* w = s.as<ast::StmtWith>();
                Fields f(*this, w->is_async ? "AsyncWith" : "With");
                f("items").list(w->items, [&](const ast::WithItem& item) {
                    Fields i(*this, "withitem");
                    i.expr("context_expr", item.context_expr);
                    i.optional("optional_vars", item.optional_vars);
                    i.close();
                });
                f.stmts("body", w->body);
                f.close();
                return;
            }
            case NodeKind::StmtMatch: {
                const auto* m = s.as<ast::StmtMatch>();
                Fields f(*this, "Match");
                f.expr("subject", m->subject);
                f("cases").list(m->cases, [&](const ast::MatchCase& c) {
                    Fields mc(*this, "match_case");
                    mc("pattern").pattern(c.pattern);
                    mc.optional("guard", c.guard);
                    mc.stmts("body", c.body);
                    mc.close();
                });
                f.close();
                return;
            }
            case NodeKind::StmtRaise: {
                const auto* r = s.as<ast::StmtRaise>();
                Fields f(*this, "Raise");
                f.optional("exc", r->exc);
                f.optional("cause", r->cause);
                f.close();
                return;
            }
            case NodeKind::StmtTry: {
                const auto* t = s.as<ast::StmtTry>();
                Fields f(*this, t->is_star ? "TryStar" : "Try");
                f.stmts("body", t->body);
                f("handlers").list(t->handlers, [&](ast::ExceptHandler handler) {
                    const auto* h = handler.as<ast::ExceptHandlerExceptHandler>();
                    Fields e(*this, "ExceptHandler");
                    e.optional("type", h->type_);
                    e.optional_identifier("name", h->name);
                    e.stmts("body", h->body);
                    e.close();
                });
                f.stmts("orelse", t->orelse);
                f.stmts("finalbody", t->finalbody);
                f.close();
                return;
            }
            case NodeKind::StmtAssert: {
                const auto* a = s.as<ast::StmtAssert>();
                Fields f(*this, "Assert");
                f.expr("test", a->test);
                f.optional("msg", a->msg);
                f.close();
                return;
            }
            case NodeKind::StmtImport: {
                Fields f(*this, "Import");
                aliases(f, s.as<ast::StmtImport>()->names);
                f.close();
                return;
            }
            case NodeKind::StmtImportFrom: {
                const auto* i = s.as<ast::StmtImportFrom>();
                Fields f(*this, "ImportFrom");
                f.optional_identifier("module", i->module);
                aliases(f, i->names);
                f("level").raw(fmt::format("{}", i->level));
                f.close();
                return;
            }
            case NodeKind::StmtGlobal:
            case NodeKind::StmtNonlocal: {
                const bool global = s.is<ast::StmtGlobal>();
                Fields f(*this, global ? "Global" : "Nonlocal");
                f("names").list(global ? s.as<ast::StmtGlobal>()->names : s.as<ast::StmtNonlocal>()->names,
                                [&](const ast::Identifier& id) { str(id.id.as_str()); });
                f.close();
                return;
            }
            case NodeKind::StmtExpr: {
                Fields f(*this, "Expr");
                f.expr("value", s.as<ast::StmtExpr>()->value);
                f.close();
                return;
            }
            case NodeKind::StmtPass: raw("Pass()"); return;
            case NodeKind::StmtBreak: raw("Break()"); return;
            case NodeKind::StmtContinue: raw("Continue()"); return;
            case NodeKind::StmtIpyEscapeCommand: {
                const auto* c = s.as<ast::StmtIpyEscapeCommand>();
                Fields f(*this, "IpyEscapeCommand");
                f("kind").str(ast::member_name(c->kind));
                f("value").str(c->value.as_str());
                f.close();
                return;
            }
            default: break;
        }
        raw("?");
    }

    void pattern_here(ast::Pattern p) {
        switch (p.kind()) {
            case NodeKind::PatternMatchValue: {
                Fields f(*this, "MatchValue");
                f.expr("value", p.as<ast::PatternMatchValue>()->value);
                f.close();
                return;
            }
            case NodeKind::PatternMatchSingleton: {
                Fields f(*this, "MatchSingleton");
                switch (p.as<ast::PatternMatchSingleton>()->value) {
                    case ast::SingletonConstant::None: f("value").raw("None"); break;
                    case ast::SingletonConstant::True: f("value").raw("True"); break;
                    case ast::SingletonConstant::False: f("value").raw("False"); break;
                }
                f.close();
                return;
            }
            case NodeKind::PatternMatchSequence: {
                Fields f(*this, "MatchSequence");
                f.patterns("patterns", p.as<ast::PatternMatchSequence>()->patterns);
                f.close();
                return;
            }
            case NodeKind::PatternMatchMapping: {
                const auto* m = p.as<ast::PatternMatchMapping>();
                Fields f(*this, "MatchMapping");
                f.exprs("keys", m->keys);
                f.patterns("patterns", m->patterns);
                f.optional_identifier("rest", m->rest);
                f.close();
                return;
            }
            case NodeKind::PatternMatchClass: {
                const auto* c = p.as<ast::PatternMatchClass>();
                Fields f(*this, "MatchClass");
                f.expr("cls", c->cls);
                f.patterns("patterns", c->arguments.patterns);
                f("kwd_attrs").list(c->arguments.keywords, [&](const ast::PatternKeyword& k) { str(k.attr.id.as_str()); });
                f("kwd_patterns").list(c->arguments.keywords, [&](const ast::PatternKeyword& k) { pattern(k.pattern); });
                f.close();
                return;
            }
            case NodeKind::PatternMatchStar: {
                Fields f(*this, "MatchStar");
                f.optional_identifier("name", p.as<ast::PatternMatchStar>()->name);
                f.close();
                return;
            }
            case NodeKind::PatternMatchAs: {
                const auto* a = p.as<ast::PatternMatchAs>();
                Fields f(*this, "MatchAs");
                if (a->pattern) f("pattern").pattern(*a->pattern);
                f.optional_identifier("name", a->name);
                f.close();
                return;
            }
            case NodeKind::PatternMatchOr: {
                Fields f(*this, "MatchOr");
                f.patterns("patterns", p.as<ast::PatternMatchOr>()->patterns);
                f.close();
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

void dump_stmt(ast::Stmt stmt, std::string& out, DumpOptions options) { Writer(out, options).stmt(stmt); }

std::string dump_stmt(ast::Stmt stmt, DumpOptions options) {
    std::string out;
    dump_stmt(stmt, out, options);
    return out;
}

void dump_root(ast::Root root, std::string& out, DumpOptions options) { Writer(out, options).root(root); }

std::string dump_root(ast::Root root, DumpOptions options) {
    std::string out;
    dump_root(root, out, options);
    return out;
}

}  // namespace yarl::cpython_dump

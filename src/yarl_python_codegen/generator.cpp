#include "yarl_python_codegen/generator.h"

#include <algorithm>
#include <cmath>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_ast/accessors.h"
#include "yarl_python_ast/queries.h"
#include "yarl_python_literal/escape.h"
#include "yarl_python_literal/float.h"

namespace yarl::codegen {

using namespace ast;
namespace p = precedence;

InterpolatedStringFlags InterpolatedStringFlags::of(FStringFlags flags) {
    return {flags.quote_style(), flags.is_triple_quoted(), false, flags.prefix()};
}

InterpolatedStringFlags InterpolatedStringFlags::of(TStringFlags flags) {
    return {flags.quote_style(), flags.is_triple_quoted(), true, flags.prefix()};
}

namespace {

std::string_view binary_operator_text(BinaryOperator op) {
    switch (op) {
        case BinaryOperator::Add: return " + ";
        case BinaryOperator::Sub: return " - ";
        case BinaryOperator::Mult: return " * ";
        case BinaryOperator::MatMult: return " @ ";
        case BinaryOperator::Div: return " / ";
        case BinaryOperator::Mod: return " % ";
        case BinaryOperator::Pow: return " ** ";
        case BinaryOperator::LShift: return " << ";
        case BinaryOperator::RShift: return " >> ";
        case BinaryOperator::BitOr: return " | ";
        case BinaryOperator::BitXor: return " ^ ";
        case BinaryOperator::BitAnd: return " & ";
        case BinaryOperator::FloorDiv: return " // ";
    }
    ORVIK_UNREACHABLE("binary operator {}", static_cast<int>(op));
}

uint8_t binary_operator_level(BinaryOperator op) {
    switch (op) {
        case BinaryOperator::BitOr: return p::kBitOr;
        case BinaryOperator::BitXor: return p::kBitXor;
        case BinaryOperator::BitAnd: return p::kBitAnd;
        case BinaryOperator::LShift:
        case BinaryOperator::RShift: return p::kShift;
        case BinaryOperator::Add:
        case BinaryOperator::Sub: return p::kArith;
        case BinaryOperator::Pow: return p::kPower;
        default: return p::kTerm;
    }
}

std::string_view comparison_operator_text(ComparisonOperator op) {
    switch (op) {
        case ComparisonOperator::Eq: return " == ";
        case ComparisonOperator::NotEq: return " != ";
        case ComparisonOperator::Lt: return " < ";
        case ComparisonOperator::LtE: return " <= ";
        case ComparisonOperator::Gt: return " > ";
        case ComparisonOperator::GtE: return " >= ";
        case ComparisonOperator::Is: return " is ";
        case ComparisonOperator::IsNot: return " is not ";
        case ComparisonOperator::In: return " in ";
        case ComparisonOperator::NotIn: return " not in ";
    }
    ORVIK_UNREACHABLE("comparison operator {}", static_cast<int>(op));
}

std::string_view unary_operator_text(UnaryOperator op) {
    switch (op) {
        case UnaryOperator::Invert: return "~";
        case UnaryOperator::Not: return "not ";
        case UnaryOperator::UAdd: return "+";
        case UnaryOperator::USub: return "-";
    }
    ORVIK_UNREACHABLE("unary operator {}", static_cast<int>(op));
}

std::string_view escape_command_prefix(EscapeCommandKind kind) {
    switch (kind) {
        case EscapeCommandKind::Shell: return "!";
        case EscapeCommandKind::ShCap: return "!!";
        case EscapeCommandKind::Help: return "?";
        case EscapeCommandKind::Help2: return "??";
        case EscapeCommandKind::Magic: return "%";
        case EscapeCommandKind::Magic2: return "%%";
        case EscapeCommandKind::Quote: return ",";
        case EscapeCommandKind::Quote2: return ";";
        case EscapeCommandKind::Paren: return "/";
    }
    ORVIK_UNREACHABLE("escape command kind {}", static_cast<int>(kind));
}

// A complex part in positional notation; infinity as "inf", NaN as "NaN".
void append_complex_part(std::string& out, double value, bool force_sign) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (force_sign && !std::signbit(value)) out += '+';
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    literal::append_plain_decimal(out, value);
}

// Parentheses around the expression when its own level is below the context's.
class Parenthesize {
public:
    Parenthesize(SourceGenerator& g, uint8_t own, uint8_t context) : g_(g), on_(own < context) {
        g_.write_char_if(on_, '(');
    }
    ~Parenthesize() { g_.write_char_if(on_, ')'); }

private:
    SourceGenerator& g_;
    bool on_;
};

}  // namespace

std::string replace_infinity(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "inf") {
            out += "1e309";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void SourceGenerator::flush_line_breaks() {
    while (pending_line_breaks_ > 0) {
        buffer_ += line_ending_text(line_ending_);
        --pending_line_breaks_;
    }
}

void SourceGenerator::write_text(std::string_view text) {
    flush_line_breaks();
    buffer_ += text;
}

void SourceGenerator::write_char_if(bool condition, char c) {
    if (!condition) return;
    flush_line_breaks();
    buffer_ += c;
}

void SourceGenerator::write_expr(Expr expr, uint8_t level) {
    orvik::platform::grow_stack_if_needed([&] { write_expr_below(expr, level); });
}

namespace {

// The kinds are written by functions of their own, so that one level of a deep expression
// costs only its own kind's frame.
class Writer {
public:
    Writer(SourceGenerator& g, std::string& buffer) : g_(g), out_(buffer) {}

    void text(std::string_view t) { g_.write_text(t); }
    void expr(Expr e, uint8_t level) { g_.write_expr(e, level); }
    void list(Span<Expr> items, uint8_t level) {
        bool first = true;
        for (Expr e : items) {
            if (!first) text(", ");
            first = false;
            expr(e, level);
        }
    }

#define YARL_WRITE(Kind) [[gnu::noinline]] void write(const Kind& n, [[maybe_unused]] uint8_t level)
    YARL_WRITE(ExprBoolOp) {
        uint8_t own = n.op == BooleanOperator::And ? p::kAnd : p::kOr;
        Parenthesize parens(g_, own, level);
        bool first = true;
        for (Expr e : n.values) {
            if (!first) text(n.op == BooleanOperator::And ? " and " : " or ");
            first = false;
            expr(e, own + 1);
        }
    }
    YARL_WRITE(ExprNamed) {
        Parenthesize parens(g_, p::kNamedExpr, level);
        expr(n.target, p::kNamedExpr);
        text(" := ");
        // As a list item: a tuple, a yield or another named expression keeps its parentheses.
        expr(n.value, p::kCommaItem);
    }
    YARL_WRITE(ExprBinOp) {
        uint8_t own = binary_operator_level(n.op);
        bool right_associative = n.op == BinaryOperator::Pow;
        Parenthesize parens(g_, own, level);
        expr(n.left, right_associative ? own + 1 : own);
        text(binary_operator_text(n.op));
        expr(n.right, right_associative ? own : own + 1);
    }
    YARL_WRITE(ExprUnaryOp) {
        uint8_t own = n.op == UnaryOperator::Not ? p::kNot : p::kFactor;
        Parenthesize parens(g_, own, level);
        text(unary_operator_text(n.op));
        expr(n.operand, own);
    }
    YARL_WRITE(ExprLambda) {
        Parenthesize parens(g_, p::kLambda, level);
        text("lambda");
        if (n.parameters) {
            text(" ");
            g_.write_parameters(*n.parameters.get());
        }
        text(": ");
        expr(n.body, p::kLambda);
    }
    YARL_WRITE(ExprIf) {
        Parenthesize parens(g_, p::kLambda, level);
        expr(n.body, p::kTest);
        text(" if ");
        expr(n.test, p::kTest);
        text(" else ");
        expr(n.orelse, p::kLambda);
    }
    YARL_WRITE(ExprDict) {
        text("{");
        bool first = true;
        for (const DictItem& item : n.items) {
            if (!first) text(", ");
            first = false;
            if (item.key) {
                expr(*item.key, p::kCommaItem);
                text(": ");
                expr(item.value, p::kCommaItem);
            } else {
                text("**");
                expr(item.value, p::kAtom);
            }
        }
        text("}");
    }
    YARL_WRITE(ExprSet) {
        if (n.elts.empty()) {
            text("set()");
            return;
        }
        text("{");
        list(n.elts, p::kCommaItem);
        text("}");
    }
    template <class Comp>
    void comprehension(const Comp& n, char open, char close) {
        char o[1] = {open}, c[1] = {close};
        text(std::string_view(o, 1));
        expr(n.elt, p::kLambda);
        g_.write_comprehensions(n.generators);
        text(std::string_view(c, 1));
    }
    YARL_WRITE(ExprListComp) { comprehension(n, '[', ']'); }
    YARL_WRITE(ExprSetComp) { comprehension(n, '{', '}'); }
    YARL_WRITE(ExprGenerator) { comprehension(n, '(', ')'); }
    YARL_WRITE(ExprDictComp) {
        text("{");
        if (n.key) {
            expr(*n.key, p::kLambda);
            text(": ");
        } else {
            text("**");
        }
        expr(n.value, p::kLambda);
        g_.write_comprehensions(n.generators);
        text("}");
    }
    YARL_WRITE(ExprAwait) {
        Parenthesize parens(g_, p::kAwait, level);
        text("await ");
        expr(n.value, p::kAtom);
    }
    YARL_WRITE(ExprYield) {
        Parenthesize parens(g_, p::kYield, level);
        text("yield");
        if (n.value) {
            text(" ");
            expr(*n.value, p::kYield + 1);
        }
    }
    YARL_WRITE(ExprYieldFrom) {
        Parenthesize parens(g_, p::kYield, level);
        text("yield from ");
        expr(n.value, p::kAtom);
    }
    YARL_WRITE(ExprCompare) {
        Parenthesize parens(g_, p::kCompare, level);
        expr(n.left(), p::kCompare + 1);
        uint32_t pairs = std::min(n.ops.size(), n.operands.size() - 1);
        for (uint32_t i = 0; i < pairs; ++i) {
            text(comparison_operator_text(n.ops[i]));
            expr(n.operands[i + 1], p::kCompare + 1);
        }
    }
    YARL_WRITE(ExprCall) {
        expr(n.func, p::kAtom);
        text("(");
        const Arguments& a = n.arguments;
        if (a.args.size() == 1 && a.keywords.empty() && a.args[0].is<ExprGenerator>()) {
            // A sole generator argument shares the call's parentheses.
            const auto* g = a.args[0].as<ExprGenerator>();
            expr(g->elt, p::kCommaItem);
            g_.write_comprehensions(g->generators);
        } else {
            bool first = true;
            for (ArgOrKeyword item : a.iter_source_order()) {
                if (!first) text(", ");
                first = false;
                if (!item.is_keyword()) {
                    expr(item.arg(), p::kCommaItem);
                } else if (item.keyword().arg) {
                    g_.write_identifier(item.keyword().arg->id.as_str());
                    text("=");
                    expr(item.keyword().value, p::kCommaItem);
                } else {
                    text("**");
                    expr(item.keyword().value, p::kAtom);
                }
            }
        }
        text(")");
    }
    YARL_WRITE(ExprFString) {
        bool first = true;
        for (FStringValuePart part : n.value.parts()) {
            if (!first) text(" ");
            first = false;
            if (const auto* s = part.dyn<StringLiteral>())
                g_.write_string_literal(*s);
            else
                g_.write_interpolated_string(part.as<FString>()->elements,
                                             InterpolatedStringFlags::of(part.as<FString>()->flags));
        }
    }
    YARL_WRITE(ExprTString) {
        bool first = true;
        for (const TString& part : n.value.parts()) {
            if (!first) text(" ");
            first = false;
            g_.write_interpolated_string(part.elements, InterpolatedStringFlags::of(part.flags));
        }
    }
    YARL_WRITE(ExprStringLiteral) {
        bool first = true;
        for (const StringLiteral& part : n.value.parts()) {
            if (!first) text(" ");
            first = false;
            g_.write_string_literal(part);
        }
    }
    YARL_WRITE(ExprBytesLiteral) {
        bool first = true;
        for (const BytesLiteral& part : n.value.parts()) {
            if (!first) text(" ");
            first = false;
            g_.write_bytes_literal(part);
        }
    }
    YARL_WRITE(ExprAttribute) {
        const auto* number = n.value.dyn<ExprNumberLiteral>();
        if (number != nullptr && number->value.kind() == NumberValue::Kind::Int) {
            // 1.real would read as a float.
            text("(");
            expr(n.value, p::kMin);
            text(").");
        } else {
            expr(n.value, p::kAtom);
            text(".");
        }
        g_.write_identifier(n.attr.id.as_str());
    }
    YARL_WRITE(ExprSubscript) {
        expr(n.value, p::kAtom);
        text("[");
        expr(n.slice, p::kSubscript);
        text("]");
    }
    YARL_WRITE(ExprStarred) {
        text("*");
        expr(n.value, p::kAtom);
    }
    YARL_WRITE(ExprList) {
        text("[");
        list(n.elts, p::kCommaItem);
        text("]");
    }
    YARL_WRITE(ExprTuple) {
        if (n.elts.empty()) {
            text("()");
            return;
        }
        // A starred element makes a bare tuple no expression on its own (`*a, b`): at the
        // outermost level such a tuple keeps its parentheses.
        bool starred = level == p::kMin && std::any_of(n.elts.begin(), n.elts.end(), [](Expr e) {
            return e.kind() == NodeKind::ExprStarred;
        });
        Parenthesize parens(g_, p::kTuple, starred ? p::kCommaItem : level);
        list(n.elts, p::kCommaItem);
        g_.write_char_if(n.elts.size() == 1, ',');
    }
    YARL_WRITE(ExprSlice) {
        // Bounds as list items: a tuple bound keeps its parentheses (a[(1, 2):3]).
        if (n.lower) expr(*n.lower, p::kCommaItem);
        text(":");
        if (n.upper) expr(*n.upper, p::kCommaItem);
        if (n.step) {
            text(":");
            expr(*n.step, p::kCommaItem);
        }
    }
    YARL_WRITE(ExprIpyEscapeCommand) {
        text(escape_command_prefix(n.kind));
        text(n.value.as_str());
    }
#undef YARL_WRITE

private:
    SourceGenerator& g_;
    std::string& out_;
};

}  // namespace

void SourceGenerator::write_expr_below(Expr expr, uint8_t level) {
    Writer w(*this, buffer_);
    switch (expr.kind()) {
#define YARL_WRITE_CASE(Kind) \
    case NodeKind::Kind: w.write(*expr.as<Kind>(), level); return;
        YARL_WRITE_CASE(ExprBoolOp)
        YARL_WRITE_CASE(ExprNamed)
        YARL_WRITE_CASE(ExprBinOp)
        YARL_WRITE_CASE(ExprUnaryOp)
        YARL_WRITE_CASE(ExprLambda)
        YARL_WRITE_CASE(ExprIf)
        YARL_WRITE_CASE(ExprDict)
        YARL_WRITE_CASE(ExprSet)
        YARL_WRITE_CASE(ExprListComp)
        YARL_WRITE_CASE(ExprSetComp)
        YARL_WRITE_CASE(ExprDictComp)
        YARL_WRITE_CASE(ExprGenerator)
        YARL_WRITE_CASE(ExprAwait)
        YARL_WRITE_CASE(ExprYield)
        YARL_WRITE_CASE(ExprYieldFrom)
        YARL_WRITE_CASE(ExprCompare)
        YARL_WRITE_CASE(ExprCall)
        YARL_WRITE_CASE(ExprFString)
        YARL_WRITE_CASE(ExprTString)
        YARL_WRITE_CASE(ExprStringLiteral)
        YARL_WRITE_CASE(ExprBytesLiteral)
        YARL_WRITE_CASE(ExprAttribute)
        YARL_WRITE_CASE(ExprSubscript)
        YARL_WRITE_CASE(ExprStarred)
        YARL_WRITE_CASE(ExprList)
        YARL_WRITE_CASE(ExprTuple)
        YARL_WRITE_CASE(ExprSlice)
        YARL_WRITE_CASE(ExprIpyEscapeCommand)
#undef YARL_WRITE_CASE
        case NodeKind::ExprNumberLiteral: write_number(expr.as<ExprNumberLiteral>()->value); return;
        case NodeKind::ExprBooleanLiteral: write_text(expr.as<ExprBooleanLiteral>()->value ? "True" : "False"); return;
        case NodeKind::ExprNoneLiteral: write_text("None"); return;
        case NodeKind::ExprEllipsisLiteral: write_text("..."); return;
        case NodeKind::ExprName: write_identifier(expr.as<ExprName>()->id.as_str()); return;
        default: break;
    }
    ORVIK_UNREACHABLE("not an expression: {}", kind_name(expr.kind()));
}

void SourceGenerator::write_number(const NumberValue& value) {
    switch (value.kind()) {
        case NumberValue::Kind::Int:
            write_text(value.as_int().to_string());
            return;
        case NumberValue::Kind::Float: {
            double v = value.as_float();
            write_text(std::isinf(v) ? "1e309" : literal::float_text(v));
            return;
        }
        case NumberValue::Kind::Complex: {
            std::string text;
            double real = value.real(), imag = value.imag();
            // A NaN real part counts as not zero, a negative zero as zero.
            if (real != 0 || std::isnan(real)) {
                text += '(';
                append_complex_part(text, real, false);
                append_complex_part(text, imag, true);
                text += "j)";
            } else {
                append_complex_part(text, imag, false);
                text += 'j';
            }
            write_text(std::isinf(real) || std::isinf(imag) ? replace_infinity(text) : text);
            return;
        }
    }
}

void SourceGenerator::write_comprehensions(Span<Comprehension> generators) {
    for (const Comprehension& c : generators) {
        write_text(c.is_async ? " async for " : " for ");
        write_expr(c.target, p::kTuple);
        write_text(" in ");
        write_expr(c.iter, p::kComprehensionClause);
        for (Expr condition : c.ifs) {
            write_text(" if ");
            write_expr(condition, p::kComprehensionClause);
        }
    }
}

void SourceGenerator::write_parameters(const Parameters& parameters) {
    bool first = true;
    auto separator = [&] {
        if (!first) write_text(", ");
        first = false;
    };
    auto with_default = [&](const ParameterWithDefault& p) {
        separator();
        write_identifier(p.parameter.name.id.as_str());
        if (p.parameter.annotation) {
            write_text(": ");
            write_expr(*p.parameter.annotation, p::kCommaItem);
        }
        if (p.default_) {
            write_text("=");
            write_expr(*p.default_, p::kCommaItem);
        }
    };
    auto annotated = [&](const Parameter& p) {
        write_identifier(p.name.id.as_str());
        if (p.annotation) {
            write_text(": ");
            write_expr(*p.annotation, p::kCommaItem);
        }
    };
    for (const ParameterWithDefault& p : parameters.posonlyargs) with_default(p);
    if (!parameters.posonlyargs.empty()) write_text(", /");
    for (const ParameterWithDefault& p : parameters.args) with_default(p);
    if (parameters.vararg || !parameters.kwonlyargs.empty()) {
        separator();
        write_text("*");
        if (parameters.vararg) annotated(*parameters.vararg.get());
    }
    for (const ParameterWithDefault& p : parameters.kwonlyargs) with_default(p);
    if (parameters.kwarg) {
        separator();
        write_text("**");
        annotated(*parameters.kwarg.get());
    }
}

void SourceGenerator::write_string_literal(const StringLiteral& literal) {
    StringLiteralFlags flags = literal.flags;
    if (flags.prefix().kind == PlainStringPrefix::Kind::Raw) {
        flush_line_breaks();
        flags.write_quoted(buffer_, literal.value.as_str());
        return;
    }
    flush_line_breaks();
    if (flags.prefix().kind == PlainStringPrefix::Kind::Unicode) buffer_ += 'u';
    literal::StrEscaper escaper(literal.value.as_str(), flags.quote_style());
    if (escaper.layout().escaped_len) buffer_.reserve(buffer_.size() + *escaper.layout().escaped_len + 6);
    std::string_view quotes = flags.with_quote_style(escaper.layout().quote).quote_text();
    buffer_ += quotes;
    if (escaper.is_unchanged())
        buffer_ += literal.value.as_str();
    else
        escaper.write_body(buffer_);
    buffer_ += quotes;
}

void SourceGenerator::write_bytes_literal(const BytesLiteral& literal) {
    BytesLiteralFlags flags = literal.flags;
    std::string_view bytes = literal.value.as_str();
    flush_line_breaks();
    if (flags.prefix().kind == RawOrRegularPrefix::Kind::Raw && literal::is_valid_utf8(bytes)) {
        flags.write_quoted(buffer_, bytes);
        return;
    }
    literal::BytesEscaper escaper(bytes, flags.quote_style());
    if (escaper.layout().escaped_len) buffer_.reserve(buffer_.size() + *escaper.layout().escaped_len + 7);
    std::string_view quotes = flags.with_quote_style(escaper.layout().quote).quote_text();
    buffer_ += 'b';
    buffer_ += quotes;
    escaper.write_body(buffer_);
    buffer_ += quotes;
}

void SourceGenerator::write_interpolated_string(Span<InterpolatedSegment> elements, InterpolatedStringFlags flags) {
    write_text(flags.prefix.kind == RawOrRegularPrefix::Kind::Raw ? (flags.prefix.uppercase_r ? "R" : "r") : "");
    write_text(flags.t_string ? "t" : "f");
    char q = literal::quote_char(flags.quote);
    const char quotes[3] = {q, q, q};
    std::string_view delimiter(quotes, flags.triple_quoted ? 3 : 1);
    write_text(delimiter);
    write_elements(elements, flags);
    write_text(delimiter);
}

void SourceGenerator::write_elements(Span<InterpolatedSegment> elements, InterpolatedStringFlags flags) {
    for (InterpolatedSegment element : elements) {
        if (const auto* literal_element = element.dyn<InterpolatedStringLiteralElement>())
            write_interpolated_literal(literal_element->value.as_str(), flags);
        else
            write_interpolation(*element.as<InterpolatedElement>(), flags);
    }
}

void SourceGenerator::write_interpolated_literal(std::string_view text, InterpolatedStringFlags flags) {
    std::string doubled;
    doubled.reserve(text.size());
    for (char c : text) {
        doubled += c;
        if (c == '{' || c == '}') doubled += c;
    }
    if (flags.is_raw()) {
        write_text(doubled);
        return;
    }
    literal::StrEscaper escaper = literal::StrEscaper::with_fixed_quote(doubled, flags.quote);
    if (escaper.is_unchanged()) {
        write_text(doubled);
        return;
    }
    flush_line_breaks();
    escaper.write_body(buffer_);
}

void SourceGenerator::write_interpolation(const InterpolatedElement& element, InterpolatedStringFlags flags) {
    SourceGenerator nested(*indentation_, line_ending_);
    // A lambda's colon would open the format spec: it keeps its parentheses.
    nested.write_expr(element.expression,
                      element.expression.is<ExprLambda>() ? p::kTest : p::kTuple);
    std::string expression = nested.take();
    // With a debug text, the text as written stays around and in place of the regenerated
    // expression: the regenerated one would change the f-string's value ("x+1=" is part of it).
    std::string field;
    if (element.debug_text) {
        field.append(element.debug_text->leading());
        field.append(element.debug_text->expression());
        field.append(element.debug_text->trailing());
    } else {
        field = std::move(expression);
    }
    write_text(field.starts_with('{') ? "{ " : "{");
    write_text(field);
    if (element.conversion != Conversion::None) {
        char c[2] = {'!', static_cast<char>(element.conversion)};
        write_text(std::string_view(c, 2));
    }
    if (element.format_spec) {
        write_text(":");
        write_elements(element.format_spec->elements, flags);
    }
    write_text("}");
}

std::string generate_expression(Expr expr) {
    static const Indentation kFourSpaces("    ");
    SourceGenerator g(kFourSpaces, LineEnding::Lf);
    g.write_expr(expr, p::kMin);
    return g.take();
}

}  // namespace yarl::codegen

// Expressions: the precedence layers (named, conditional, the operator loop), prefix forms,
// atoms and postfix chains, call arguments, comprehensions, displays, slices and identifiers.
#include <fmt/format.h>

#include "ucd/ucd.h"

#include "yarl_python_parser/parser.h"
#include "yarl_python_parser/target.h"

namespace yarl::parser {

using ast::ExpressionContext;
using ast::Span;
using K = TokenKind;
using F = ExprParseFlags;

namespace {

constexpr uint8_t kFirstElementOfBrackets = F::FOR_STOPS | F::STAR_BITWISE_OR | F::STAR_OK;
constexpr uint8_t kFirstElementOfParens = kFirstElementOfBrackets | F::YIELD_OK;
constexpr uint8_t kLaterElements = F::STAR_OK | F::STAR_BITWISE_OR;

constexpr TokenSet kSliceIndexEnd{K::Newline, K::EndOfFile, K::Rsqb, K::Comma};
constexpr TokenSet kSliceUpperEnd{K::Newline, K::EndOfFile, K::Rsqb, K::Colon, K::Comma};

constexpr bool is_hard_keyword(TokenKind kind) { return kind >= K::And && kind <= K::Yield; }

bool is_unparenthesized(ExprWithParens e, ast::NodeKind kind) {
    return !e.parenthesized && e.expr.kind() == kind;
}

// Consumes the opening bracket of a display and reports a bracket left open at the end of a
// line; returns where the display starts.
TextSize open_display(Parser& p, TokenKind bracket, std::string_view missing_message) {
    TextSize start = p.current_token_start();
    p.bump(bracket);
    if (p.at_set(token_sets::kNewlineOrEnd)) {
        p.add_error(ParseErrorType::other(std::string(missing_message)), p.current_token_range());
    }
    return start;
}

// A starred element of a comprehension (`[*a for a in b]`) needs Python 3.15.
void check_unpacking_in_comprehension(Parser& p, ExprWithParens element, ComprehensionKind kind) {
    if (is_unparenthesized(element, ast::NodeKind::ExprStarred) && p.target_below(3, 15)) {
        p.add_unsupported_syntax_error(UnsupportedSyntaxKind::UnpackingInComprehension, element.expr.range(),
                                       static_cast<uint8_t>(kind));
    }
}

// One binary or boolean operator of the loop, or a comparison operator.
struct Operator {
    enum class Kind : uint8_t { None, Binary, Boolean, Compare } kind = Kind::None;
    Precedence level = Precedence::Lowest;
    ast::BinaryOperator binary{};
    ast::BooleanOperator boolean{};
    ast::ComparisonOperator compare{};
    uint8_t token_count = 1;  // `not in` and `is not` take two tokens
};

constexpr Operator binary(ast::BinaryOperator op, Precedence level) {
    Operator o;
    o.kind = Operator::Kind::Binary;
    o.level = level;
    o.binary = op;
    return o;
}
constexpr Operator boolean(ast::BooleanOperator op, Precedence level) {
    Operator o;
    o.kind = Operator::Kind::Boolean;
    o.level = level;
    o.boolean = op;
    return o;
}
constexpr Operator compare(ast::ComparisonOperator op) {
    Operator o;
    o.kind = Operator::Kind::Compare;
    o.level = Precedence::Comparison;
    o.compare = op;
    return o;
}

}  // namespace

// ---- The operator loop ----

namespace {

// Classifies the current token without lookahead; `is` and `not` are settled by the caller.
Operator classify(TokenKind kind) {
    using B = ast::BinaryOperator;
    using C = ast::ComparisonOperator;
    using P = Precedence;
    switch (kind) {
        case K::Or: return boolean(ast::BooleanOperator::Or, P::Or);
        case K::And: return boolean(ast::BooleanOperator::And, P::And);
        case K::EqEqual: return compare(C::Eq);
        case K::NotEqual: return compare(C::NotEq);
        case K::Less: return compare(C::Lt);
        case K::LessEqual: return compare(C::LtE);
        case K::Greater: return compare(C::Gt);
        case K::GreaterEqual: return compare(C::GtE);
        case K::In: return compare(C::In);
        case K::Is: return compare(C::Is);
        case K::Not: return compare(C::NotIn);
        case K::Vbar: return binary(B::BitOr, P::BitOr);
        case K::CircumFlex: return binary(B::BitXor, P::BitXor);
        case K::Amper: return binary(B::BitAnd, P::BitAnd);
        case K::LeftShift: return binary(B::LShift, P::Shift);
        case K::RightShift: return binary(B::RShift, P::Shift);
        case K::Plus: return binary(B::Add, P::AddSub);
        case K::Minus: return binary(B::Sub, P::AddSub);
        case K::Star: return binary(B::Mult, P::MulDiv);
        case K::At: return binary(B::MatMult, P::MulDiv);
        case K::Slash: return binary(B::Div, P::MulDiv);
        case K::DoubleSlash: return binary(B::FloorDiv, P::MulDiv);
        case K::Percent: return binary(B::Mod, P::MulDiv);
        case K::DoubleStar: return binary(B::Pow, P::Power);
        default: return Operator{};
    }
}

}  // namespace

ExprWithParens Parser::parse_operator_chain(ExprWithParens left, Precedence left_level,
                                            ExprParseFlags flags, TextSize start) {
    // A missing left operand stands at the end of the previous token, before `start`.
    if (left.expr.range().start() < start) start = left.expr.range().start();
    // The comparison operator at the current token, settling `is not` and `not in` by
    // lookahead; `in` is no operator under NO_IN.
    auto comparison_here = [&](Operator op) -> Operator {
        TokenKind kind = current_token_kind();
        if (kind == K::In && flags.has(F::NO_IN)) return Operator{};
        if (kind == K::Not) {
            if (peek() != K::In) return Operator{};
            op.token_count = 2;
        } else if (kind == K::Is) {
            if (peek() == K::Not) {
                op.compare = ast::ComparisonOperator::IsNot;
                op.token_count = 2;
            }
        }
        return op;
    };
    auto operand = [&](Precedence level) {
        return with_depth([&] {
            TextSize operand_start = current_token_start();
            ExprWithParens lhs = parse_lhs_expr(level, flags);
            return parse_operator_chain(lhs, level, flags, operand_start).expr;
        });
    };

    ProgressGuard progress;
    while (true) {
        progress.check(*this);
        Operator op = classify(current_token_kind());
        if (op.kind == Operator::Kind::None) break;
        if (op.binary == ast::BinaryOperator::Pow && op.kind == Operator::Kind::Binary) {
            if (op.level < left_level) break;
        } else if (op.level <= left_level) {
            break;
        }
        if (op.kind == Operator::Kind::Compare) {
            op = comparison_here(op);
            if (op.kind == Operator::Kind::None) break;
        }

        switch (op.kind) {
            case Operator::Kind::Binary: {
                bump_any();
                Expr right = operand(op.level);
                left.expr = make<ast::ExprBinOp>(node_range(start), left.expr, op.binary, right);
                break;
            }
            case Operator::Kind::Compare: {
                size_t mark = pending_exprs.size();
                size_t ops_mark = pending_compare_ops_.size();
                pending_exprs.push_back(left.expr);
                ProgressGuard inner;
                while (true) {
                    inner.check(*this);
                    for (uint8_t i = 0; i < op.token_count; ++i) bump_any();
                    pending_compare_ops_.push_back(op.compare);
                    pending_exprs.push_back(operand(Precedence::Comparison));
                    Operator next = classify(current_token_kind());
                    if (next.kind != Operator::Kind::Compare) break;
                    op = comparison_here(next);
                    if (op.kind == Operator::Kind::None) break;
                }
                Span<ast::ComparisonOperator> ops = take_from(pending_compare_ops_, ops_mark);
                Span<Expr> operands = take_from(pending_exprs, mark);
                left.expr = make<ast::ExprCompare>(node_range(start), ops, operands);
                break;
            }
            case Operator::Kind::Boolean: {
                size_t mark = pending_exprs.size();
                pending_exprs.push_back(left.expr);
                TokenKind keyword = current_token_kind();
                ProgressGuard inner;
                while (true) {
                    inner.check(*this);
                    bump(keyword);
                    pending_exprs.push_back(operand(op.level));
                    if (!at(keyword)) break;
                }
                left.expr = make<ast::ExprBoolOp>(node_range(start), op.boolean,
                                                  take_from(pending_exprs, mark));
                break;
            }
            case Operator::Kind::None: break;
        }
    }
    return left;
}

// ---- Named and conditional expressions ----

ExprWithParens Parser::parse_assignment_expr(ExprParseFlags flags) {
    TextSize start = current_token_start();
    ExprWithParens left = parse_ternary_expr(flags);
    if (!at(K::ColonEqual)) return left;
    if (left.expr.range().start() < start) start = left.expr.range().start();
    bump(K::ColonEqual);
    if (!left.expr.is<ast::ExprName>()) add_error(ParseErrorTag::InvalidNamedAssignmentTarget, left.expr);
    set_expr_ctx(left.expr, ExpressionContext::Store);
    Expr value = parse_ternary_expr({}).expr;
    TextRange range = node_range(start);
    if (target_below(3, 8)) add_unsupported_syntax_error(UnsupportedSyntaxKind::Walrus, range);
    return {make<ast::ExprNamed>(range, left.expr, value), false};
}

ExprWithParens Parser::parse_ternary_expr(ExprParseFlags flags) {
    if (at(K::Lambda)) return {parse_lambda_expr(), false};
    TextSize start = current_token_start();
    ExprWithParens body = with_depth([&] {
        ExprWithParens lhs = parse_lhs_expr(Precedence::Lowest, flags);
        return parse_operator_chain(lhs, Precedence::Lowest, flags, start);
    });
    if (!at(K::If)) return body;
    if (body.expr.range().start() < start) start = body.expr.range().start();
    bump(K::If);
    Expr test = with_depth([&] {
        TextSize test_start = current_token_start();
        ExprWithParens lhs = parse_lhs_expr(Precedence::Lowest, {});
        return parse_operator_chain(lhs, Precedence::Lowest, {}, test_start).expr;
    });
    expect(K::Else);
    Expr orelse = with_depth([&] { return parse_ternary_expr({}).expr; });
    return {make<ast::ExprIf>(node_range(start), test, body.expr, orelse), false};
}

ExprWithParens Parser::parse_bitwise_or_operand() {
    ExprWithParens e = parse_ternary_expr({});
    if (e.parenthesized) return e;
    std::string_view name;
    switch (e.expr.kind()) {
        case ast::NodeKind::ExprBoolOp: name = "Boolean"; break;
        case ast::NodeKind::ExprUnaryOp:
            if (e.expr.as<ast::ExprUnaryOp>()->op == ast::UnaryOperator::Not) name = "Boolean";
            break;
        case ast::NodeKind::ExprLambda: name = "Lambda"; break;
        case ast::NodeKind::ExprIf: name = "Conditional"; break;
        case ast::NodeKind::ExprCompare: name = "Comparison"; break;
        default: break;
    }
    if (!name.empty()) {
        add_error(ParseErrorType::other(fmt::format("{} expression cannot be used here", name)), e.expr);
    }
    return e;
}

// ---- Prefix forms, atoms and postfix chains ----

ExprWithParens Parser::parse_lhs_expr(Precedence precedence, ExprParseFlags flags) {
    TextSize start = current_token_start();
    switch (current_token_kind()) {
        case K::Plus:
        case K::Minus:
        case K::Tilde: {
            TokenKind kind = current_token_kind();
            ast::UnaryOperator op = kind == K::Plus    ? ast::UnaryOperator::UAdd
                                    : kind == K::Minus ? ast::UnaryOperator::USub
                                                       : ast::UnaryOperator::Invert;
            ast::ExprUnaryOp* unary = parse_unary_expr(op, flags);
            if (precedence == Precedence::Await) {
                add_error(ParseErrorType::other(fmt::format(
                              "Unary '{}' expression cannot be used here", ast::source_text(kind))),
                          unary->range());
            }
            return {unary, false};
        }
        case K::Not: {
            ast::ExprUnaryOp* unary = parse_unary_expr(ast::UnaryOperator::Not, flags);
            if (precedence > Precedence::Not) {
                add_error(ParseErrorType::other("Boolean 'not' expression cannot be used here"),
                          unary->range());
            }
            return {unary, false};
        }
        case K::Star: {
            bump(K::Star);
            Expr operand = flags.has(F::STAR_BITWISE_OR)
                               ? parse_bitwise_or_operand().expr
                               : parse_ternary_expr(flags.only(F::NO_IN | F::YIELD_OK | F::FOR_STOPS)).expr;
            auto* starred = make<ast::ExprStarred>(node_range(start), operand, ExpressionContext::Load);
            if (!(precedence == Precedence::Lowest && flags.has(F::STAR_OK))) {
                add_error(ParseErrorTag::InvalidStarredExpressionUsage, starred->range());
            }
            return {starred, false};
        }
        case K::Await: {
            bump(K::Await);
            Expr operand = with_depth([&] {
                TextSize operand_start = current_token_start();
                ExprWithParens lhs = parse_lhs_expr(Precedence::Await, {});
                return parse_operator_chain(lhs, Precedence::Await, {}, operand_start).expr;
            });
            auto* await = make<ast::ExprAwait>(node_range(start), operand);
            if (precedence == Precedence::Await) {
                add_error(ParseErrorType::other("Await expression cannot be used here"), await->range());
            }
            return {await, false};
        }
        case K::Lambda: {
            ast::ExprLambda* lambda = parse_lambda_expr();
            add_error(ParseErrorTag::InvalidLambdaExpressionUsage, lambda->range());
            return {lambda, false};
        }
        case K::Yield: {
            bump(K::Yield);
            Expr result;
            if (eat(K::From)) {
                result = parse_yield_from(start).expr;
            } else {
                ast::Option<Expr> value;
                if (at_expr()) value = parse_yield_value();
                result = make<ast::ExprYield>(node_range(start), value);
            }
            if (!(precedence == Precedence::Lowest && flags.has(F::YIELD_OK))) {
                add_error(ParseErrorTag::InvalidYieldExpressionUsage, result);
            }
            return {result, false};
        }
        default: break;
    }

    ExprWithParens atom = parse_atom(flags);
    if (atom.expr.range().start() < start) start = atom.expr.range().start();
    // Postfix operations: calls, subscripts and attributes.
    while (true) {
        switch (current_token_kind()) {
            case K::Lpar: {
                ast::Arguments arguments = parse_arguments(false);
                atom.expr = make<ast::ExprCall>(node_range(start), atom.expr, arguments);
                continue;
            }
            case K::Lsqb: atom.expr = parse_subscript(atom.expr, start).expr; continue;
            case K::Dot: atom.expr = parse_attribute_expr(atom.expr, start, flags); continue;
            default: break;
        }
        break;
    }
    return atom;
}

ExprWithParens Parser::parse_atom(ExprParseFlags flags) {
    TextRange range = current_token_range();
    switch (current_token_kind()) {
        case K::Identifier: return {parse_name(flags), false};
        case K::Int: {
            ast::IntValue value = parse_int_value();
            return {make<ast::ExprNumberLiteral>(range, ast::NumberValue::from_int(value)), false};
        }
        case K::Float: {
            double value = parse_float_value();
            return {make<ast::ExprNumberLiteral>(range, ast::NumberValue::from_float(value)), false};
        }
        case K::Complex: {
            double imag = parse_complex_value();
            return {make<ast::ExprNumberLiteral>(range, ast::NumberValue::complex(0.0, imag)), false};
        }
        case K::String:
        case K::FStringStart:
        case K::TStringStart: return {parse_strings(), false};
        case K::IpyEscapeCommand: return parse_escape_command_expr();
        case K::Lpar: return parse_paren_expr();
        case K::Lsqb: return parse_list_display();
        case K::Lbrace: return parse_brace_display();
        case K::Ellipsis: bump(K::Ellipsis); return {make<ast::ExprEllipsisLiteral>(range), false};
        case K::None: bump(K::None); return {make<ast::ExprNoneLiteral>(range), false};
        case K::True: bump(K::True); return {make<ast::ExprBooleanLiteral>(range, true), false};
        case K::False: bump(K::False); return {make<ast::ExprBooleanLiteral>(range, false), false};
        default: break;
    }
    if (ast::is_keyword(current_token_kind())) return {parse_name(flags), false};
    add_error(ParseErrorTag::ExpectedExpression, range);
    return {make<ast::ExprName>(TextRange::empty(prev_token_end_), ast::Name(), ExpressionContext::Invalid),
            false};
}

ast::ExprUnaryOp* Parser::parse_unary_expr(ast::UnaryOperator op, ExprParseFlags flags) {
    TextSize start = current_token_start();
    bump_any();
    Precedence level = op == ast::UnaryOperator::Not ? Precedence::Not : Precedence::Unary;
    Expr operand = with_depth([&] {
        TextSize operand_start = current_token_start();
        ExprWithParens lhs = parse_lhs_expr(level, flags);
        return parse_operator_chain(lhs, level, flags, operand_start).expr;
    });
    return make<ast::ExprUnaryOp>(node_range(start), op, operand);
}

ast::ExprLambda* Parser::parse_lambda_expr() {
    TextSize start = current_token_start();
    bump(K::Lambda);
    ast::Option<ast::Box<ast::Parameters>> parameters;
    if (!at(K::Colon)) parameters = ast::Option<ast::Box<ast::Parameters>>(parse_parameters(FunctionKind::Lambda));
    expect(K::Colon);
    Expr body = with_depth([&] { return parse_ternary_expr({}).expr; });
    return make<ast::ExprLambda>(node_range(start), parameters, body);
}

ast::ExprAttribute* Parser::parse_attribute_expr(Expr value, TextSize start, ExprParseFlags flags) {
    bump(K::Dot);
    ast::Identifier attr = read_identifier(flags);
    return make<ast::ExprAttribute>(node_range(start), value, attr, ExpressionContext::Load);
}

ExprWithParens Parser::parse_subscript(Expr value, TextSize start) {
    bump(K::Lsqb);
    set_expr_ctx(value, ExpressionContext::Load);
    TextSize slice_start = current_token_start();
    Expr slice;
    if (at(K::Rsqb)) {
        bump(K::Rsqb);
        TextRange range = node_range(slice_start);
        add_error(ParseErrorTag::EmptySlice, range);
        slice = make<ast::ExprName>(range, ast::Name(), ExpressionContext::Invalid);
    } else {
        slice = parse_slice();
        if (slice.range().start() < slice_start) slice_start = slice.range().start();
        if (at(K::Comma)) {
            bump(K::Comma);
            size_t mark = pending_exprs.size();
            pending_exprs.push_back(slice);
            parse_comma_separated_list(RecoveryContextKind::Slices,
                                       [&] { pending_exprs.push_back(parse_slice()); });
            slice = make<ast::ExprTuple>(node_range(slice_start), take_from(pending_exprs, mark),
                                         ExpressionContext::Load, false);
        } else if (slice.is<ast::ExprStarred>()) {
            slice = make<ast::ExprTuple>(node_range(slice_start), arena_->copy_span({slice}),
                                         ExpressionContext::Load, false);
        }
        expect(K::Rsqb);
    }
    if (const auto* tuple = slice.dyn<ast::ExprTuple>(); tuple && !tuple->parenthesized && target_below(3, 11)) {
        for (Expr element : tuple->elts) {
            if (element.is<ast::ExprStarred>())
                add_unsupported_syntax_error(UnsupportedSyntaxKind::StarExpressionInIndex, element.range());
        }
    }
    return {make<ast::ExprSubscript>(node_range(start), value, slice, ExpressionContext::Load), false};
}

Expr Parser::parse_slice() {
    TextSize start = current_token_start();
    ast::Option<Expr> lower;
    if (at_expr()) {
        ExprWithParens first = parse_assignment_expr(F::STAR_OK);
        if (at_set(kSliceIndexEnd)) {
            if (is_unparenthesized(first, ast::NodeKind::ExprNamed) && target_below(3, 9)) {
                add_unsupported_syntax_error(
                    UnsupportedSyntaxKind::UnparenthesizedNamedExpression, first.expr.range(),
                    static_cast<uint8_t>(UnparenthesizedNamedExpressionContext::SequenceIndex));
            }
            return first.expr;
        }
        if (is_unparenthesized(first, ast::NodeKind::ExprNamed)) {
            add_error(ParseErrorTag::UnparenthesizedNamedExpression, first.expr);
        } else if (is_unparenthesized(first, ast::NodeKind::ExprStarred)) {
            add_error(ParseErrorTag::InvalidStarredExpressionUsage, first.expr);
        }
        lower = first.expr;
    }
    if (!eat(K::Colon)) {
        add_error(ParseErrorType::expected_token(K::Colon, current_token_kind()), current_token_range());
    }
    ast::Option<Expr> upper;
    if (!at_set(kSliceUpperEnd)) upper = parse_ternary_expr({}).expr;
    ast::Option<Expr> step;
    if (eat(K::Colon)) {
        if (!at_set(kSliceIndexEnd)) step = parse_ternary_expr({}).expr;
    }
    // A missing bound or operand lies at the end of the previous token, before `start`.
    for (const ast::Option<Expr>* part : {&lower, &upper, &step}) {
        if (*part && (**part).range().start() < start) start = (**part).range().start();
    }
    return make<ast::ExprSlice>(node_range(start), lower, upper, step);
}

// ---- Call arguments ----

ast::Arguments Parser::parse_arguments(bool in_class_header) {
    TextSize start = current_token_start();
    bump(K::Lpar);
    if (eat(K::Rpar)) return ast::Arguments(node_range(start), {}, {});

    size_t args_mark = pending_exprs.size();
    size_t keywords_mark = pending_keywords.size();
    bool seen_keyword = false;
    bool seen_keyword_unpacking = false;
    auto is_bare_starred = [](ExprWithParens e) {
        return is_unparenthesized(e, ast::NodeKind::ExprStarred);
    };
    std::optional<TextRange> trailing_comma =
        parse_comma_separated_list(RecoveryContextKind::Arguments, [&] {
            TextSize element_start = current_token_start();
            if (at(K::DoubleStar)) {
                bump(K::DoubleStar);
                Expr value = parse_ternary_expr({}).expr;
                pending_keywords.emplace_back(node_range(element_start), ast::Option<ast::Identifier>(), value);
                seen_keyword_unpacking = true;
                return;
            }
            ExprWithParens e = parse_assignment_expr(F::STAR_OK);
            if (at(K::For) || at(K::Async)) {
                check_unpacking_in_comprehension(*this, e, ComprehensionKind::GeneratorExpression);
                e = {parse_generator_expr(e.expr, element_start, false), false};
            } else if (seen_keyword_unpacking && is_bare_starred(e)) {
                add_error(ParseErrorTag::InvalidArgumentUnpackingOrder, e.expr);
            }
            if (at(K::Equal)) {
                TextRange name_range = node_range(element_start);
                bump(K::Equal);
                ast::Identifier arg(e.expr.range(), ast::Name());
                if (const auto* name = e.expr.dyn<ast::ExprName>()) {
                    arg = ast::Identifier(name->range(), name->id);
                    if (e.parenthesized && !target_below(3, 8)) {
                        add_unsupported_syntax_error(
                            UnsupportedSyntaxKind::ParenthesizedKeywordArgumentName, name_range);
                    }
                } else {
                    add_error(ParseErrorType::other("Expected a parameter name"), e.expr);
                }
                Expr value = parse_ternary_expr({}).expr;
                pending_keywords.emplace_back(node_range(element_start), ast::Option<ast::Identifier>(arg), value);
                seen_keyword = true;
                return;
            }
            if (!is_bare_starred(e)) {
                if (seen_keyword_unpacking) {
                    add_error(ParseErrorTag::PositionalAfterKeywordUnpacking, e.expr);
                } else if (seen_keyword) {
                    add_error(ParseErrorTag::PositionalAfterKeywordArgument, e.expr);
                }
            }
            pending_exprs.push_back(e.expr);
        });
    expect(K::Rpar);
    Span<Expr> args = take_from(pending_exprs, args_mark);
    Span<ast::Keyword> keywords = take_from(pending_keywords, keywords_mark);
    ast::Arguments arguments(node_range(start), args, keywords);

    // A generator without parentheses of its own may only be the sole argument.
    if (!args.empty() &&
        (in_class_header || trailing_comma.has_value() || args.size() + keywords.size() > 1)) {
        for (Expr arg : args) {
            if (const auto* generator = arg.dyn<ast::ExprGenerator>(); generator && !generator->parenthesized)
                add_error(ParseErrorTag::UnparenthesizedGeneratorExpression, arg);
        }
    }
    return arguments;
}

// ---- Comprehensions ----

ast::Span<ast::Comprehension> Parser::parse_comprehension_clauses() {
    size_t mark = pending_comprehensions.size();
    ProgressGuard progress;
    while (at(K::Async) || at(K::For)) {
        progress.check(*this);
        TextSize clause_start = current_token_start();
        bool is_async = false;
        if (at(K::Async)) {
            bump(K::Async);
            is_async = true;
            expect(K::For);
        } else {
            bump(K::For);
        }
        Expr target = parse_expression_list(F::NO_IN | F::STAR_OK).expr;
        set_expr_ctx(target, ExpressionContext::Store);
        validate_assignment_target(target);
        expect(K::In);
        auto condition = [&] {
            return with_depth([&] {
                TextSize operand_start = current_token_start();
                ExprWithParens lhs = parse_lhs_expr(Precedence::Lowest, {});
                return parse_operator_chain(lhs, Precedence::Lowest, {}, operand_start).expr;
            });
        };
        Expr iter = condition();
        size_t ifs_mark = pending_exprs.size();
        ProgressGuard if_progress;
        while (at(K::If)) {
            if_progress.check(*this);
            bump(K::If);
            pending_exprs.push_back(condition());
        }
        Span<Expr> ifs = take_from(pending_exprs, ifs_mark);
        pending_comprehensions.emplace_back(node_range(clause_start), target, iter, ifs, is_async);
    }
    return take_from(pending_comprehensions, mark);
}

ast::ExprGenerator* Parser::parse_generator_expr(Expr element, TextSize start, bool owns_parentheses) {
    Span<ast::Comprehension> generators = parse_comprehension_clauses();
    if (owns_parentheses) expect(K::Rpar);
    return make<ast::ExprGenerator>(node_range(start), element, generators, owns_parentheses);
}

// ---- Expression lists ----

ExprWithParens Parser::parse_expression_list(ExprParseFlags flags) {
    TextSize start = current_token_start();
    ExprWithParens first = parse_ternary_expr(flags);
    if (!at(K::Comma)) return first;
    if (first.expr.range().start() < start) start = first.expr.range().start();
    bump(K::Comma);
    size_t mark = pending_exprs.size();
    pending_exprs.push_back(first.expr);
    ExprParseFlags later = flags.only(F::NO_IN | F::STAR_OK | F::STAR_BITWISE_OR);
    parse_comma_separated_list(RecoveryContextKind::TupleElementsUnparenthesized,
                               [&] { pending_exprs.push_back(parse_ternary_expr(later).expr); });
    return {make<ast::ExprTuple>(node_range(start), take_from(pending_exprs, mark),
                                 ExpressionContext::Load, false),
            false};
}

// ---- Parenthesized forms and list displays ----

ExprWithParens Parser::parse_paren_expr() {
    TextSize start = open_display(*this, K::Lpar, "Missing closing parenthesis `)`");
    if (eat(K::Rpar)) {
        return {make<ast::ExprTuple>(node_range(start), Span<Expr>(), ExpressionContext::Load, true), false};
    }
    ExprWithParens first = parse_assignment_expr(kFirstElementOfParens);
    if (at(K::Comma)) {
        bump(K::Comma);
        size_t mark = pending_exprs.size();
        pending_exprs.push_back(first.expr);
        parse_comma_separated_list(RecoveryContextKind::TupleElementsParenthesized, [&] {
            pending_exprs.push_back(parse_assignment_expr(kLaterElements).expr);
        });
        expect(K::Rpar);
        return {make<ast::ExprTuple>(node_range(start), take_from(pending_exprs, mark),
                                     ExpressionContext::Load, true),
                false};
    }
    if (at(K::Async) || at(K::For)) {
        check_unpacking_in_comprehension(*this, first, ComprehensionKind::GeneratorExpression);
        return {parse_generator_expr(first.expr, start, true), false};
    }
    if (first.expr.is<ast::ExprStarred>()) add_error(ParseErrorTag::InvalidStarredExpressionUsage, first.expr);
    expect(K::Rpar);
    return {first.expr, true};
}

ExprWithParens Parser::parse_list_display() {
    TextSize start = open_display(*this, K::Lsqb, "Missing closing bracket `]`");
    if (eat(K::Rsqb)) {
        return {make<ast::ExprList>(node_range(start), Span<Expr>(), ExpressionContext::Load), false};
    }
    ExprWithParens first = parse_assignment_expr(kFirstElementOfBrackets);
    if (at(K::Async) || at(K::For)) {
        check_unpacking_in_comprehension(*this, first, ComprehensionKind::ListComprehension);
        Span<ast::Comprehension> generators = parse_comprehension_clauses();
        expect(K::Rsqb);
        return {make<ast::ExprListComp>(node_range(start), first.expr, generators), false};
    }
    if (!at_set(token_sets::kBareTupleEnd)) expect(K::Comma);
    size_t mark = pending_exprs.size();
    pending_exprs.push_back(first.expr);
    parse_comma_separated_list(RecoveryContextKind::ListElements, [&] {
        pending_exprs.push_back(parse_assignment_expr(kLaterElements).expr);
    });
    expect(K::Rsqb);
    return {make<ast::ExprList>(node_range(start), take_from(pending_exprs, mark), ExpressionContext::Load),
            false};
}

// ---- Set and dict displays ----

ExprWithParens Parser::parse_brace_display() {
    TextSize start = open_display(*this, K::Lbrace, "Missing closing brace `}`");
    if (eat(K::Rbrace)) return {make<ast::ExprDict>(node_range(start), Span<ast::DictItem>()), false};

    if (at(K::DoubleStar)) {
        TextSize unpack_start = current_token_start();
        bump(K::DoubleStar);
        Expr operand = parse_bitwise_or_operand().expr;
        TextRange unpack_range(unpack_start, operand.range().end());
        if (at(K::Colon)) {
            add_error(ParseErrorTag::InvalidStarredExpressionUsage, unpack_range);
            bump(K::Colon);
            Expr value = parse_ternary_expr({}).expr;
            if (at(K::Async) || at(K::For)) return {parse_dict_comprehension(operand, value, start), false};
            return {parse_dict_entries(operand, value, start), false};
        }
        if (at(K::Async) || at(K::For)) {
            if (target_below(3, 15)) {
                add_unsupported_syntax_error(UnsupportedSyntaxKind::UnpackingInComprehension, unpack_range,
                                             static_cast<uint8_t>(ComprehensionKind::DictComprehension));
            }
            return {parse_dict_comprehension(std::nullopt, operand, start), false};
        }
        return {parse_dict_entries(std::nullopt, operand, start), false};
    }

    ExprWithParens first = parse_assignment_expr(kFirstElementOfBrackets);
    if (at(K::Colon)) {
        if (is_unparenthesized(first, ast::NodeKind::ExprNamed)) {
            add_error(ParseErrorTag::UnparenthesizedNamedExpression, first.expr);
        } else if (is_unparenthesized(first, ast::NodeKind::ExprStarred)) {
            add_error(ParseErrorTag::InvalidStarredExpressionUsage, first.expr);
        }
        bump(K::Colon);
        Expr value;
        if (at(K::DoubleStar)) {
            TextSize unpack_start = current_token_start();
            bump(K::DoubleStar);
            value = parse_bitwise_or_operand().expr;
            add_error(ParseErrorTag::InvalidStarredExpressionUsage, TextRange(unpack_start, value.range().end()));
        } else {
            value = parse_ternary_expr({}).expr;
        }
        if (at(K::Async) || at(K::For)) return {parse_dict_comprehension(first.expr, value, start), false};
        return {parse_dict_entries(first.expr, value, start), false};
    }

    auto check_named_element = [&](ExprWithParens e, UnparenthesizedNamedExpressionContext context) {
        if (is_unparenthesized(e, ast::NodeKind::ExprNamed) && target_below(3, 9)) {
            add_unsupported_syntax_error(UnsupportedSyntaxKind::UnparenthesizedNamedExpression,
                                         e.expr.range(), static_cast<uint8_t>(context));
        }
    };
    if (at(K::Async) || at(K::For)) {
        check_unpacking_in_comprehension(*this, first, ComprehensionKind::SetComprehension);
        check_named_element(first, UnparenthesizedNamedExpressionContext::SetComprehension);
        Span<ast::Comprehension> generators = parse_comprehension_clauses();
        expect(K::Rbrace);
        return {make<ast::ExprSetComp>(node_range(start), first.expr, generators), false};
    }

    if (!at_set(token_sets::kBareTupleEnd)) expect(K::Comma);
    check_named_element(first, UnparenthesizedNamedExpressionContext::SetLiteral);
    size_t mark = pending_exprs.size();
    pending_exprs.push_back(first.expr);
    parse_comma_separated_list(RecoveryContextKind::SetElements, [&] {
        ExprWithParens element = parse_assignment_expr(kLaterElements);
        check_named_element(element, UnparenthesizedNamedExpressionContext::SetLiteral);
        pending_exprs.push_back(element.expr);
    });
    expect(K::Rbrace);
    return {make<ast::ExprSet>(node_range(start), take_from(pending_exprs, mark)), false};
}

ast::ExprDict* Parser::parse_dict_entries(std::optional<Expr> first_key, Expr first_value, TextSize start) {
    if (!at_set(token_sets::kBareTupleEnd)) expect(K::Comma);
    auto option = [](std::optional<Expr> e) { return e ? ast::Option<Expr>(*e) : ast::Option<Expr>(); };
    size_t mark = pending_dict_items.size();
    pending_dict_items.emplace_back(option(first_key), first_value);
    parse_comma_separated_list(RecoveryContextKind::DictElements, [&] {
        if (eat(K::DoubleStar)) {
            Expr value = parse_bitwise_or_operand().expr;
            pending_dict_items.emplace_back(ast::Option<Expr>(), value);
            return;
        }
        Expr key = parse_ternary_expr({}).expr;
        expect(K::Colon);
        Expr value = parse_ternary_expr({}).expr;
        pending_dict_items.emplace_back(ast::Option<Expr>(key), value);
    });
    expect(K::Rbrace);
    return make<ast::ExprDict>(node_range(start), take_from(pending_dict_items, mark));
}

ast::ExprDictComp* Parser::parse_dict_comprehension(std::optional<Expr> key, Expr value, TextSize start) {
    Span<ast::Comprehension> generators = parse_comprehension_clauses();
    expect(K::Rbrace);
    return make<ast::ExprDictComp>(node_range(start), key ? ast::Option<Expr>(*key) : ast::Option<Expr>(),
                                   value, generators);
}

// ---- Yield values ----

ExprWithParens Parser::parse_yield_from(TextSize start) {
    Expr value = parse_expression_list({}).expr;
    if (const auto* tuple = value.dyn<ast::ExprTuple>(); tuple && !tuple->parenthesized) {
        add_error(ParseErrorTag::UnparenthesizedTupleExpression, value);
    }
    return {make<ast::ExprYieldFrom>(node_range(start), value), false};
}

Expr Parser::parse_yield_value() {
    ExprWithParens value = parse_expression_list(F::STAR_OK | F::STAR_BITWISE_OR);
    if (target_below(3, 8)) {
        if (const auto* tuple = value.expr.dyn<ast::ExprTuple>(); tuple && !tuple->parenthesized) {
            for (Expr element : tuple->elts) {
                if (element.is<ast::ExprStarred>()) {
                    add_unsupported_syntax_error(UnsupportedSyntaxKind::StarTuple, element.range(),
                                                 static_cast<uint8_t>(StarTupleContext::Yield));
                }
            }
        }
    }
    return value.expr;
}

ExprWithParens Parser::parse_escape_command_expr() {
    TextSize start = current_token_start();
    auto [kind, value] = parse_ipython_escape_command_value(false);
    TextRange range = node_range(start);
    if (options_.mode != Mode::Ipython) {
        add_error(ParseErrorTag::UnexpectedIpythonEscapeCommand, range);
    } else if (kind != ast::EscapeCommandKind::Shell && kind != ast::EscapeCommandKind::Magic) {
        // Only `!` and `%` commands follow an `=`; the others start a logical line, and reach
        // an expression only when recovery has skipped the line break before them
        // (`lambda a` + line break + `, b`).
        add_error(ParseErrorType::other("IPython escape command expression is only allowed for % and !"), range);
    }
    return {make<ast::ExprIpyEscapeCommand>(range, kind, value), false};
}

// ---- Names and identifiers ----

ast::ExprName* Parser::parse_name(ExprParseFlags flags) {
    ast::Identifier id = read_identifier(flags);
    ExpressionContext ctx = id.id.empty() ? ExpressionContext::Invalid : ExpressionContext::Load;
    return make<ast::ExprName>(id.range(), id.id, ctx);
}

ast::Identifier Parser::missing_identifier() {
    add_error(ParseErrorType::other("Expected an identifier"), current_token_range());
    return ast::Identifier(TextRange::empty(prev_token_end_), ast::Name());
}

ast::Identifier Parser::read_identifier(ExprParseFlags flags) {
    TextRange range = current_token_range();
    TokenKind kind = current_token_kind();
    if (kind == K::Identifier) return ast::Identifier(range, parse_name_token());
    if (ast::is_soft_keyword(kind)) {
        ast::Name name(source_text(range));
        bump_soft_keyword_as_identifier();
        return ast::Identifier(range, name);
    }
    if (flags.has(F::FOR_STOPS) && (kind == K::For || (kind == K::Async && peek() == K::For))) {
        return missing_identifier();
    }
    if ((kind == K::In && flags.has(F::NO_IN)) || !is_hard_keyword(kind)) return missing_identifier();
    add_error(ParseErrorType::other(fmt::format(
                  "Expected an identifier, but found a keyword {} that cannot be used here",
                  ast::display_text(kind))),
              range);
    ast::Name name(source_text(range));
    bump_any();
    return ast::Identifier(range, name);
}

ast::Name Parser::parse_name_token() {
    TextRange range = current_token_range();
    std::string_view text = source_text(range);
    ast::Name name(text);
    if (current_token_flags().contains(TokenFlags::NON_ASCII_IDENTIFIER)) {
        scratch_text_ = ucd::nfkc(text);
        name = ast::Name(arena_->copy_str(scratch_text_));
    }
    bump(K::Identifier);
    return name;
}

std::vector<ast::Identifier> Parser::parse_identifier_list() {
    std::vector<ast::Identifier> names;
    std::optional<TextRange> trailing_comma = parse_comma_separated_list(
        RecoveryContextKind::Identifiers, [&] { names.push_back(read_identifier()); });
    if (trailing_comma) add_error(ParseErrorType::other("Trailing comma not allowed"), *trailing_comma);
    return names;
}

}  // namespace yarl::parser

// Statements: dispatch and terminators, bodies, simple statements, assignments, imports, the
// compound statements (if, while, for, try, with, match, definitions).
#include <fmt/format.h>

#include "yarl_python_parser/statement_parser.h"
#include "yarl_python_parser/target.h"

namespace yarl::parser {

using ast::Expr;
using ast::ExpressionContext;
using ast::Span;
using ast::Stmt;
using K = TokenKind;
using F = ExprParseFlags;

namespace {

// What may follow `;` or begin a simple statement on a header's line.
constexpr TokenSet kSimpleStatementStart =
    TokenSet{K::Identifier, K::Int,      K::Float,    K::Complex, K::String,   K::FStringStart, K::TStringStart,
             K::IpyEscapeCommand, K::Lpar, K::Lsqb,  K::Plus,    K::Minus,    K::Star,         K::Lbrace,
             K::Tilde,      K::DoubleStar, K::Ellipsis, K::Assert, K::Await,  K::Break,        K::Continue,
             K::Del,        K::False,    K::From,     K::Global,  K::Import,   K::Lambda,       K::None,
             K::Nonlocal,   K::Not,      K::Pass,     K::Raise,   K::Return,   K::True,         K::Yield} |
    token_sets::kSoftKeywords;

// Compound statements, as the terminator check of a simple statement sees them (`match` is
// reported by the match statement itself).
constexpr TokenSet kCompoundAfterSimple{K::At, K::Async, K::Class, K::Def, K::For, K::If, K::Try, K::While, K::With};

constexpr uint8_t kStatementFlags = F::STAR_OK | F::STAR_BITWISE_OR | F::YIELD_OK;

bool is_unparenthesized_tuple(Expr e) {
    const auto* tuple = e.dyn<ast::ExprTuple>();
    return tuple != nullptr && !tuple->parenthesized;
}

std::optional<ast::BinaryOperator> augmented_operator(TokenKind kind) {
    using O = ast::BinaryOperator;
    switch (kind) {
        case K::PlusEqual: return O::Add;
        case K::MinusEqual: return O::Sub;
        case K::StarEqual: return O::Mult;
        case K::AtEqual: return O::MatMult;
        case K::SlashEqual: return O::Div;
        case K::PercentEqual: return O::Mod;
        case K::DoubleStarEqual: return O::Pow;
        case K::LeftShiftEqual: return O::LShift;
        case K::RightShiftEqual: return O::RShift;
        case K::VbarEqual: return O::BitOr;
        case K::CircumflexEqual: return O::BitXor;
        case K::AmperEqual: return O::BitAnd;
        case K::DoubleSlashEqual: return O::FloorDiv;
        default: return std::nullopt;
    }
}

bool is_name_or_soft_keyword(TokenKind kind) { return kind == K::Identifier || ast::is_soft_keyword(kind); }

ParseErrorType other(std::string_view text) { return ParseErrorType::other(std::string(text)); }

}  // namespace

// ---- Entry points on the parser ----

Stmt Parser::parse_statement() { return StatementParser(*this).statement(); }

void Parser::parse_block_statements() { StatementParser(*this).block_statements(); }

void StatementParser::block_statements() {
    p.parse_list(RecoveryContextKind::BlockStatements, [&] {
        Stmt stmt = statement();
        p.pending_stmts.push_back(stmt);
    });
}

// ---- Dispatch and terminators ----

Stmt StatementParser::statement() {
    const TextSize start = p.current_token_start();
    switch (p.current_token_kind()) {
        case K::At: return decorated(start);
        case K::Async: return async_prefixed(start);
        case K::Class: return class_def({}, start);
        case K::Def: return function_def({}, start);
        case K::For: return for_statement(start);
        case K::If: return if_statement(start);
        case K::Try: return try_statement(start);
        case K::While: return while_statement(start);
        case K::With: return with_statement(start);
        case K::Match:
            if (std::optional<Stmt> match = match_statement(start)) return *match;
            break;
        default: break;
    }
    Stmt stmt = simple_statement();
    if (p.eat(K::Newline)) return stmt;
    if (p.eat(K::Semi)) {
        if (p.eat(K::Newline)) return stmt;
        if (p.at_set(kCompoundAfterSimple)) {
            p.add_error(ParseErrorTag::SimpleAndCompoundStatementOnSameLine, p.current_token_range());
        }
        return stmt;
    }
    if (p.at_set(kSimpleStatementStart)) {
        p.add_error(ParseErrorTag::SimpleStatementsOnSameLine, p.current_token_range());
    } else if (p.at_set(kCompoundAfterSimple)) {
        p.add_error(ParseErrorTag::SimpleAndCompoundStatementOnSameLine, p.current_token_range());
    }
    return stmt;
}

Stmt StatementParser::decorated(TextSize start) {
    const size_t mark = p.pending_decorators.size();
    ProgressGuard progress;
    while (p.at(K::At)) {
        progress.check(p);
        const TextSize at_start = p.current_token_start();
        p.bump(K::At);
        Expr expression;
        if (p.at(K::Class) || p.at(K::Def)) {
            ast::Identifier id = p.missing_identifier();
            expression = p.make<ast::ExprName>(id.range(), id.id, ExpressionContext::Invalid);
        } else {
            expression = p.parse_assignment_expr({}).expr;
        }
        if (p.target_below(3, 9)) {
            Expr checked = expression;
            if (const auto* call = expression.dyn<ast::ExprCall>()) checked = call->func;
            if (std::optional<RelaxedDecoratorFinding> finding = relaxed_decorator_description(checked)) {
                p.unsupported_.push_back(UnsupportedSyntaxError{UnsupportedSyntaxKind::RelaxedDecorator, 0,
                                                                finding->range, p.target_version(),
                                                                finding->description});
            }
        }
        p.pending_decorators.emplace_back(p.node_range(at_start), expression);
        p.expect(K::Newline);
    }
    Span<ast::Decorator> decorators = p.take_from(p.pending_decorators, mark);
    switch (p.current_token_kind()) {
        case K::Async:
            if (p.peek() == K::Def) {
                p.bump(K::Async);
                ast::StmtFunctionDef* def = function_def(decorators, start);
                def->is_async = true;
                return def;
            }
            break;
        case K::Class: return class_def(decorators, start);
        case K::Def: return function_def(decorators, start);
        default: break;
    }
    p.add_error(other("Expected class, function definition or async function definition after decorator"),
                p.current_token_range());
    TextRange empty = TextRange::empty(p.prev_token_end());
    auto* parameters = p.make<ast::Parameters>(empty, Span<ast::ParameterWithDefault>(), Span<ast::ParameterWithDefault>(),
                                               ast::Option<ast::Box<ast::Parameter>>(), Span<ast::ParameterWithDefault>(),
                                               ast::Option<ast::Box<ast::Parameter>>());
    return p.make<ast::StmtFunctionDef>(p.node_range(start), false, decorators, ast::Identifier(empty, ast::Name()),
                                        ast::Option<ast::Box<ast::TypeParams>>(), ast::Box<ast::Parameters>(parameters),
                                        ast::Option<Expr>(), Span<Stmt>());
}

Stmt StatementParser::async_prefixed(TextSize start) {
    p.bump(K::Async);
    switch (p.current_token_kind()) {
        case K::With: {
            ast::StmtWith* with = with_statement(start);
            with->is_async = true;
            return with;
        }
        case K::For: {
            ast::StmtFor* loop = for_statement(start);
            loop->is_async = true;
            return loop;
        }
        case K::Def: {
            ast::StmtFunctionDef* def = function_def({}, start);
            def->is_async = true;
            return def;
        }
        default:
            p.add_error(ParseErrorType::unexpected_token_after_async(p.current_token_kind()), p.current_token_range());
            return p.with_depth([&] { return statement(); });
    }
}

// ---- Bodies ----

Span<Stmt> StatementParser::suite(Clause clause) {
    if (!p.at(K::Newline)) {
        if (!p.at_set(kSimpleStatementStart)) {
            p.add_error(other("Expected a simple statement"), p.current_token_range());
            return {};
        }
        const size_t mark = p.pending_stmts.size();
        ProgressGuard progress;
        while (true) {
            progress.check(p);
            Stmt stmt = simple_statement();
            p.pending_stmts.push_back(stmt);
            if (p.at(K::Semi)) {
                p.bump(K::Semi);
            } else if (p.at_set(kSimpleStatementStart)) {
                p.add_error(ParseErrorTag::SimpleStatementsOnSameLine, p.current_token_range());
            } else {
                break;
            }
            if (!p.at_set(kSimpleStatementStart)) break;
        }
        if (!p.eat(K::Newline)) {
            if (p.at_set(token_sets::kCompoundStatementStart)) {
                p.add_error(ParseErrorTag::SimpleAndCompoundStatementOnSameLine, p.current_token_range());
            } else {
                p.add_error(ParseErrorType::expected_token(K::Newline, p.current_token_kind()), p.current_token_range());
            }
        }
        return p.take_from(p.pending_stmts, mark);
    }
    const TextRange newline = p.current_token_range();
    p.bump(K::Newline);
    if (!p.at(K::Indent)) {
        TextRange range = p.current_token_range();
        if (range.is_empty()) range = newline;
        p.add_error(ParseErrorType::other(fmt::format("Expected an indented block after {}", clause_text(clause))), range);
        return {};
    }
    p.bump(K::Indent);
    Span<Stmt> body = p.with_depth([&] {
        const size_t mark = p.pending_stmts.size();
        block_statements();
        return p.take_from(p.pending_stmts, mark);
    });
    p.expect(K::Dedent);
    return body;
}

// ---- Simple statements ----

Stmt StatementParser::simple_statement() {
    const TextSize start = p.current_token_start();
    switch (p.current_token_kind()) {
        case K::IpyEscapeCommand: return escape_command_statement();
        case K::Assert: return assert_statement();
        case K::Break: p.bump(K::Break); return p.make<ast::StmtBreak>(p.node_range(start));
        case K::Continue: p.bump(K::Continue); return p.make<ast::StmtContinue>(p.node_range(start));
        case K::Pass: p.bump(K::Pass); return p.make<ast::StmtPass>(p.node_range(start));
        case K::Del: return delete_statement();
        case K::From: return from_import_statement(start, false);
        case K::Import: return import_statement(start, false);
        case K::Global: return global_statement(true);
        case K::Nonlocal: return global_statement(false);
        case K::Raise: return raise_statement();
        case K::Return: return return_statement();
        case K::Lazy: {
            TokenKind next = p.peek();
            if (next != K::Import && next != K::From) break;
            TextRange lazy = p.current_token_range();
            p.bump(K::Lazy);
            if (p.target_below(3, 15)) p.add_unsupported_syntax_error(UnsupportedSyntaxKind::LazyImportStatement, lazy);
            if (next == K::Import) return import_statement(start, true);
            return from_import_statement(start, true);
        }
        case K::Type: {
            auto [first, second] = p.peek2();
            if (is_name_or_soft_keyword(first) && (second == K::Equal || second == K::Lsqb)) return type_alias_statement();
            break;
        }
        default: break;
    }
    return expression_statement();
}

void StatementParser::check_tuple_unpacking(Expr expr, UnsupportedSyntaxKind kind, ast::PythonVersion since,
                                            uint8_t sub_kind) {
    if (p.target_version() >= since) return;
    if (!is_unparenthesized_tuple(expr)) return;
    for (Expr element : expr.as<ast::ExprTuple>()->elts) {
        if (element.is<ast::ExprStarred>()) p.add_unsupported_syntax_error(kind, element.range(), sub_kind);
    }
}

Stmt StatementParser::return_statement() {
    const TextSize start = p.current_token_start();
    p.bump(K::Return);
    ast::Option<Expr> value;
    if (p.at_expr()) {
        Expr e = p.parse_expression_list(F::STAR_OK | F::STAR_BITWISE_OR).expr;
        check_tuple_unpacking(e, UnsupportedSyntaxKind::StarTuple, {3, 8},
                              static_cast<uint8_t>(StarTupleContext::Return));
        value = e;
    }
    return p.make<ast::StmtReturn>(p.node_range(start), value);
}

Stmt StatementParser::raise_statement() {
    const TextSize start = p.current_token_start();
    p.bump(K::Raise);
    ast::Option<Expr> exc;
    ast::Option<Expr> cause;
    auto exception = [&] {
        Expr e = p.parse_expression_list({}).expr;
        if (is_unparenthesized_tuple(e)) p.add_error(ParseErrorTag::UnparenthesizedTupleExpression, e);
        return e;
    };
    if (!p.at(K::Newline) && !p.at(K::Semi)) {
        if (p.at(K::From)) {
            p.add_error(other("Exception missing in `raise` statement with cause"), p.current_token_range());
        } else {
            exc = exception();
        }
        if (p.eat(K::From)) cause = exception();
    }
    return p.make<ast::StmtRaise>(p.node_range(start), exc, cause);
}

Stmt StatementParser::assert_statement() {
    const TextSize start = p.current_token_start();
    p.bump(K::Assert);
    Expr test = p.parse_ternary_expr({}).expr;
    ast::Option<Expr> msg;
    if (p.eat(K::Comma)) {
        if (p.at_expr()) {
            msg = p.parse_ternary_expr({}).expr;
        } else {
            p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
        }
    }
    return p.make<ast::StmtAssert>(p.node_range(start), test, msg);
}

void StatementParser::validate_delete_target(Expr expr) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case ast::NodeKind::ExprName:
            case ast::NodeKind::ExprAttribute:
            case ast::NodeKind::ExprSubscript: return;
            case ast::NodeKind::ExprList:
                for (Expr element : expr.as<ast::ExprList>()->elts) validate_delete_target(element);
                return;
            case ast::NodeKind::ExprTuple:
                for (Expr element : expr.as<ast::ExprTuple>()->elts) validate_delete_target(element);
                return;
            default: p.add_error(ParseErrorTag::InvalidDeleteTarget, expr);
        }
    });
}

Stmt StatementParser::delete_statement() {
    const TextSize start = p.current_token_start();
    p.bump(K::Del);
    const size_t mark = p.pending_exprs.size();
    p.parse_comma_separated_list(RecoveryContextKind::DeleteTargets, [&] {
        Expr target = p.parse_ternary_expr(F::STAR_OK).expr;
        set_expr_ctx(target, ExpressionContext::Del);
        validate_delete_target(target);
        p.pending_exprs.push_back(target);
    });
    if (p.pending_exprs.size() == mark) p.add_error(ParseErrorTag::EmptyDeleteTargets, p.current_token_range());
    Span<Expr> targets = p.take_from(p.pending_exprs, mark);
    return p.make<ast::StmtDelete>(p.node_range(start), targets);
}

Stmt StatementParser::global_statement(bool global) {
    const TextSize start = p.current_token_start();
    p.bump_any();
    std::vector<ast::Identifier> names = p.parse_identifier_list();
    if (names.empty()) {
        p.add_error(global ? ParseErrorTag::EmptyGlobalNames : ParseErrorTag::EmptyNonlocalNames, p.current_token_range());
    }
    Span<ast::Identifier> list = p.arena().copy_span(names);
    if (global) return p.make<ast::StmtGlobal>(p.node_range(start), list);
    return p.make<ast::StmtNonlocal>(p.node_range(start), list);
}

Stmt StatementParser::type_alias_statement() {
    const TextSize start = p.current_token_start();
    const TextRange keyword = p.current_token_range();
    p.bump(K::Type);
    if (p.target_below(3, 12)) p.add_unsupported_syntax_error(UnsupportedSyntaxKind::TypeAliasStatement, keyword);
    ast::Identifier id = p.read_identifier();
    Expr name = p.make<ast::ExprName>(id.range(), id.id, ExpressionContext::Store);
    ast::Option<ast::Box<ast::TypeParams>> params = type_params();
    p.expect(K::Equal);
    Expr value = p.parse_ternary_expr({}).expr;
    return p.make<ast::StmtTypeAlias>(p.node_range(start), name, params, value);
}

Stmt StatementParser::escape_command_statement() {
    const TextSize start = p.current_token_start();
    auto [kind, value] = p.parse_ipython_escape_command_value(true);
    TextRange range = p.node_range(start);
    if (p.options().mode != Mode::Ipython) p.add_error(ParseErrorTag::UnexpectedIpythonEscapeCommand, range);
    return p.make<ast::StmtIpyEscapeCommand>(range, kind, value);
}

// ---- Expression statements and assignments ----

void StatementParser::help_end_escape_value(Expr expr, std::string& text) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case ast::NodeKind::ExprName: text += expr.as<ast::ExprName>()->id.as_str(); return;
            case ast::NodeKind::ExprAttribute: {
                const auto* attribute = expr.as<ast::ExprAttribute>();
                help_end_escape_value(attribute->value, text);
                text += '.';
                text += attribute->attr.id.as_str();
                return;
            }
            case ast::NodeKind::ExprSubscript: {
                const auto* subscript = expr.as<ast::ExprSubscript>();
                help_end_escape_value(subscript->value, text);
                text += '[';
                const auto* number = subscript->slice.dyn<ast::ExprNumberLiteral>();
                if (number != nullptr && number->value.kind() == ast::NumberValue::Kind::Int) {
                    text += number->value.as_int().to_string();
                } else {
                    p.add_error(other("Only integer literals are allowed in subscript expressions in help end escape command"),
                                subscript->slice);
                    text += p.source_text(subscript->slice.range());
                }
                text += ']';
                return;
            }
            default:
                p.add_error(other("Expected name, subscript or attribute expression in help end escape command"), expr);
        }
    });
}

Stmt StatementParser::expression_statement() {
    TextSize start = p.current_token_start();
    ExprWithParens first = p.parse_expression_list(kStatementFlags);
    const Expr target = first.expr;
    // A missing first operand lies at the end of the previous token, before the statement.
    if (target.range().start() < start) start = target.range().start();
    const TokenKind current = p.current_token_kind();

    if (current == K::Colon) {
        p.bump(K::Colon);
        switch (target.kind()) {
            case ast::NodeKind::ExprName:
            case ast::NodeKind::ExprAttribute:
            case ast::NodeKind::ExprSubscript: break;
            case ast::NodeKind::ExprList: p.add_error(other("Only single target (not list) can be annotated"), target); break;
            case ast::NodeKind::ExprTuple: p.add_error(other("Only single target (not tuple) can be annotated"), target); break;
            default: p.add_error(ParseErrorTag::InvalidAnnotatedAssignmentTarget, target); break;
        }
        set_expr_ctx(target, ExpressionContext::Store);
        Expr annotation = p.parse_ternary_expr({}).expr;
        ast::Option<Expr> value;
        if (p.eat(K::Equal)) {
            if (p.at_expr()) {
                value = p.parse_expression_list(kStatementFlags).expr;
            } else {
                p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
            }
        }
        bool simple = target.is<ast::ExprName>() && !first.parenthesized;
        return p.make<ast::StmtAnnAssign>(p.node_range(start), target, annotation, value, simple);
    }

    if (current == K::Equal) {
        p.bump(K::Equal);
        const size_t mark = p.pending_exprs.size();
        p.pending_exprs.push_back(target);
        Expr value = p.parse_expression_list(kStatementFlags).expr;
        if (p.at(K::Equal)) {
            const RecoveryContext saved = p.recovery_context();
            p.set_recovery_context(saved.with(RecoveryContextKind::AssignmentTargets));
            ProgressGuard progress;
            while (true) {
                progress.check(p);
                TokenKind kind = p.current_token_kind();
                if (kind == K::Equal) {
                    p.bump(K::Equal);
                    p.pending_exprs.push_back(value);
                    value = p.parse_expression_list(kStatementFlags).expr;
                    continue;
                }
                if (kind == K::Newline || kind == K::EndOfFile || kind == K::Semi) break;
                if (claimed_in_recovery(kind, p.recovery_context())) {
                    p.tokens_.relex_line_break();
                    break;
                }
                p.add_error(list_token_error(RecoveryContextKind::AssignmentTargets, kind), p.current_token_range());
                p.bump_any();
            }
            p.set_recovery_context(saved);
        }
        Span<Expr> targets = p.take_from(p.pending_exprs, mark);
        for (Expr t : targets) {
            set_expr_ctx(t, ExpressionContext::Store);
            p.validate_assignment_target(t);
        }
        return p.make<ast::StmtAssign>(p.node_range(start), targets, value);
    }

    if (std::optional<ast::BinaryOperator> op = augmented_operator(current)) {
        p.bump_any();
        if (!target.is<ast::ExprName>() && !target.is<ast::ExprAttribute>() && !target.is<ast::ExprSubscript>()) {
            p.add_error(ParseErrorTag::InvalidAugmentedAssignmentTarget, target);
        }
        set_expr_ctx(target, ExpressionContext::Store);
        Expr value = p.parse_expression_list(kStatementFlags).expr;
        return p.make<ast::StmtAugAssign>(p.node_range(start), target, *op, value);
    }

    if (current == K::Question && p.options().mode == Mode::Ipython) {
        const TextSize question = p.current_token_start();
        p.bump(K::Question);
        ast::EscapeCommandKind kind = ast::EscapeCommandKind::Help;
        if (p.eat(K::Question)) kind = ast::EscapeCommandKind::Help2;
        if (first.parenthesized) {
            p.add_error(other("Help end escape command cannot be applied on a parenthesized expression"),
                        TextRange(question, p.prev_token_end()));
        }
        if (p.at(K::Question)) {
            p.add_error(other("Maximum of 2 `?` tokens are allowed in help end escape command"), p.current_token_range());
        }
        std::string text;
        help_end_escape_value(target, text);
        ast::Text value = text.empty() ? ast::Text() : ast::Text(p.arena().copy_str(text));
        return p.make<ast::StmtIpyEscapeCommand>(p.node_range(start), kind, value);
    }

    return p.make<ast::StmtExpr>(p.node_range(start), target);
}

// ---- Imports ----

ast::Identifier StatementParser::dotted_name() {
    const TextSize start = p.current_token_start();
    ast::Identifier first = p.read_identifier();
    if (!p.at(K::Dot)) return first;
    std::string text(first.id.as_str());
    ProgressGuard progress;
    while (p.at(K::Dot)) {
        progress.check(p);
        p.bump(K::Dot);
        text += '.';
        text += p.read_identifier().id.as_str();
    }
    return ast::Identifier(p.node_range(start), ast::Name(p.arena().copy_str(text)));
}

ast::Alias StatementParser::import_alias(ImportStyle style) {
    const TextSize start = p.current_token_start();
    if (p.at(K::Star)) {
        p.bump(K::Star);
        TextRange range = p.node_range(start);
        return ast::Alias(range, ast::Identifier(range, ast::Name("*")), ast::Option<ast::Identifier>());
    }
    ast::Identifier name = style == ImportStyle::Plain ? dotted_name() : p.read_identifier();
    ast::Option<ast::Identifier> asname;
    if (p.eat(K::As)) {
        if (is_name_or_soft_keyword(p.current_token_kind())) {
            asname = p.read_identifier();
        } else {
            p.add_error(other("Expected symbol after `as`"), p.current_token_range());
        }
    }
    return ast::Alias(p.node_range(start), name, asname);
}

ast::StmtImport* StatementParser::import_statement(TextSize start, bool is_lazy) {
    p.bump(K::Import);
    const size_t mark = p.pending_aliases.size();
    std::optional<TextRange> trailing = p.parse_comma_separated_list(RecoveryContextKind::ImportNames, [&] {
        ast::Alias alias = import_alias(ImportStyle::Plain);
        p.pending_aliases.push_back(alias);
    });
    if (trailing) p.add_error(other("Trailing comma not allowed"), *trailing);
    Span<ast::Alias> names = p.take_from(p.pending_aliases, mark);
    if (names.empty()) p.add_error(ParseErrorTag::EmptyImportNames, p.current_token_range());
    return p.make<ast::StmtImport>(p.node_range(start), names, is_lazy);
}

ast::StmtImportFrom* StatementParser::from_import_statement(TextSize start, bool is_lazy) {
    p.bump(K::From);
    uint32_t level = 0;
    while (p.at(K::Dot) || p.at(K::Ellipsis)) {
        level += p.at(K::Dot) ? 1 : 3;
        p.bump_any();
    }
    ast::Option<ast::Identifier> module;
    if (is_name_or_soft_keyword(p.current_token_kind())) {
        module = dotted_name();
    } else if (level == 0) {
        p.add_error(other("Expected a module name"), p.current_token_range());
    }
    p.expect(K::Import);
    const TextSize names_start = p.current_token_start();
    const bool parenthesized = p.eat(K::Lpar);
    const size_t mark = p.pending_aliases.size();
    bool star = false;
    std::optional<TextRange> trailing = p.parse_comma_separated_list(
        parenthesized ? RecoveryContextKind::ImportFromAsNamesParenthesized : RecoveryContextKind::ImportFromAsNamesUnparenthesized,
        [&] {
            ast::Alias alias = import_alias(ImportStyle::From);
            if (alias.name.id == "*") star = true;
            p.pending_aliases.push_back(alias);
        });
    if (trailing && !parenthesized) p.add_error(other("Trailing comma not allowed"), *trailing);
    Span<ast::Alias> names = p.take_from(p.pending_aliases, mark);
    if (names.empty()) p.add_error(ParseErrorTag::EmptyImportNames, p.current_token_range());
    if (star) {
        TextRange range = p.node_range(names_start);
        if (parenthesized) {
            p.add_error(other("Star import cannot be parenthesized"), range);
        } else if (names.size() > 1) {
            p.add_error(other("Star import must be the only import"), range);
        }
    }
    if (parenthesized) p.expect(K::Rpar);
    return p.make<ast::StmtImportFrom>(p.node_range(start), module, names, level, is_lazy);
}

// ---- If, while, for ----

ast::ElifElseClause StatementParser::elif_else_clause(bool is_else) {
    const TextSize start = p.current_token_start();
    p.bump_any();
    ast::Option<Expr> test;
    if (!is_else) test = p.parse_assignment_expr({}).expr;
    expect_colon();
    Span<Stmt> body = suite(is_else ? Clause::Else : Clause::ElIf);
    return ast::ElifElseClause(p.node_range(start), test, body);
}

ast::StmtIf* StatementParser::if_statement(TextSize start) {
    p.bump(K::If);
    Expr test = p.parse_assignment_expr({}).expr;
    expect_colon();
    Span<Stmt> body = suite(Clause::If);
    const size_t mark = p.pending_clauses.size();
    const RecoveryContext saved = p.recovery_context();
    p.set_recovery_context(saved.with(RecoveryContextKind::Elif));
    ProgressGuard progress;
    while (p.at(K::Elif)) {
        progress.check(p);
        ast::ElifElseClause clause = elif_else_clause(false);
        p.pending_clauses.push_back(clause);
    }
    p.set_recovery_context(saved);
    if (p.at(K::Else)) {
        ast::ElifElseClause clause = elif_else_clause(true);
        p.pending_clauses.push_back(clause);
    }
    Span<ast::ElifElseClause> clauses = p.take_from(p.pending_clauses, mark);
    return p.make<ast::StmtIf>(p.node_range(start), test, body, clauses);
}

ast::StmtWhile* StatementParser::while_statement(TextSize start) {
    p.bump(K::While);
    Expr test = p.parse_assignment_expr({}).expr;
    expect_colon();
    Span<Stmt> body = suite(Clause::While);
    Span<Stmt> orelse;
    if (p.eat(K::Else)) {
        expect_colon();
        orelse = suite(Clause::Else);
    }
    return p.make<ast::StmtWhile>(p.node_range(start), test, body, orelse);
}

ast::StmtFor* StatementParser::for_statement(TextSize start) {
    p.bump(K::For);
    Expr target = p.parse_expression_list(F::NO_IN | F::STAR_OK).expr;
    set_expr_ctx(target, ExpressionContext::Store);
    p.validate_assignment_target(target);
    p.expect(K::In);
    Expr iter = p.parse_expression_list(F::STAR_OK | F::STAR_BITWISE_OR).expr;
    check_tuple_unpacking(iter, UnsupportedSyntaxKind::UnparenthesizedUnpackInFor, {3, 9});
    expect_colon();
    Span<Stmt> body = suite(Clause::For);
    Span<Stmt> orelse;
    if (p.eat(K::Else)) {
        expect_colon();
        orelse = suite(Clause::Else);
    }
    return p.make<ast::StmtFor>(p.node_range(start), false, target, iter, body, orelse);
}

// ---- Try ----

std::pair<ast::ExceptHandlerExceptHandler*, bool> StatementParser::except_clause() {
    const TextSize start = p.current_token_start();
    p.bump(K::Except);
    bool star = false;
    if (p.at(K::Star)) {
        TextRange star_range = p.current_token_range();
        p.bump(K::Star);
        star = true;
        if (p.target_below(3, 11)) p.add_unsupported_syntax_error(UnsupportedSyntaxKind::ExceptStar, star_range);
    }
    ast::Option<Expr> type;
    if (!p.at_expr()) {
        if (star || p.at(K::As)) p.add_error(other("Expected one or more exception types"), p.current_token_range());
    } else {
        Expr t = p.parse_expression_list({}).expr;
        if (is_unparenthesized_tuple(t)) {
            if (p.at(K::As)) {
                p.add_error(other("Multiple exception types must be parenthesized when using `as`"), t);
            } else if (p.target_below(3, 14)) {
                p.add_unsupported_syntax_error(UnsupportedSyntaxKind::UnparenthesizedExceptionTypes, t.range());
            }
        }
        type = t;
    }
    ast::Option<ast::Identifier> name;
    if (p.eat(K::As)) {
        if (is_name_or_soft_keyword(p.current_token_kind())) {
            name = p.read_identifier();
        } else {
            p.add_error(other("Expected name after `as`"), p.current_token_range());
        }
    }
    expect_colon();
    Span<Stmt> body = suite(Clause::Except);
    return {p.make<ast::ExceptHandlerExceptHandler>(p.node_range(start), type, name, body), star};
}

ast::StmtTry* StatementParser::try_statement(TextSize start) {
    p.bump(K::Try);
    expect_colon();
    Span<Stmt> body = suite(Clause::Try);
    const TokenKind after_body = p.current_token_kind();

    const size_t mark = p.pending_handlers.size();
    std::optional<bool> star_kind;
    std::vector<TextRange> mixed;
    const RecoveryContext saved = p.recovery_context();
    p.set_recovery_context(saved.with(RecoveryContextKind::Except));
    ProgressGuard progress;
    while (p.at(K::Except)) {
        progress.check(p);
        auto [handler, star] = except_clause();
        if (!star_kind) {
            star_kind = star;
        } else if (star != *star_kind) {
            mixed.push_back(handler->range());
        }
        p.pending_handlers.emplace_back(handler);
    }
    p.set_recovery_context(saved);
    for (TextRange range : mixed) p.add_error(other("Cannot have both 'except' and 'except*' on the same 'try'"), range);

    Span<Stmt> orelse;
    if (p.eat(K::Else)) {
        expect_colon();
        orelse = suite(Clause::Else);
    }
    Span<Stmt> finalbody;
    bool has_finally = false;
    if (p.eat(K::Finally)) {
        expect_colon();
        finalbody = suite(Clause::Finally);
        has_finally = true;
        if (p.at(K::Else)) p.add_error(other("`else` block must come before `finally` block"), p.current_token_range());
    }
    if (!has_finally && after_body != K::Except) {
        p.add_error(other("Expected `except` or `finally` after `try` block"), p.current_token_range());
    }
    Span<ast::ExceptHandler> handlers = p.take_from(p.pending_handlers, mark);
    return p.make<ast::StmtTry>(p.node_range(start), body, handlers, orelse, finalbody, star_kind.value_or(false));
}

// ---- With ----

std::pair<ast::WithItem, bool> StatementParser::with_item(bool in_parentheses) {
    TextSize start = p.current_token_start();
    ExprWithParens context = in_parentheses ? p.parse_assignment_expr(F::STAR_OK | F::STAR_BITWISE_OR | F::YIELD_OK)
                                            : p.parse_ternary_expr({});
    if (context.expr.range().start() < start) start = context.expr.range().start();
    ast::Option<Expr> vars;
    if (p.eat(K::As)) {
        Expr target = p.parse_ternary_expr(F::STAR_OK).expr;
        p.validate_assignment_target(target);
        set_expr_ctx(target, ExpressionContext::Store);
        vars = target;
    }
    return {ast::WithItem(p.node_range(start), context.expr, vars), context.parenthesized};
}

Span<ast::WithItem> StatementParser::with_item_list(RecoveryContextKind kind, bool in_parentheses) {
    const size_t mark = p.pending_with_items.size();
    std::optional<TextRange> trailing = p.parse_comma_separated_list(kind, [&] {
        ast::WithItem item = with_item(in_parentheses).first;
        p.pending_with_items.push_back(item);
    });
    if (trailing) p.add_error(other("Trailing comma not allowed"), *trailing);
    return p.take_from(p.pending_with_items, mark);
}

Span<ast::WithItem> StatementParser::with_items() {
    if (!p.at_expr()) {
        p.add_error(other("Expected the start of an expression after `with` keyword"), p.current_token_range());
        return {};
    }
    if (!p.at(K::Lpar)) return with_item_list(RecoveryContextKind::WithItemsUnparenthesized, false);

    // `with (` opens either a parenthesized list of items or an expression: try the list.
    const ParserCheckpoint checkpoint = p.checkpoint();
    const TextRange lpar = p.current_token_range();
    p.bump(K::Lpar);
    const size_t mark = p.pending_with_items.size();
    std::vector<bool> parenthesized;
    bool any_target = false;
    std::optional<TextRange> trailing =
        p.parse_comma_separated_list(RecoveryContextKind::WithItemsParenthesized, [&] {
            auto [item, paren] = with_item(true);
            any_target = any_target || item.optional_vars.has_value();
            p.pending_with_items.push_back(item);
            parenthesized.push_back(paren);
        });
    auto misplaced = [](Expr e) -> std::optional<ParseErrorTag> {
        switch (e.kind()) {
            case ast::NodeKind::ExprNamed: return ParseErrorTag::UnparenthesizedNamedExpression;
            case ast::NodeKind::ExprYield:
            case ast::NodeKind::ExprYieldFrom: return ParseErrorTag::InvalidYieldExpressionUsage;
            case ast::NodeKind::ExprStarred: return ParseErrorTag::InvalidStarredExpressionUsage;
            default: return std::nullopt;
        }
    };
    const size_t count = p.pending_with_items.size() - mark;
    bool list_reading = false;
    if (any_target) {
        for (size_t i = 0; i < count; ++i) {
            if (parenthesized[i]) continue;
            Expr context = p.pending_with_items[mark + i].context_expr;
            if (std::optional<ParseErrorTag> tag = misplaced(context)) p.add_error(*tag, context);
        }
        list_reading = true;
    } else if (p.at(K::Rpar) && count > 0) {
        TokenKind next = p.peek();
        bool plain = true;
        for (size_t i = 0; i < count; ++i) {
            if (!parenthesized[i] && misplaced(p.pending_with_items[mark + i].context_expr)) plain = false;
        }
        list_reading = plain && (next == K::Colon || next == K::Newline);
    }
    if (!list_reading) {
        p.pending_with_items.erase(p.pending_with_items.begin() + static_cast<std::ptrdiff_t>(mark), p.pending_with_items.end());
        p.rewind(checkpoint);
        return with_item_list(RecoveryContextKind::WithItemsParenthesizedExpression, false);
    }
    if ((trailing || count > 1) && p.target_below(3, 9)) {
        p.add_unsupported_syntax_error(UnsupportedSyntaxKind::ParenthesizedContextManager, lpar);
    }
    p.expect(K::Rpar);
    return p.take_from(p.pending_with_items, mark);
}

ast::StmtWith* StatementParser::with_statement(TextSize start) {
    p.bump(K::With);
    Span<ast::WithItem> items = with_items();
    expect_colon();
    Span<Stmt> body = suite(Clause::With);
    return p.make<ast::StmtWith>(p.node_range(start), false, items, body);
}

// ---- Match ----

void StatementParser::bump_match_keyword() {
    const std::vector<ast::Token>& tokens = p.tokens_.tokens();
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (it->kind == K::Comment || it->kind == K::NonLogicalNewline) continue;
        if (it->kind == K::Semi) {
            p.add_error(ParseErrorTag::SimpleAndCompoundStatementOnSameLine, p.current_token_range());
        }
        break;
    }
    p.bump(K::Match);
}

Expr StatementParser::match_subject() {
    TextSize start = p.current_token_start();
    ExprWithParens first = p.parse_assignment_expr(F::STAR_OK | F::STAR_BITWISE_OR);
    if (first.expr.range().start() < start) start = first.expr.range().start();
    if (!p.at(K::Comma)) {
        if (first.expr.is<ast::ExprStarred>() && !first.parenthesized) {
            p.add_error(ParseErrorTag::InvalidStarredExpressionUsage, first.expr);
        }
        return first.expr;
    }
    p.bump(K::Comma);
    const size_t mark = p.pending_exprs.size();
    p.pending_exprs.push_back(first.expr);
    p.parse_comma_separated_list(RecoveryContextKind::TupleElementsUnparenthesized, [&] {
        Expr element = p.parse_assignment_expr(F::STAR_OK | F::STAR_BITWISE_OR).expr;
        p.pending_exprs.push_back(element);
    });
    return p.make<ast::ExprTuple>(p.node_range(start), p.take_from(p.pending_exprs, mark), ExpressionContext::Load, false);
}

Span<ast::MatchCase> StatementParser::match_body() {
    p.expect(K::Newline);
    if (!p.eat(K::Indent)) {
        p.add_error(other("Expected an indented block after `match` statement"), p.current_token_range());
    }
    const size_t mark = p.pending_cases.size();
    if (!p.at(K::Case)) {
        p.add_error(other("Expected `case` block"), p.current_token_range());
    } else {
        ProgressGuard progress;
        while (p.at(K::Case)) {
            progress.check(p);
            const TextSize case_start = p.current_token_start();
            p.bump(K::Case);
            TextSize pattern_start = p.current_token_start();
            ast::Pattern pattern = or_as_pattern(true);
            if (p.at(K::Comma)) {
                // A missing first pattern stands before `pattern_start`.
                if (pattern.range().start() < pattern_start) pattern_start = pattern.range().start();
                pattern = sequence_pattern_tail(pattern, pattern_start, SequenceBrackets::None);
            } else if (pattern.is<ast::PatternMatchStar>()) {
                p.add_error(ParseErrorTag::InvalidStarPatternUsage, pattern.range());
            }
            ast::Option<Expr> guard;
            if (p.eat(K::If)) {
                if (p.at_expr()) {
                    guard = p.parse_assignment_expr({}).expr;
                } else {
                    p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
                }
            }
            expect_colon();
            Span<Stmt> body = suite(Clause::Case);
            p.pending_cases.emplace_back(p.node_range(case_start), pattern, guard, body);
        }
    }
    p.expect(K::Dedent);
    return p.take_from(p.pending_cases, mark);
}

std::optional<Stmt> StatementParser::match_statement(TextSize start) {
    auto [t1, t2] = p.peek2();
    bool certain = false;
    switch (t1) {
        case K::Identifier: case K::Int: case K::Float: case K::Complex: case K::String:
        case K::FStringStart: case K::TStringStart: case K::Lbrace: case K::Tilde: case K::Ellipsis:
        case K::Await: case K::Lambda: case K::Yield: case K::False: case K::None: case K::True:
        case K::Case: case K::Lazy: case K::Match: case K::Type:
            certain = true;
            break;
        case K::Not:
            if (t2 == K::In) return std::nullopt;
            certain = true;
            break;
        case K::Lpar: case K::Lsqb: case K::Plus: case K::Minus: case K::Star: break;
        default: return std::nullopt;
    }
    if (certain) {
        const TextRange keyword = p.current_token_range();
        bump_match_keyword();
        Expr subject = match_subject();
        expect_colon();
        Span<ast::MatchCase> cases = match_body();
        if (p.target_below(3, 10)) p.add_unsupported_syntax_error(UnsupportedSyntaxKind::Match, keyword);
        return p.make<ast::StmtMatch>(p.node_range(start), subject, cases);
    }
    // `match (`, `match [`, `match -` ...: a match statement only if a colon and a block follow.
    const ParserCheckpoint checkpoint = p.checkpoint();
    bump_match_keyword();
    Expr subject = match_subject();
    if (p.at(K::Newline) && p.peek2() == std::pair{K::Indent, K::Case}) {
        p.add_error(ParseErrorType::expected_token(K::Colon, K::Newline), p.current_token_range());
    } else if (p.at(K::Colon) && p.peek() == K::Newline) {
        p.bump(K::Colon);
    } else {
        p.rewind(checkpoint);
        return std::nullopt;
    }
    Span<ast::MatchCase> cases = match_body();
    return p.make<ast::StmtMatch>(p.node_range(start), subject, cases);
}

// ---- Definitions ----

ast::StmtClassDef* StatementParser::class_def(Span<ast::Decorator> decorators, TextSize start) {
    p.bump(K::Class);
    ast::Identifier name = p.read_identifier();
    ast::Option<ast::Box<ast::TypeParams>> params = type_params();
    if (params && p.target_below(3, 12)) {
        p.add_unsupported_syntax_error(UnsupportedSyntaxKind::TypeParameterList, params->range());
    }
    ast::Option<ast::Box<ast::Arguments>> arguments;
    if (p.at(K::Lpar)) arguments = ast::Option<ast::Box<ast::Arguments>>(p.make<ast::Arguments>(p.parse_arguments(true)));
    expect_colon();
    Span<Stmt> body = suite(Clause::Class);
    return p.make<ast::StmtClassDef>(p.node_range(start), decorators, name, params, arguments, body);
}

ast::StmtFunctionDef* StatementParser::function_def(Span<ast::Decorator> decorators, TextSize start) {
    p.bump(K::Def);
    ast::Identifier name = p.read_identifier();
    ast::Option<ast::Box<ast::TypeParams>> params = type_params();
    if (params && p.target_below(3, 12)) {
        p.add_unsupported_syntax_error(UnsupportedSyntaxKind::TypeParameterList, params->range());
    }
    ast::Parameters* parameters = p.parse_parameters(FunctionKind::FunctionDef);
    ast::Option<Expr> returns;
    if (p.eat(K::Rarrow)) {
        if (p.at_expr()) {
            Expr r = p.parse_expression_list({}).expr;
            if (is_unparenthesized_tuple(r)) p.add_error(other("Multiple return types must be parenthesized"), r);
            returns = r;
        } else {
            p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
        }
    }
    expect_colon();
    Span<Stmt> body = suite(Clause::FunctionDef);
    return p.make<ast::StmtFunctionDef>(p.node_range(start), false, decorators, name, params,
                                        ast::Box<ast::Parameters>(parameters), returns, body);
}

}  // namespace yarl::parser

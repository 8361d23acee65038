// Type parameter lists of classes, functions and type aliases.
#include "yarl_python_parser/statement_parser.h"

namespace yarl::parser {

using ast::Expr;
using K = TokenKind;
using F = ExprParseFlags;

// ---- Type parameters ----

ast::Option<ast::Box<ast::TypeParams>> StatementParser::type_params() {
    if (!p.at(K::Lsqb)) return {};
    const TextSize start = p.current_token_start();
    p.bump(K::Lsqb);
    size_t mark = p.pending_type_params.size();
    p.parse_comma_separated_list(RecoveryContextKind::TypeParams, [&] {
        ast::TypeParam param = type_param();
        p.pending_type_params.push_back(param);
    });
    if (p.pending_type_params.size() == mark) p.add_error(ParseErrorTag::EmptyTypeParams, p.current_token_range());
    p.expect(K::Rsqb);
    return ast::Option<ast::Box<ast::TypeParams>>(
        p.make<ast::TypeParams>(p.node_range(start), p.take_from(p.pending_type_params, mark)));
}

ast::Option<Expr> StatementParser::type_param_default(bool starred) {
    if (!p.at(K::Equal)) return {};
    const TextSize start = p.current_token_start();
    p.bump(K::Equal);
    if (!p.at_expr()) {
        p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
        return {};
    }
    Expr value = p.parse_ternary_expr(starred ? ExprParseFlags(F::STAR_OK | F::STAR_BITWISE_OR) : ExprParseFlags()).expr;
    if (p.target_below(3, 13)) {
        p.add_unsupported_syntax_error(UnsupportedSyntaxKind::TypeParamDefault, p.node_range(start));
    }
    return value;
}

ast::TypeParam StatementParser::type_param() {
    const TextSize start = p.current_token_start();
    if (p.at(K::DoubleStar)) {
        p.bump(K::DoubleStar);
        ast::Identifier name = p.read_identifier();
        ast::Option<Expr> default_ = type_param_default(false);
        return p.make<ast::TypeParamParamSpec>(p.node_range(start), name, default_);
    }
    if (p.at(K::Star)) {
        p.bump(K::Star);
        ast::Identifier name = p.read_identifier();
        ast::Option<Expr> default_ = type_param_default(true);
        return p.make<ast::TypeParamTypeVarTuple>(p.node_range(start), name, default_);
    }
    ast::Identifier name = p.read_identifier();
    ast::Option<Expr> bound;
    if (p.at(K::Colon)) {
        p.bump(K::Colon);
        if (p.at_expr()) {
            bound = p.parse_ternary_expr({}).expr;
        } else {
            p.add_error(ParseErrorTag::ExpectedExpression, p.current_token_range());
        }
    }
    ast::Option<Expr> default_ = type_param_default(false);
    return p.make<ast::TypeParamTypeVar>(p.node_range(start), name, bound, default_);
}

}  // namespace yarl::parser

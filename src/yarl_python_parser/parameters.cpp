// Parameter lists of function definitions and lambdas.
#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using K = TokenKind;

ast::Parameter Parser::parse_single_parameter(TextSize start, FunctionKind kind, bool star_annotation_ok) {
    ast::Identifier name = read_identifier();
    ast::Option<Expr> annotation;
    if (kind == FunctionKind::FunctionDef && eat(K::Colon)) {
        if (at_expr()) {
            if (star_annotation_ok) {
                Expr e = parse_ternary_expr(ExprParseFlags::STAR_OK | ExprParseFlags::STAR_BITWISE_OR).expr;
                if (e.is<ast::ExprStarred>() && target_below(3, 11)) {
                    add_unsupported_syntax_error(UnsupportedSyntaxKind::StarAnnotation, e.range());
                }
                annotation = e;
            } else {
                annotation = parse_ternary_expr({}).expr;
            }
        } else {
            add_error(ParseErrorTag::ExpectedExpression, current_token_range());
        }
    }
    return ast::Parameter(node_range(start), name, annotation);
}

ast::Parameters* Parser::parse_parameters(FunctionKind kind) {
    const TextSize start = current_token_start();
    const bool function = kind == FunctionKind::FunctionDef;
    if (function) expect(K::Lpar);
    const size_t mark = pending_params.size();

    std::optional<size_t> keyword_only_index;  // stack length at the first star
    std::optional<size_t> slash_index;         // stack length at the first `/` before any star
    bool default_seen = false;
    bool slash_seen = false;
    bool keyword_only_mode = false;  // a bare `*` was read
    bool any_star = false;
    bool keyword_only_after_bare_star = false;
    std::optional<TextRange> last_bare_star;
    ast::Parameter* vararg = nullptr;
    ast::Parameter* kwarg = nullptr;

    auto parse_default = [&]() -> ast::Option<Expr> {
        if (!eat(K::Equal)) return {};
        if (!at_expr()) {
            add_error(ParseErrorTag::ExpectedExpression, current_token_range());
            return {};
        }
        return parse_ternary_expr({}).expr;
    };

    parse_comma_separated_list(
        function ? RecoveryContextKind::FunctionParameters : RecoveryContextKind::LambdaParameters, [&] {
            if (kwarg != nullptr) {
                add_error(ParseErrorTag::ParameterAfterVarKeywordParameter, current_token_range());
            }
            const TextSize element_start = current_token_start();
            const TokenKind current = current_token_kind();
            if (current == K::Identifier || ast::is_soft_keyword(current)) {
                last_bare_star.reset();
                ast::Parameter parameter = parse_single_parameter(element_start, kind, false);
                ast::Option<Expr> default_value = parse_default();
                if (default_value) {
                    default_seen = true;
                } else if (default_seen && !any_star) {
                    add_error(ParseErrorTag::NonDefaultParameterAfterDefault, parameter.range());
                }
                if (keyword_only_mode) keyword_only_after_bare_star = true;
                pending_params.emplace_back(node_range(element_start), parameter, default_value);
                return;
            }
            if (current == K::Star) {
                TextRange star = current_token_range();
                bump(K::Star);
                if (!any_star) keyword_only_index = pending_params.size();
                any_star = true;
                TokenKind next = current_token_kind();
                if (next != K::Identifier && !ast::is_soft_keyword(next)) {
                    if (keyword_only_mode) {
                        add_error(ParseErrorType::other("Only one '*' separator allowed"), star);
                    }
                    if (vararg != nullptr) {
                        add_error(ParseErrorType::other(
                                      "Keyword-only parameter separator not allowed after '*' parameter"),
                                  star);
                    }
                    keyword_only_mode = true;
                    last_bare_star = star;
                    return;
                }
                last_bare_star.reset();
                ast::Parameter parameter = parse_single_parameter(element_start, kind, true);
                if (at(K::Equal)) add_error(ParseErrorTag::VarParameterWithDefault, current_token_range());
                if (vararg != nullptr || keyword_only_mode) {
                    add_error(ParseErrorType::other("Only one '*' parameter allowed"), parameter.range());
                }
                if (vararg == nullptr) vararg = make<ast::Parameter>(parameter);
                return;
            }
            if (current == K::Slash) {
                last_bare_star.reset();
                TextRange slash = current_token_range();
                bump(K::Slash);
                if (pending_params.size() == mark && vararg == nullptr && kwarg == nullptr) {
                    add_error(ParseErrorType::other(
                                  "Position-only parameter separator not allowed as first parameter"),
                              slash);
                } else if (slash_seen) {
                    add_error(ParseErrorType::other("Only one '/' separator allowed"), slash);
                } else if (keyword_only_mode || vararg != nullptr) {
                    add_error(ParseErrorType::other("'/' parameter must appear before '*' parameter"), slash);
                }
                if (!slash_seen) {
                    slash_seen = true;
                    if (!any_star) slash_index = pending_params.size();
                    if (target_below(3, 8)) {
                        add_unsupported_syntax_error(UnsupportedSyntaxKind::PositionalOnlyParameter, slash);
                    }
                }
                return;
            }
            if (current == K::DoubleStar) {
                last_bare_star.reset();
                bump(K::DoubleStar);
                ast::Parameter parameter = parse_single_parameter(element_start, kind, false);
                if (kwarg != nullptr) {
                    add_error(ParseErrorType::other("Only one '**' parameter allowed"), parameter.range());
                }
                if (at(K::Equal)) add_error(ParseErrorTag::VarParameterWithDefault, current_token_range());
                if (keyword_only_mode && !keyword_only_after_bare_star) {
                    add_error(ParseErrorTag::ExpectedKeywordParameter, parameter.range());
                }
                kwarg = make<ast::Parameter>(parameter);
                return;
            }
            ORVIK_UNREACHABLE("Expected identifier, '*', '**', or '/'");
        });

    if (last_bare_star) add_error(ParseErrorTag::ExpectedKeywordParameter, *last_bare_star);
    if (function) expect(K::Rpar);

    // Split the parameters above the mark.
    const size_t end = pending_params.size();
    const size_t keyword_start = keyword_only_index.value_or(end);
    size_t positional_split = mark;  // [mark, split) positional-only, [split, keyword_start) args
    if (slash_index) {
        positional_split = *slash_index;
    } else if (slash_seen) {
        positional_split = keyword_start;
    }
    ast::Span<ast::ParameterWithDefault> kwonlyargs = arena_->copy_span(std::span<const ast::ParameterWithDefault>(
        pending_params.data() + keyword_start, end - keyword_start));
    ast::Span<ast::ParameterWithDefault> args = arena_->copy_span(std::span<const ast::ParameterWithDefault>(
        pending_params.data() + positional_split, keyword_start - positional_split));
    ast::Span<ast::ParameterWithDefault> posonlyargs = arena_->copy_span(
        std::span<const ast::ParameterWithDefault>(pending_params.data() + mark, positional_split - mark));
    pending_params.erase(pending_params.begin() + static_cast<std::ptrdiff_t>(mark), pending_params.end());

    return make<ast::Parameters>(node_range(start), posonlyargs, args,
                                 ast::Option<ast::Box<ast::Parameter>>(vararg), kwonlyargs,
                                 ast::Option<ast::Box<ast::Parameter>>(kwarg));
}

}  // namespace yarl::parser

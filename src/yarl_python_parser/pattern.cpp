// Match patterns: closed patterns (literals, captures, values, groups, sequences, mappings,
// classes, stars, complex literals), alternatives and `as` names, and the conversion of a
// pattern back into the expression it looks like, for error recovery.
#include "yarl_python_parser/statement_parser.h"

namespace yarl::parser {

using ast::Expr;
using ast::ExpressionContext;
using ast::Pattern;
using K = TokenKind;
using F = ExprParseFlags;

namespace {

bool is_keyword_or_name(TokenKind kind) {
    return kind == K::Identifier || (kind >= K::And && kind <= K::Type);
}

ast::ExprName* name_expr(Parser& p, const ast::Identifier& id) {
    return p.make<ast::ExprName>(id.range(), id.id,
                                 id.id.empty() ? ExpressionContext::Invalid : ExpressionContext::Load);
}

// A capture: `x` (not the wildcard, not `p as x`).
const ast::PatternMatchAs* as_capture(Pattern pattern) {
    const auto* as = pattern.dyn<ast::PatternMatchAs>();
    return as != nullptr && !as->pattern && as->name ? as : nullptr;
}

}  // namespace

ast::Identifier StatementParser::capture_name() {
    ast::Identifier id = p.read_identifier();
    if (id.id == "_") p.add_error(ParseErrorTag::InvalidUnderscoreTarget, id.range());
    return id;
}

Pattern StatementParser::or_as_pattern(bool allow_star) {
    TextSize start = p.current_token_start();
    Pattern lhs = p.with_depth([&] { return closed_pattern(allow_star); });
    // A missing pattern stands at the end of the previous token, before `start`.
    if (lhs.range().start() < start) start = lhs.range().start();
    if (p.at(K::Vbar)) {
        if (lhs.is<ast::PatternMatchStar>()) p.add_error(ParseErrorTag::InvalidStarPatternUsage, lhs.range());
        size_t mark = p.pending_patterns.size();
        p.pending_patterns.push_back(lhs);
        ProgressGuard progress;
        while (p.at(K::Vbar)) {
            progress.check(p);
            p.bump(K::Vbar);
            Pattern alternative = p.with_depth([&] { return closed_pattern(false); });
            p.pending_patterns.push_back(alternative);
        }
        lhs = p.make<ast::PatternMatchOr>(p.node_range(start), p.take_from(p.pending_patterns, mark));
    }
    if (p.at(K::As)) {
        p.bump(K::As);
        if (lhs.is<ast::PatternMatchStar>()) p.add_error(ParseErrorTag::InvalidStarPatternUsage, lhs.range());
        ast::Identifier name = capture_name();
        lhs = p.make<ast::PatternMatchAs>(p.node_range(start), ast::Option<Pattern>(lhs), ast::Option<ast::Identifier>(name));
    }
    return lhs;
}

ast::PatternMatchSequence* StatementParser::sequence_pattern_tail(Pattern first, TextSize start,
                                                                  SequenceBrackets brackets) {
    const TokenKind closer = brackets == SequenceBrackets::List ? K::Rsqb : K::Rpar;
    if (brackets == SequenceBrackets::None) {
        p.expect(K::Comma);
    } else if (!p.at(closer)) {
        // A one-element sequence: `[a,]`, `(a,)`.
        if (p.at(K::Comma) && p.peek() == closer) {
            p.bump(K::Comma);
        } else {
            p.expect(K::Comma);
        }
    }
    size_t mark = p.pending_patterns.size();
    p.pending_patterns.push_back(first);
    RecoveryContextKind kind = brackets == SequenceBrackets::None   ? RecoveryContextKind::SequenceMatchPattern
                               : brackets == SequenceBrackets::List ? RecoveryContextKind::SequenceMatchPatternList
                                                                    : RecoveryContextKind::SequenceMatchPatternTuple;
    p.parse_comma_separated_list(kind, [&] {
        Pattern element = or_as_pattern(true);
        p.pending_patterns.push_back(element);
    });
    if (brackets != SequenceBrackets::None) p.expect(closer);
    return p.make<ast::PatternMatchSequence>(p.node_range(start), p.take_from(p.pending_patterns, mark));
}

ast::ExprNumberLiteral* StatementParser::number_literal() {
    TextRange range = p.current_token_range();
    switch (p.current_token_kind()) {
        case K::Int: {
            ast::IntValue value = p.parse_int_value();
            return p.make<ast::ExprNumberLiteral>(range, ast::NumberValue::from_int(value));
        }
        case K::Float: {
            double value = p.parse_float_value();
            return p.make<ast::ExprNumberLiteral>(range, ast::NumberValue::from_float(value));
        }
        default: {
            double imag = p.parse_complex_value();
            return p.make<ast::ExprNumberLiteral>(range, ast::NumberValue::complex(0.0, imag));
        }
    }
}

Pattern StatementParser::closed_pattern(bool allow_star) {
    Pattern lhs = closed_pattern_base(allow_star);
    if (p.at(K::Lpar)) lhs = class_pattern(lhs);
    if (p.at(K::Plus) || p.at(K::Minus)) lhs = complex_literal_pattern(lhs);
    return lhs;
}

Pattern StatementParser::closed_pattern_base(bool allow_star) {
    const TextSize start = p.current_token_start();
    const TokenKind kind = p.current_token_kind();
    switch (kind) {
        case K::Lpar:
        case K::Lsqb: {
            const bool list = kind == K::Lsqb;
            const TokenKind closer = list ? K::Rsqb : K::Rpar;
            p.bump(kind);
            if (p.at(K::Newline) || p.at(K::Colon)) {
                p.add_error(ParseErrorType::other(list ? "Missing ']'" : "Missing ')'"), p.current_token_range());
            }
            if (p.eat(closer)) return p.make<ast::PatternMatchSequence>(p.node_range(start), ast::Span<Pattern>());
            Pattern first = or_as_pattern(true);
            if (list || p.at(K::Comma)) {
                return sequence_pattern_tail(first, start, list ? SequenceBrackets::List : SequenceBrackets::Tuple);
            }
            p.expect(K::Rpar);
            return first;  // a group keeps the inner pattern's own range
        }
        case K::Star: {
            p.bump(K::Star);
            ast::Identifier id = p.read_identifier();
            ast::Option<ast::Identifier> name;
            if (id.id != "_") name = id;
            auto* star = p.make<ast::PatternMatchStar>(p.node_range(start), name);
            if (!allow_star) p.add_error(ParseErrorTag::InvalidStarPatternUsage, star->range());
            return star;
        }
        case K::Lbrace: return mapping_pattern();
        case K::String:
        case K::FStringStart:
        case K::TStringStart: {
            Expr value = p.parse_strings();
            return p.make<ast::PatternMatchValue>(value.range(), value);
        }
        case K::None:
        case K::True:
        case K::False: {
            p.bump(kind);
            ast::SingletonConstant value = kind == K::None   ? ast::SingletonConstant::None
                                           : kind == K::True ? ast::SingletonConstant::True
                                                             : ast::SingletonConstant::False;
            return p.make<ast::PatternMatchSingleton>(p.node_range(start), value);
        }
        case K::Int:
        case K::Float:
        case K::Complex: {
            ast::ExprNumberLiteral* literal = number_literal();
            return p.make<ast::PatternMatchValue>(literal->range(), Expr(literal));
        }
        case K::Minus:
        case K::Plus: {
            TokenKind next = p.peek();
            if (next != K::Int && next != K::Float && next != K::Complex) break;
            const bool plus = kind == K::Plus;
            ast::ExprUnaryOp* unary = p.parse_unary_expr(plus ? ast::UnaryOperator::UAdd : ast::UnaryOperator::USub, {});
            if (!unary->operand.is<ast::ExprNumberLiteral>()) {
                p.add_error(ParseErrorType::other("Expected a numeric literal after unary operator"), unary->operand);
            }
            if (plus && p.target_below(3, 15)) {
                p.add_unsupported_syntax_error(UnsupportedSyntaxKind::UnaryPlusInLiteralPattern, unary->range());
            }
            return p.make<ast::PatternMatchValue>(unary->range(), Expr(unary));
        }
        default:
            if (!is_keyword_or_name(kind)) break;
            if (p.peek() == K::Dot) {
                Expr value = name_expr(p, p.read_identifier());
                while (p.at(K::Dot)) value = p.parse_attribute_expr(value, start, {});
                return p.make<ast::PatternMatchValue>(p.node_range(start), value);
            }
            {
                ast::Identifier id = p.read_identifier();
                ast::Option<ast::Identifier> name;
                if (id.id != "_") name = id;
                return p.make<ast::PatternMatchAs>(p.node_range(start), ast::Option<Pattern>(), name);
            }
    }
    p.add_error(ParseErrorType::other("Expected a pattern"), p.current_token_range());
    TextRange empty = TextRange::empty(p.prev_token_end());
    auto* missing = p.make<ast::ExprName>(empty, ast::Name(), ExpressionContext::Invalid);
    return p.make<ast::PatternMatchValue>(empty, Expr(missing));
}

Pattern StatementParser::mapping_pattern() {
    const TextSize start = p.current_token_start();
    p.bump(K::Lbrace);
    size_t key_mark = p.pending_exprs.size();
    size_t pattern_mark = p.pending_patterns.size();
    ast::Option<ast::Identifier> rest;
    p.parse_comma_separated_list(RecoveryContextKind::MatchPatternMapping, [&] {
        if (p.at(K::DoubleStar)) {
            TextSize star_start = p.current_token_start();
            p.bump(K::DoubleStar);
            ast::Identifier name = capture_name();
            if (rest) {
                p.add_error(ParseErrorType::other("Only one double star pattern is allowed"), p.node_range(star_start));
            }
            rest = name;
            return;
        }
        Pattern key_pattern = p.with_depth([&] { return closed_pattern(false); });
        Expr key;
        if (const auto* value = key_pattern.dyn<ast::PatternMatchValue>()) {
            key = value->value;
        } else if (const auto* singleton = key_pattern.dyn<ast::PatternMatchSingleton>()) {
            if (singleton->value == ast::SingletonConstant::None) {
                key = p.make<ast::ExprNoneLiteral>(singleton->range());
            } else {
                key = p.make<ast::ExprBooleanLiteral>(singleton->range(), singleton->value == ast::SingletonConstant::True);
            }
        } else {
            p.add_error(ParseErrorType::other("Invalid mapping pattern key"), key_pattern.range());
            key = pattern_to_expression(key_pattern);
        }
        p.pending_exprs.push_back(key);
        p.expect(K::Colon);
        Pattern value = or_as_pattern(false);
        p.pending_patterns.push_back(value);
        if (rest) {
            p.add_error(ParseErrorType::other("Pattern cannot follow a double star pattern"),
                        TextRange(key.range().start(), value.range().end()));
        }
    });
    p.expect(K::Rbrace);
    ast::Span<Expr> keys = p.take_from(p.pending_exprs, key_mark);
    ast::Span<Pattern> patterns = p.take_from(p.pending_patterns, pattern_mark);
    return p.make<ast::PatternMatchMapping>(p.node_range(start), keys, patterns, rest);
}

Pattern StatementParser::class_pattern(Pattern lhs) {
    Expr cls;
    const auto* value = lhs.dyn<ast::PatternMatchValue>();
    if (value != nullptr && value->value.is<ast::ExprAttribute>()) {
        cls = value->value;
    } else if (const ast::PatternMatchAs* capture = as_capture(lhs)) {
        cls = name_expr(p, *capture->name);
    } else {
        p.add_error(ParseErrorType::other("Invalid value for a class pattern"), lhs.range());
        cls = pattern_to_expression(lhs);
    }
    const TextSize arguments_start = p.current_token_start();
    p.bump(K::Lpar);
    size_t pattern_mark = p.pending_patterns.size();
    size_t keyword_mark = p.pending_pattern_keywords.size();
    bool keyword_seen = false;
    p.parse_comma_separated_list(RecoveryContextKind::MatchPatternClassArguments, [&] {
        TextSize element_start = p.current_token_start();
        Pattern pattern = or_as_pattern(false);
        if (p.at(K::Equal)) {
            p.bump(K::Equal);
            ast::Identifier attr(TextRange::empty(p.prev_token_end()), ast::Name());
            if (const ast::PatternMatchAs* capture = as_capture(pattern)) {
                attr = *capture->name;
            } else {
                p.add_error(ParseErrorType::other("Expected an identifier for the keyword pattern"), pattern.range());
            }
            Pattern keyword_pattern = or_as_pattern(false);
            p.pending_pattern_keywords.emplace_back(p.node_range(element_start), attr, keyword_pattern);
            keyword_seen = true;
            return;
        }
        p.pending_patterns.push_back(pattern);
        if (keyword_seen) {
            p.add_error(ParseErrorType::other("Positional patterns cannot follow keyword patterns"),
                        p.node_range(element_start));
        }
    });
    p.expect(K::Rpar);
    ast::PatternArguments arguments(p.node_range(arguments_start), p.take_from(p.pending_patterns, pattern_mark),
                                    p.take_from(p.pending_pattern_keywords, keyword_mark));
    return p.make<ast::PatternMatchClass>(p.node_range(lhs.range().start()), cls, arguments);
}

Pattern StatementParser::complex_literal_pattern(Pattern lhs) {
    const ast::BinaryOperator op = p.at(K::Plus) ? ast::BinaryOperator::Add : ast::BinaryOperator::Sub;
    p.bump_any();
    Expr left;
    if (const auto* value = lhs.dyn<ast::PatternMatchValue>()) {
        left = value->value;
        Expr inner = left;
        while (const auto* unary = inner.dyn<ast::ExprUnaryOp>()) {
            if (unary->op != ast::UnaryOperator::UAdd && unary->op != ast::UnaryOperator::USub) break;
            inner = unary->operand;
        }
        const auto* number = inner.dyn<ast::ExprNumberLiteral>();
        if (number == nullptr || number->value.kind() == ast::NumberValue::Kind::Complex) {
            p.add_error(ParseErrorTag::ExpectedRealNumber, lhs.range());
        }
    } else {
        p.add_error(ParseErrorTag::ExpectedRealNumber, lhs.range());
        left = pattern_to_expression(lhs);
    }
    Pattern right_pattern = p.with_depth([&] { return closed_pattern(false); });
    Expr right;
    if (const auto* value = right_pattern.dyn<ast::PatternMatchValue>()) {
        right = value->value;
        const auto* number = right.dyn<ast::ExprNumberLiteral>();
        if (number == nullptr || number->value.kind() != ast::NumberValue::Kind::Complex) {
            p.add_error(ParseErrorTag::ExpectedImaginaryNumber, right_pattern.range());
        }
    } else {
        p.add_error(ParseErrorTag::ExpectedImaginaryNumber, right_pattern.range());
        right = pattern_to_expression(right_pattern);
    }
    TextRange range = p.node_range(lhs.range().start());
    auto* sum = p.make<ast::ExprBinOp>(range, left, op, right);
    return p.make<ast::PatternMatchValue>(range, Expr(sum));
}

// ---- Recovery: a pattern as the expression it looks like ----

Expr StatementParser::pattern_to_expression(Pattern pattern) {
    return orvik::platform::grow_stack_if_needed([&]() -> Expr {
        const TextRange range = pattern.range();
        switch (pattern.kind()) {
            case ast::NodeKind::PatternMatchValue: return pattern.as<ast::PatternMatchValue>()->value;
            case ast::NodeKind::PatternMatchSingleton: {
                ast::SingletonConstant value = pattern.as<ast::PatternMatchSingleton>()->value;
                if (value == ast::SingletonConstant::None) return p.make<ast::ExprNoneLiteral>(range);
                return p.make<ast::ExprBooleanLiteral>(range, value == ast::SingletonConstant::True);
            }
            case ast::NodeKind::PatternMatchSequence: {
                size_t mark = p.pending_exprs.size();
                for (Pattern element : pattern.as<ast::PatternMatchSequence>()->patterns) {
                    Expr converted = pattern_to_expression(element);
                    p.pending_exprs.push_back(converted);
                }
                return p.make<ast::ExprList>(range, p.take_from(p.pending_exprs, mark), ExpressionContext::Store);
            }
            case ast::NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                std::vector<ast::DictItem> items;
                uint32_t pairs = std::min(mapping->keys.size(), mapping->patterns.size());
                for (uint32_t i = 0; i < pairs; ++i) {
                    items.emplace_back(ast::Option<Expr>(mapping->keys[i]), pattern_to_expression(mapping->patterns[i]));
                }
                if (mapping->rest) {
                    const ast::Identifier& rest = *mapping->rest;
                    items.emplace_back(ast::Option<Expr>(),
                                       Expr(p.make<ast::ExprName>(rest.range(), rest.id, ExpressionContext::Store)));
                }
                return p.make<ast::ExprDict>(range, p.arena().copy_span(items));
            }
            case ast::NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                size_t mark = p.pending_exprs.size();
                for (Pattern positional : cls->arguments.patterns) {
                    Expr converted = pattern_to_expression(positional);
                    p.pending_exprs.push_back(converted);
                }
                std::vector<ast::Keyword> keywords;
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) {
                    keywords.emplace_back(keyword.range(), ast::Option<ast::Identifier>(keyword.attr),
                                          pattern_to_expression(keyword.pattern));
                }
                ast::Arguments arguments(cls->arguments.range(), p.take_from(p.pending_exprs, mark),
                                         p.arena().copy_span(keywords));
                return p.make<ast::ExprCall>(range, cls->cls, arguments);
            }
            case ast::NodeKind::PatternMatchStar: {
                const auto* star = pattern.as<ast::PatternMatchStar>();
                ast::ExprName* name;
                if (star->name) {
                    name = p.make<ast::ExprName>(star->name->range(), star->name->id, ExpressionContext::Store);
                } else {
                    TextRange last(TextSize(range.end().raw - 1), range.end());
                    name = p.make<ast::ExprName>(last, ast::Name("_"), ExpressionContext::Store);
                }
                return p.make<ast::ExprStarred>(range, Expr(name), ExpressionContext::Store);
            }
            case ast::NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                if (!as->pattern) {
                    if (!as->name) return p.make<ast::ExprName>(range, ast::Name("_"), ExpressionContext::Store);
                    return p.make<ast::ExprName>(as->name->range(), as->name->id, ExpressionContext::Store);
                }
                if (!as->name) return pattern_to_expression(*as->pattern);
                return p.make<ast::ExprName>(range, ast::Name(), ExpressionContext::Invalid);
            }
            case ast::NodeKind::PatternMatchOr: {
                ast::Span<Pattern> alternatives = pattern.as<ast::PatternMatchOr>()->patterns;
                if (alternatives.size() < 2) {
                    ORVIK_UNREACHABLE("Or patterns can only be formed with at least two patterns.");
                }
                Expr left = pattern_to_expression(alternatives[0]);
                for (uint32_t i = 1; i < alternatives.size(); ++i) {
                    Expr right = pattern_to_expression(alternatives[i]);
                    left = p.make<ast::ExprBinOp>(TextRange(left.range().start(), right.range().end()), left,
                                                  ast::BinaryOperator::BitOr, right);
                }
                return left;
            }
            default: ORVIK_UNREACHABLE("pattern kind {}", static_cast<int>(pattern.kind()));
        }
    });
}

}  // namespace yarl::parser

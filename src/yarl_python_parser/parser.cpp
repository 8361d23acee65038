// The parser core: creation, token consumption, error recording, checkpoints, the driver and
// the top-level rule of each mode.
#include "yarl_python_parser/parser.h"

#include <fmt/format.h>

namespace yarl::parser {

using ast::Token;

void ProgressGuard::check(const Parser& parser) {
    uint32_t index = parser.current_token_index();
    if (last_ && *last_ == index) [[unlikely]] {
        TextRange range = parser.current_token_range();
        orvik::platform::panic(fmt::format(
            "The parser is no longer progressing. Stuck at '{}' {}:{}..{}",
            parser.source_text(range), ast::debug_name(parser.current_token_kind()),
            range.start().raw, range.end().raw));
    }
    last_ = index;
}

Parser::Parser(std::string_view source, ParseOptions options, TextSize start_offset)
    : tokens_(source, options.mode, start_offset),
      source_(source),
      arena_(std::make_unique<ast::Arena>()),
      start_offset_(start_offset),
      options_(options) {
    pending_exprs.reserve(16);
    pending_stmts.reserve(32);
}

std::string_view Parser::source_text(TextRange range) const {
    ORVIK_ASSERT(range.end().raw <= source_.size());
    return range.slice(source_);
}

// ---- Consuming tokens ----

void Parser::skip_consumed(TokenKind kind) {
    if (kind != TokenKind::Newline && kind != TokenKind::Dedent && kind != TokenKind::Semi) {
        prev_token_end_ = current_token_range().end();
    }
    tokens_.bump();
    ++current_token_index_;
}

void Parser::bump(TokenKind kind) {
    ORVIK_ASSERT_MSG(current_token_kind() == kind, "expected to consume {}, found {}",
                     ast::debug_name(kind), ast::debug_name(current_token_kind()));
    skip_consumed(kind);
}

void Parser::bump_any() {
    TokenKind kind = current_token_kind();
    ORVIK_ASSERT(kind != TokenKind::EndOfFile);
    skip_consumed(kind);
}

void Parser::bump_soft_keyword_as_identifier() {
    ORVIK_ASSERT(at_soft_keyword());
    prev_token_end_ = current_token_range().end();
    tokens_.bump_as(TokenKind::Identifier);
    ++current_token_index_;
}

bool Parser::eat(TokenKind kind) {
    if (current_token_kind() != kind) return false;
    skip_consumed(kind);
    return true;
}

void Parser::expect(TokenKind kind) {
    if (eat(kind)) return;
    add_error(ParseErrorType::expected_token(kind, current_token_kind()), current_token_range());
}

ParserCheckpoint Parser::checkpoint() const {
    return ParserCheckpoint{tokens_.checkpoint(), errors_.size(),      unsupported_.size(),
                            current_token_index_, prev_token_end_, recovery_context_};
}

void Parser::rewind(const ParserCheckpoint& checkpoint) {
    tokens_.rewind(checkpoint.tokens);
    if (errors_.size() > checkpoint.error_count) {
        errors_.erase(errors_.begin() + static_cast<std::ptrdiff_t>(checkpoint.error_count),
                      errors_.end());
    }
    if (unsupported_.size() > checkpoint.unsupported_count) {
        unsupported_.erase(
            unsupported_.begin() + static_cast<std::ptrdiff_t>(checkpoint.unsupported_count),
            unsupported_.end());
    }
    current_token_index_ = checkpoint.current_token_index;
    prev_token_end_ = checkpoint.prev_token_end;
    recovery_context_ = checkpoint.recovery_context;
}

// ---- Errors ----

void Parser::add_error(ParseErrorType error, TextRange range) {
    if (!errors_.empty() && errors_.back().range.start() == range.start()) return;
    errors_.push_back(ParseError{std::move(error), range});
}

void Parser::add_unsupported_syntax_error(UnsupportedSyntaxKind kind, TextRange range,
                                          uint8_t sub_kind) {
    unsupported_.push_back(UnsupportedSyntaxError{kind, sub_kind, range, target_version(), {}});
}

// ---- The driver ----

namespace {

// The parser's errors and the lexer's, by start offset; at equal starts the lexer's error
// stays and the parser's is dropped.
std::vector<ParseError> merge_errors(std::vector<ParseError> parse_errors,
                                     std::vector<LexicalError> lexical) {
    if (lexical.empty()) return parse_errors;
    std::vector<ParseError> merged;
    merged.reserve(parse_errors.size() + lexical.size());
    size_t p = 0;
    size_t l = 0;
    auto take_lexical = [&] {
        TextRange range = lexical[l].range;
        merged.push_back(ParseError{ParseErrorType::lexical(std::move(lexical[l])), range});
        ++l;
    };
    while (p < parse_errors.size() && l < lexical.size()) {
        TextSize ps = parse_errors[p].range.start();
        TextSize ls = lexical[l].range.start();
        if (ps < ls) {
            merged.push_back(std::move(parse_errors[p++]));
        } else if (ps == ls) {
            ++p;
            take_lexical();
        } else {
            take_lexical();
        }
    }
    while (p < parse_errors.size()) merged.push_back(std::move(parse_errors[p++]));
    while (l < lexical.size()) take_lexical();
    return merged;
}

}  // namespace

Parsed<ast::Root> Parser::parse() && {
    ast::Root root = orvik::platform::grow_stack_if_needed([&] { return parse_mode_root(); });
    if (current_token_kind() != TokenKind::EndOfFile) {
        orvik::platform::panic("Parser should be at the end of the file.");
    }
    auto [tokens, lexical] = tokens_.finish();
    ORVIK_ASSERT(!tokens.empty() && tokens.back().kind == TokenKind::EndOfFile);
    tokens.pop_back();
    tokens.shrink_to_fit();
    std::vector<ParseError> errors = merge_errors(std::move(errors_), std::move(lexical));
    return Parsed<ast::Root>(std::move(arena_), root, std::move(tokens), std::move(errors),
                             std::move(unsupported_));
}

ast::Root Parser::parse_mode_root() {
    switch (options_.mode) {
        case Mode::Module:
        case Mode::Ipython: {
            size_t mark = pending_stmts.size();
            parse_list(RecoveryContextKind::ModuleStatements,
                       [&] { pending_stmts.push_back(parse_statement()); });
            ast::Span<ast::Stmt> body = take_from(pending_stmts, mark);
            bump(TokenKind::EndOfFile);
            TextRange range(start_offset_, current_token_range().end());
            return make<ast::RootModule>(range, body);
        }
        case Mode::Expression:
        case Mode::ParenthesizedExpression: {
            TextSize start = current_token_start();
            Expr body = parse_expression_list({}).expr;
            // A missing expression lies at the end of the last token before it (or at 0).
            if (body.range().start() < start) start = body.range().start();
            eat(TokenKind::Newline);
            if (!at(TokenKind::EndOfFile)) {
                add_error(ParseErrorTag::UnexpectedExpressionToken, current_token_range());
                ProgressGuard progress;
                while (!at(TokenKind::EndOfFile)) {
                    progress.check(*this);
                    bump_any();
                }
            }
            bump(TokenKind::EndOfFile);
            return make<ast::RootExpression>(node_range(start), body);
        }
    }
    ORVIK_UNREACHABLE("unknown mode");
}

}  // namespace yarl::parser

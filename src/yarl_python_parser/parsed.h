// What a parse returns: the tree (in its own arena), every token, the syntax errors and the
// records of syntax the target version lacks.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/tree.h"
#include "yarl_python_parser/parse_error.h"

namespace yarl::parser {

// `R` is `ast::Root` (either root), `ast::RootModule` or `ast::RootExpression`. The tree's
// texts may point into the parsed source: the caller keeps the source alive as long as the
// result. Move-only.
template <class R>
class Parsed {
    static_assert(std::is_same_v<R, ast::Root> || std::is_same_v<R, ast::RootModule> ||
                  std::is_same_v<R, ast::RootExpression>);

public:
    Parsed(std::unique_ptr<ast::Arena> arena, ast::Root root, std::vector<ast::Token> tokens,
           std::vector<ParseError> errors, std::vector<UnsupportedSyntaxError> unsupported)
        : arena_(std::move(arena)),
          root_(root),
          tokens_(std::move(tokens)),
          errors_(std::move(errors)),
          unsupported_(std::move(unsupported)) {
        if constexpr (!std::is_same_v<R, ast::Root>) ORVIK_ASSERT(root_.is<R>());
    }

    // The root handle, or the narrowed root node.
    decltype(auto) syntax() const {
        if constexpr (std::is_same_v<R, ast::Root>) {
            return root_;
        } else {
            return static_cast<const R&>(*root_.as<R>());
        }
    }
    ast::Root root() const { return root_; }
    // Every token in source order, trivia included, the end of file excluded.
    const std::vector<ast::Token>& tokens() const { return tokens_; }
    // Parse and lexical errors, merged by start offset.
    const std::vector<ParseError>& errors() const { return errors_; }
    const std::vector<UnsupportedSyntaxError>& unsupported_syntax_errors() const {
        return unsupported_;
    }
    // Valid syntax: no errors (unsupported-syntax records do not count).
    bool is_valid() const { return errors_.empty(); }
    ast::Arena& arena() const { return *arena_; }

    // The same result narrowed to a module root, or nothing when the root is an expression.
    std::optional<Parsed<ast::RootModule>> try_into_module() && {
        return std::move(*this).template narrow<ast::RootModule>();
    }
    std::optional<Parsed<ast::RootExpression>> try_into_expression() && {
        return std::move(*this).template narrow<ast::RootExpression>();
    }

    // Itself when valid, else its first error (the rest is dropped).
    std::expected<Parsed, ParseError> into_checked() && {
        if (errors_.empty()) return std::move(*this);
        return std::unexpected(std::move(errors_.front()));
    }

private:
    template <class>
    friend class Parsed;

    template <class T>
    std::optional<Parsed<T>> narrow() && {
        if (!root_.is<T>()) return std::nullopt;
        return Parsed<T>(std::move(arena_), root_, std::move(tokens_), std::move(errors_),
                         std::move(unsupported_));
    }

    std::unique_ptr<ast::Arena> arena_;
    ast::Root root_;
    std::vector<ast::Token> tokens_;
    std::vector<ParseError> errors_;
    std::vector<UnsupportedSyntaxError> unsupported_;
};

}  // namespace yarl::parser

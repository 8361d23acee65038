// Questions about expressions and nodes that read the tree and change nothing: parameters and
// call arguments in source order, whether a predicate holds for a sub-expression, binding
// strength, dotted names, the names an assignment target stores.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"

namespace yarl::ast {

// Range-for over a source with `std::optional<Item> next()`.
struct PullSentinel {};
template <class Source, class Item>
class PullIterator {
public:
    PullIterator(Source* source) : source_(source), current_(source->next()) {}
    Item operator*() const { return *current_; }
    PullIterator& operator++() {
        current_ = source_->next();
        return *this;
    }
    bool operator==(PullSentinel) const { return !current_.has_value(); }

private:
    Source* source_;
    std::optional<Item> current_;
};

// One parameter: from one of the three lists (with its default) or a variadic one.
class AnyParameterRef {
public:
    explicit AnyParameterRef(const ParameterWithDefault* p) : with_default_(p) {}
    explicit AnyParameterRef(const Parameter* p) : variadic_(p) {}

    bool is_variadic() const { return variadic_ != nullptr; }
    // Null for `*args` and `**kwargs`.
    const ParameterWithDefault* with_default() const { return with_default_; }
    const Parameter& parameter() const { return variadic_ ? *variadic_ : with_default_->parameter; }
    TextRange range() const { return variadic_ ? variadic_->range() : with_default_->range(); }

private:
    const ParameterWithDefault* with_default_ = nullptr;
    const Parameter* variadic_ = nullptr;
};

// Every parameter once, in source order: the three lists chained, and `*args` and `**kwargs`
// merged in by start offset.
class ParametersSourceOrder {
public:
    explicit ParametersSourceOrder(const Parameters& parameters) : p_(&parameters) {}
    std::optional<AnyParameterRef> next();

    PullIterator<ParametersSourceOrder, AnyParameterRef> begin() { return {this}; }
    PullSentinel end() { return {}; }

private:
    const ParameterWithDefault* peek_chain();
    const Parameter* peek_variadic();

    const Parameters* p_;
    uint8_t list_ = 0;     // 0 posonlyargs, 1 args, 2 kwonlyargs, 3 done
    uint32_t position_ = 0;
    uint8_t variadic_ = 0;  // 0 vararg, 1 kwarg, 2 done
};

// A positional argument or a keyword argument.
class ArgOrKeyword {
public:
    explicit ArgOrKeyword(Expr arg) : arg_(arg) {}
    explicit ArgOrKeyword(const Keyword* keyword) : keyword_(keyword) {}

    bool is_keyword() const { return keyword_ != nullptr; }
    // Only for a positional argument.
    Expr arg() const {
        ORVIK_ASSERT(keyword_ == nullptr);
        return arg_;
    }
    // Only for a keyword argument.
    const Keyword& keyword() const {
        ORVIK_ASSERT(keyword_ != nullptr);
        return *keyword_;
    }
    TextRange range() const { return keyword_ ? keyword_->range() : arg_.range(); }

private:
    Expr arg_;
    const Keyword* keyword_ = nullptr;
};

// Every positional and keyword argument once, in source order: a keyword comes before the next
// positional argument only when it starts strictly before it.
class ArgumentsSourceOrder {
public:
    explicit ArgumentsSourceOrder(const Arguments& arguments) : a_(&arguments) {}
    std::optional<ArgOrKeyword> next();

    PullIterator<ArgumentsSourceOrder, ArgOrKeyword> begin() { return {this}; }
    PullSentinel end() { return {}; }

private:
    const Arguments* a_;
    uint32_t next_arg_ = 0;
    uint32_t next_keyword_ = 0;
};

// Whether the predicate holds for the expression or for an expression nested in it; depth
// first, the expression itself first, its children in field order (a dict item's value
// before its key). Stops at the first true.
bool any_subexpression(Expr expr, FunctionRef<bool(Expr)> predicate);

// Binding strength from 0 (loosest: escape commands) to 20 (atoms, displays, literals).
struct ExprPrecedence {
    uint8_t level;

    static ExprPrecedence from_expr(Expr expr);
    constexpr auto operator<=>(const ExprPrecedence&) const = default;
};

// The segments of a name or of an attribute chain rooted in a name (a.b.c), as views of the
// tree's texts. Up to 8 segments are held without an allocation.
class DottedName {
public:
    static std::optional<DottedName> from_expr(Expr expr);

    uint32_t size() const { return size_; }
    std::string_view operator[](uint32_t i) const {
        ORVIK_ASSERT(i < size_);
        return heap_.empty() ? inline_[i] : heap_[i];
    }
    // The segments joined by ".".
    std::string to_string() const;
    bool operator==(std::string_view dotted) const { return to_string() == dotted; }

private:
    static constexpr uint32_t kInline = 8;
    std::array<std::string_view, kInline> inline_{};
    std::vector<std::string_view> heap_;
    uint32_t size_ = 0;
};

// Hands `stored` the `id` of every name in Store context anywhere inside the expression (in
// comprehensions, lambdas and f-string fields too); literal texts and attribute names are not
// names.
void collect_stored_names(Expr expr, FunctionRef<void(Name)> stored);

template <class Set>
void collect_stored_names(Expr expr, Set& names) {
    collect_stored_names(expr, [&](Name name) { names.insert(name); });
}

}  // namespace yarl::ast

// The argument shapes of the builtin kinds' methods: exactly one positional argument, one or two
// positional arguments, at most one. Every path consumes the arguments; on an error they are
// released before the TypeError is returned.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "orvik/args/arg_values.h"
#include "orvik/errors/exception_private.h"
#include "orvik/errors/run_error.h"

namespace orvik {

// Exactly one positional argument, else TypeError "{}() takes exactly one argument ({} given)".
inline std::expected<Value, RunError> take_one_arg(ArgValues&& args, std::string_view name, Heap& heap) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value v = one->a;
        args.form = args::Empty{};
        return v;
    }
    const size_t given = args.positional_count();
    drop_with_heap(std::move(args), heap);
    return std::unexpected(type_error_arg_count(name, 1, given));
}

// One or two positional arguments, else TypeError "{} expected at most 2 arguments, got {}" /
// "{} expected at least 1 argument, got 0".
inline std::expected<std::pair<Value, std::optional<Value>>, RunError> take_one_or_two(ArgValues&& args,
                                                                                       std::string_view name,
                                                                                       Heap& heap) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value a = one->a;
        args.form = args::Empty{};
        return std::pair<Value, std::optional<Value>>(a, std::nullopt);
    }
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        const Value a = two->a, b = two->b;
        args.form = args::Empty{};
        return std::pair<Value, std::optional<Value>>(a, b);
    }
    const size_t given = args.positional_count();
    drop_with_heap(std::move(args), heap);
    if (given == 0) return std::unexpected(type_error_at_least_args(name, 1, 0));
    return std::unexpected(type_error_at_most_args(name, 2, given));
}

// No argument or one positional argument, else TypeError "{} expected at most 1 argument, got {}".
inline std::expected<std::optional<Value>, RunError> take_at_most_one(ArgValues&& args, std::string_view name,
                                                                      Heap& heap) {
    if (args.is_empty()) return std::optional<Value>();
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value a = one->a;
        args.form = args::Empty{};
        return std::optional<Value>(a);
    }
    const size_t given = args.positional_count();
    drop_with_heap(std::move(args), heap);
    return std::unexpected(type_error_at_most_args(name, 1, given));
}

}  // namespace orvik

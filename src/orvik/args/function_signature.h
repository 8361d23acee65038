// The parameters of a prepared function as the argument binder needs them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvik/value/value.h"

namespace orvik {

struct FunctionSignature {
    // Each list is absent when empty; the keyword-only names and their default indexes are
    // present together, only when there is a keyword-only parameter.
    std::optional<std::vector<StringId>> positional_only;
    uint32_t positional_only_defaults = 0;  // how many of them have a default
    std::optional<std::vector<StringId>> params;
    uint32_t param_defaults = 0;
    std::optional<StringId> var_args;
    std::optional<std::vector<StringId>> keyword_only;
    // Per keyword-only parameter, the index of its default among the keyword-only defaults.
    std::optional<std::vector<std::optional<uint32_t>>> keyword_only_defaults;
    std::optional<StringId> var_kwargs;

    FunctionSignature() = default;  // the empty signature of a class body
    FunctionSignature(std::vector<StringId> positional_only_names, uint32_t positional_only_default_count,
                      std::vector<StringId> param_names, uint32_t param_default_count,
                      std::optional<StringId> var_args_name, std::vector<StringId> keyword_only_names,
                      std::vector<std::optional<uint32_t>> keyword_only_default_indexes,
                      std::optional<StringId> var_kwargs_name)
        : positional_only_defaults(positional_only_default_count),
          param_defaults(param_default_count),
          var_args(var_args_name),
          var_kwargs(var_kwargs_name) {
        if (!positional_only_names.empty()) positional_only = std::move(positional_only_names);
        if (!param_names.empty()) params = std::move(param_names);
        if (!keyword_only_names.empty()) {
            keyword_only = std::move(keyword_only_names);
            keyword_only_defaults = std::move(keyword_only_default_indexes);
        }
    }
};

}  // namespace orvik

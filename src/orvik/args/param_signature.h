// The parameters of a compiled Python function, as its callers bind them.
//
// A function's namespace starts with its parameter slots in this order: the positional-only
// parameters, the positional-or-keyword parameters, the `*args` tuple, the keyword-only
// parameters, the `**kwargs` dict; its other locals follow. Scope preparation numbers the slots
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvik/args/function_signature.h"
#include "orvik/value/value.h"

namespace orvik {

// How a signature binds: only positional-or-keyword parameters without defaults, the same with
// some trailing defaults, or anything else.
enum class BindKind : uint8_t { Simple, SimpleWithDefaults, General };

struct ParamSignature {
    // An empty list stands for an absent one.
    std::vector<StringId> pos_only_names;
    std::vector<StringId> args_names;
    std::vector<StringId> kw_only_names;
    // One entry per keyword-only parameter: the index of its default among the keyword-only
    // defaults (numbered 0, 1, ... in declaration order), or none.
    std::vector<std::optional<uint32_t>> kw_only_default_map;
    std::optional<StringId> var_args_name;
    std::optional<StringId> var_kwargs_name;
    uint64_t pos_only_defaults_count = 0;
    uint64_t args_defaults_count = 0;

    // The signature with its invariants: the default map is kept only with keyword-only names.
    static ParamSignature make(std::vector<StringId> pos_only, uint64_t pos_only_defaults,
                               std::vector<StringId> args, uint64_t args_defaults,
                               std::optional<StringId> var_args, std::vector<StringId> kw_only,
                               std::vector<std::optional<uint32_t>> kw_only_defaults,
                               std::optional<StringId> var_kwargs);

    // The signature the scope preparation made for a function.
    static ParamSignature from_prepared(const FunctionSignature& prepared);

    size_t pos_only_count() const { return pos_only_names.size(); }
    size_t args_count() const { return args_names.size(); }
    size_t kw_only_count() const { return kw_only_names.size(); }
    bool has_var_args() const { return var_args_name.has_value(); }
    bool has_var_kwargs() const { return var_kwargs_name.has_value(); }
    // P + A: the parameters that take positional values.
    size_t positional_count() const { return pos_only_names.size() + args_names.size(); }
    // Every parameter slot: P + A + va + K + vk.
    size_t slot_count() const {
        return positional_count() + has_var_args() + kw_only_names.size() + has_var_kwargs();
    }
    // Defaults the function object carries: pd + ad + the keyword-only defaults.
    size_t default_count() const;

    // Computed on first use and kept.
    BindKind bind_kind() const {
        if (bind_kind_ == kUnset) [[unlikely]]
            bind_kind_ = static_cast<uint8_t>(compute_bind_kind());
        return static_cast<BindKind>(bind_kind_);
    }
    bool bind_kind_computed() const { return bind_kind_ != kUnset; }

private:
    static constexpr uint8_t kUnset = 0xFF;
    BindKind compute_bind_kind() const;
    mutable uint8_t bind_kind_ = kUnset;
};

}  // namespace orvik

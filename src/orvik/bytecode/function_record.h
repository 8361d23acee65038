// The record of a compiled function, stored in the run's interned data under its FunctionId.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/args/function_signature.h"
#include "orvik/args/param_signature.h"
#include "orvik/bytecode/code.h"
#include "orvik/source/code_range.h"
#include "orvik/value/value.h"

namespace orvik {

// A cell variable's local slot and, when the cell belongs to a parameter, that parameter's
// position (its value is copied into the new cell when a frame starts).
struct CellVarSlot {
    uint16_t slot = 0;
    std::optional<uint16_t> parameter;

    bool operator==(const CellVarSlot&) const = default;
};

struct FunctionRecord {
    std::shared_ptr<const Code> code;
    StringId name;
    // The qualified name ("outer.<locals>.f", "C.m") when it differs from the name; empty
    // otherwise. Reprs and `__qualname__` read it through `qualified_name`.
    std::string qualname;
    CodeRange range;               // the definition's source range
    uint32_t namespace_size = 0;   // local slots of a frame (parameters, cells, other locals)
    uint16_t default_count = 0;
    bool is_async = false;
    std::optional<FunctionId> annotate;
    std::vector<CellVarSlot> cell_var_slots;  // sorted by slot
    std::vector<uint16_t> free_var_slots;     // sorted by slot
    FunctionSignature signature;  // as the scope preparation made it

    // The qualified name, given the text of `name`.
    std::string_view qualified_name(std::string_view name_text) const {
        return qualname.empty() ? name_text : std::string_view(qualname);
    }

    // The signature as the argument binder reads it: made from `signature` on first use, unless
    // a test or a loader set it outright (`set_params`).
    const ParamSignature& params() const {
        if (!params_cache) [[unlikely]]
            params_cache = ParamSignature::from_prepared(signature);
        return *params_cache;
    }
    void set_params(ParamSignature p) { params_cache = std::move(p); }
    mutable std::optional<ParamSignature> params_cache;
};

}  // namespace orvik

// Scope name tables: a scope's names in the order they were met, each with its dense slot
// number (its position). The run's global-name table and every function's slot table are
// NameMaps.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "orvik/bytecode/compile_error.h"
#include "orvik/value/value.h"

namespace orvik {

class NameMap {
public:
    static constexpr size_t kMaxNames = 65536;

    // The slot of a name already in the table.
    std::optional<uint16_t> slot_of(StringId name) const {
        auto it = slots_.find(name.value);
        if (it == slots_.end()) return std::nullopt;
        return it->second;
    }

    // The slot of a name, added at the end when new. A full table refuses a new name with
    // "too many distinct names in scope; maximum is 65536 per scope" at `position`.
    CompileResult<uint16_t> slot_for(StringId name, const CodeRange& position);

    // A slot for `name` at the end that lookups do not find (a function's cell and free
    // variables, which scope preparation finds through its own maps), with the same limit.
    CompileResult<uint16_t> append_unindexed(StringId name, const CodeRange& position);

    // The name of each slot, in slot order.
    const std::vector<StringId>& names() const { return names_; }
    size_t size() const { return names_.size(); }

    // Drops the names from `length` on (a failed compilation hands back what it added).
    // A name's lookup entry goes only with the slot it names.
    void truncate(size_t length);

private:
    std::vector<StringId> names_;
    std::unordered_map<uint32_t, uint16_t> slots_;
};

}  // namespace orvik

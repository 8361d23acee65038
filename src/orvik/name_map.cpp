#include "orvik/name_map.h"

#include <fmt/format.h>

namespace orvik {

CompileResult<uint16_t> NameMap::slot_for(StringId name, const CodeRange& position) {
    if (auto slot = slot_of(name)) return *slot;
    if (names_.size() >= kMaxNames) {
        return std::unexpected(CompileError{
            fmt::format("too many distinct names in scope; maximum is {} per scope", kMaxNames),
            position, ExcType::SyntaxError});
    }
    const auto slot = static_cast<uint16_t>(names_.size());
    names_.push_back(name);
    slots_.emplace(name.value, slot);
    return slot;
}

void NameMap::truncate(size_t length) {
    while (names_.size() > length) {
        slots_.erase(names_.back().value);
        names_.pop_back();
    }
}

}  // namespace orvik

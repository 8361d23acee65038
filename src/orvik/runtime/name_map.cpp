#include "orvik/runtime/name_map.h"

#include <fmt/format.h>

namespace orvik {

namespace {

CompileError too_many_names(const CodeRange& position) {
    return CompileError{
        fmt::format("too many distinct names in scope; maximum is {} per scope", NameMap::kMaxNames),
        position, ExcType::SyntaxError};
}

}  // namespace

CompileResult<uint16_t> NameMap::slot_for(StringId name, const CodeRange& position) {
    if (auto slot = slot_of(name)) return *slot;
    if (names_.size() >= kMaxNames) return std::unexpected(too_many_names(position));
    const auto slot = static_cast<uint16_t>(names_.size());
    names_.push_back(name);
    slots_.emplace(name.value, slot);
    return slot;
}

CompileResult<uint16_t> NameMap::append_unindexed(StringId name, const CodeRange& position) {
    if (names_.size() >= kMaxNames) return std::unexpected(too_many_names(position));
    names_.push_back(name);
    return static_cast<uint16_t>(names_.size() - 1);
}

void NameMap::truncate(size_t length) {
    while (names_.size() > length) {
        auto it = slots_.find(names_.back().value);
        if (it != slots_.end() && it->second == names_.size() - 1) slots_.erase(it);
        names_.pop_back();
    }
}

}  // namespace orvik

// `static_dunder_all`: a module's `__all__` when one plain assignment declares it statically
// (sorted, without repeats), else none.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/program_file/program_file.h"
#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

struct StaticDunderAllQuery {
    using Key = ProgramFile;
    using Value = std::optional<std::vector<CompactName>>;
    static constexpr std::string_view kDebugName = "zu_python_core::static_dunder_all::static_dunder_all";
    static Value execute(yarl::query::Database& db, ProgramFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

inline const std::optional<std::vector<CompactName>>& static_dunder_all(yarl::query::Database& db, ProgramFile file) {
    return yarl::query::fetch<StaticDunderAllQuery>(db, file);
}

}  // namespace zu::core

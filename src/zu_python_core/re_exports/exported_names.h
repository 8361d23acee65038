// `exported_names`: the names a star import (`from m import *`) of a module brings in, sorted
// by bytes. A statically known `__all__` is the answer; otherwise the module's top-level
// bindings are collected: every one of them when `__all__` is bound in a way that cannot be
// read statically, else the public ones (no leading underscore), leaving out a stub's imports
// that are not written in the re-exporting form.
#pragma once

#include <string_view>
#include <vector>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/program_file/program_file.h"
#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

using ExportedNames = std::vector<CompactName>;

struct ExportedNamesQuery {
    using Key = ProgramFile;
    using Value = ExportedNames;
    static constexpr std::string_view kDebugName = "zu_python_core::re_exports::exported_names";
    static Value execute(yarl::query::Database& db, ProgramFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
    // Star imports that lead back into a module being collected start from no names; the
    // names only grow from pass to pass, so the cycle settles.
    static Value cycle_initial(yarl::query::Database&, const ProgramFile&, uint64_t) { return {}; }
    static size_t heap_size(const Value& names) { return names.capacity() * sizeof(CompactName); }
};

inline const ExportedNames& exported_names(yarl::query::Database& db, ProgramFile file) {
    return yarl::query::fetch<ExportedNamesQuery>(db, file);
}

}  // namespace zu::core

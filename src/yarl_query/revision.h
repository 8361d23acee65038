// Revisions and durabilities.
//
// The database counts revisions: every input write starts a new one. A durability says how
// rarely an input is expected to change (0 often, 3 never); the database remembers, per
// durability, the last revision in which an input of that durability or a higher one changed,
// so that a result that read only durable inputs is confirmed without walking its
// dependencies.
#pragma once

#include <cstdint>
#include <string_view>

namespace yarl::query {

using Revision = uint64_t;

// The revision of a new database. Revision 0 is "before anything", the changed-at revision
// of a result that read nothing.
inline constexpr Revision kFirstRevision = 1;

enum class Durability : uint8_t {
    Low = 0,
    Medium = 1,
    High = 2,
    // Never changes: reading it adds no dependency, and writing it stops the worker.
    Constant = 3,
};
inline constexpr int kDurabilityCount = 4;

constexpr Durability min_durability(Durability a, Durability b) { return a < b ? a : b; }

constexpr std::string_view durability_name(Durability d) {
    switch (d) {
        case Durability::Low: return "Low";
        case Durability::Medium: return "Medium";
        case Durability::High: return "High";
        case Durability::Constant: return "Constant";
    }
    return "?";
}

// A field's bookkeeping: the revision of its last change and its durability.
struct Stamp {
    Revision changed_at = 0;
    Durability durability = Durability::Low;
};

}  // namespace yarl::query

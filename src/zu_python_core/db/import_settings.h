// The import settings the checker's database carries: two module glob sets (which unresolved
// imports go unreported, which imports are dynamic) and four flags the index does not read.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "zu_module_resolver/module_name/module_name.h"

namespace zu::core {

enum class ModuleGlobMatch : uint8_t { NoMatch = 0, Included = 1, Excluded = 2 };

// An ordered list of module globs; the last glob that matches a name decides.
// Least form: nothing in the system builds a set with globs, so only the empty set can be made
// and no glob text is ever compiled.
class ModuleGlobSet {
public:
    struct Glob {
        std::string text;
        bool exclude = false;
    };

    static ModuleGlobSet empty() { return ModuleGlobSet(); }

    // The empty set answers NoMatch for every name.
    ModuleGlobMatch matches(const zu::resolver::ModuleName& name) const;
    const std::vector<Glob>& globs() const { return globs_; }

private:
    ModuleGlobSet() = default;
    std::vector<Glob> globs_;
};

struct ImportSettings {
    ModuleGlobSet unreported_import_globs = ModuleGlobSet::empty();
    ModuleGlobSet dynamic_import_globs = ModuleGlobSet::empty();
    std::array<bool, 4> flags{};
};

}  // namespace zu::core

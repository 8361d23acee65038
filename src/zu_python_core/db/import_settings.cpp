#include "zu_python_core/db/import_settings.h"

namespace zu::core {

ModuleGlobMatch ModuleGlobSet::matches(const zu::resolver::ModuleName&) const {
    // No set with globs can be built (see the header), so the engine is never consulted.
    return ModuleGlobMatch::NoMatch;
}

}  // namespace zu::core

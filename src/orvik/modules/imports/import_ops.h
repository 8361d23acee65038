// The import instructions' services: LoadModule, LoadSubmodule, LoadAttrImport and the three
// modes of ImportStar. Each takes the machine as the loop left it (SYNCed) and answers the way
// the loop goes on, as the other loop services do.
#pragma once

#include <cstdint>

#include "orvik/bytecode/vm/loop_services.h"

namespace orvik {

LoopStep load_module_op(VM& vm, StringId name);
LoopStep load_submodule_op(VM& vm, StringId attr, StringId full);
LoopStep load_attr_import_op(VM& vm, StringId name);
LoopStep import_star_op(VM& vm, uint8_t mode);

// A host attribute lookup that failed with AttributeError while an import instruction ran: the
// ImportError of `from m import name` (LoadAttrImport) or the ModuleNotFoundError of the
// submodule (LoadSubmodule); any other error, or at any other instruction, unchanged.
RunError refine_import_lookup_error(RunError error, std::string_view name, const VM& vm);

}  // namespace orvik

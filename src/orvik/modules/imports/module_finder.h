// The module finder: what the import instructions ask for a name. A module comes from the
// builtin modules (built afresh for every import), the module registry, the three frozen modules
// whose source the worker keeps, or else from the host through the `Import` operating-system
// call; the other names of the standard module table never reach the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

// The 33 names of the standard module table (sorted byte-wise).
bool is_standard_module_name(std::string_view name);

// A module kept as Python source inside the worker.
struct FrozenModule {
    std::string_view name;
    std::string_view file_name;
    std::string_view source;
};
const FrozenModule* find_frozen_module(std::string_view name);
// "<stdlib>/" + the file name.
std::string frozen_module_path(const FrozenModule& module);

// What a module object with a file tells the import machinery.
struct ModuleFileInfo {
    std::string name;
    std::string file;
    std::optional<std::vector<std::string>> search_paths;  // present for packages (`__path__`)
    bool initializing = false;
    bool is_stdlib = false;
};
std::optional<ModuleFileInfo> module_file_info(VM& vm, Value value);

// The search path of a top-level import: the run's current directory.
std::vector<std::string> top_level_search_path(VM& vm);

// `import name` (LoadModule).
CallOutcome import_module(VM& vm, std::string_view name);
// `import parent.attr` (LoadSubmodule) for a parent that is a module with a file; none for any
// other parent, which the caller reads the attribute of.
std::optional<CallOutcome> import_file_submodule(VM& vm, Value parent, std::string_view full);
// `from module import attr` after reading the attribute failed: none when the module has no
// file.
std::optional<CallOutcome> import_submodule_for_from(VM& vm, Value module, std::string_view attr);

// Loads a module from its source: registers a new module object, pushes it and then the frame of
// its body (frame pushed), or gives the compile error with the module unregistered.
CallOutcome load_module_from_source(VM& vm, std::string name, std::string path, RcStr source);

}  // namespace orvik

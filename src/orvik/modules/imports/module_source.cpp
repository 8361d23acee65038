#include "orvik/modules/imports/module_source.h"

#include <utility>

#include "orvik/bytecode/vm/name_context.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/source/source_entry.h"

namespace orvik {

std::expected<void, RunError> run_module_source(VM& vm, std::string_view path, RcStr source, HeapId namespace_id) {
    NameContext::Scopes scopes;
    scopes.globals = namespace_id;
    vm.heap.inc_ref(namespace_id);
    auto pushed = parse_source(vm, SourceKind::Module, std::move(source), kOwnNamespace, new NameContext{scopes}, path);
    if (!pushed) return std::unexpected(std::move(pushed.error()));
    vm.frame.is_initializer = true;  // its return completes the import
    return {};
}

}  // namespace orvik

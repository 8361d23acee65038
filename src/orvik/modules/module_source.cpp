#include "orvik/modules/module_source.h"

#include "orvik/bytecode/vm/native_calls.h"

namespace orvik {

std::expected<void, RunError> run_module_source(VM&, std::string_view, RcStr, HeapId) {
    return std::unexpected(not_available_error("running a module's source"));
}

}  // namespace orvik

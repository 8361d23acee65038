// The native callees whose subsystems this build does not have yet. Each ends the run with an
// internal error that names what is missing, after releasing the arguments. An owner deletes its
// entry here and defines the function in its own file.
#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/module_functions.h"

namespace orvik {

// One dispatcher per module of `FunctionModule`.
static_assert(std::tuple_size_v<ModuleDispatchTable> == kFunctionModuleCount);

RunError not_available_error(std::string_view what) {
    return RunError::internal(fmt::format("{} is not available in this build yet", what));
}

namespace {

template <class R>
R pending(VM& vm, ArgValues&& args, std::string_view what) {
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(not_available_error(what));
}

}  // namespace

#define ORVIK_PENDING_MODULE(lower, form)                                                            \
    form dispatch_##lower(VM& vm, uint32_t, ArgValues&& args) {                                     \
        return pending<form>(vm, std::move(args), "the functions of module " #lower);               \
    }

ORVIK_PENDING_MODULE(decimal, ValueResult)

#undef ORVIK_PENDING_MODULE


}  // namespace orvik

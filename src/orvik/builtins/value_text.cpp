#include "orvik/builtins/value_text.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/stopgap_protocols.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/objects/class_object.h"
#include "orvik/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/exception.h"
#include "orvik/types/range.h"
#include "orvik/types/str_value.h"

namespace orvik {

std::expected<std::string, RunError> value_text(VM& vm, Value v, bool repr) {
    // The texts are the machine's until the representation writers serve them.
    return repr ? stopgap::repr(vm, v) : stopgap::str(vm, v);
}

std::expected<Value, RunError> py_str(VM& vm, Value v) {
    if (str_value_text(v, vm.heap, vm.interns)) return clone_value(v, vm.heap);
    std::expected<std::string, RunError> text = value_text(vm, v, false);
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_slice(*text, vm.heap);
}

std::expected<Value, RunError> py_repr(VM& vm, Value v) {
    std::expected<std::string, RunError> text = value_text(vm, v, true);
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_slice(*text, vm.heap);
}

}  // namespace orvik

#include "orvik/bytecode/vm/operand_errors.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/class_generation.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"

namespace orvik {

RunError abs_operand_error(VM& vm, Value operand) {
    return RunError::exc(ExcType::TypeError, fmt::format("bad operand type for abs(): '{}'", value_type_name(vm, operand)));
}

RunError round_missing_method_error(VM& vm, Value operand) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("type {} doesn't define {} method", value_type_name(vm, operand), "__round__"));
}

std::optional<RunError> match_class_arity_error(VM& vm, uint64_t given, Value cls, uint64_t accepted) {
    if (accepted >= given) return std::nullopt;
    std::string name;
    if (auto type = as_builtin_type(cls)) {
        name = type_name(*type);
    } else if (cls.is_ref() && cls.entry()->kind() == HeapKind::Class) {
        name = cls.entry()->data<Class>().name.view();
    } else {
        name = value_type_name(vm, cls);
    }
    return RunError::exc(ExcType::TypeError, fmt::format("{}() accepts {} positional sub-pattern{} ({} given)", name,
                                                         accepted, accepted == 1 ? "" : "s", given));
}

RunError value_error_from_string(std::string message) {
    message.shrink_to_fit();
    return RunError::exc(ExcType::ValueError, std::move(message));
}

std::expected<void, RunError> class_namespace_set_item(VM& vm, Value cls, Value key, Value value) {
    ORVIK_ASSERT(cls.is_ref() && cls.entry()->kind() == HeapKind::Class);
    const std::optional<std::string_view> text = str_value_text(key, vm.heap, vm.interns);
    const auto refuse = [&](RunError error) -> std::expected<void, RunError> {
        vm.heap.release(key);
        vm.heap.release(value);
        return std::unexpected(std::move(error));
    };
    if (!text) ORVIK_UNREACHABLE("class attribute names are str values");
    if (*text == "__mro__") return refuse(attribute_error_not_writable("__mro__", "type"));
    if (*text == "__bases__" || *text == "__class__") {
        return refuse(RunError::exc(ExcType::TypeError, "type controls __class__ and __bases__"));
    }
    DictStorage& ns = cls.entry()->data<Class>().namespace_;
    // What lookups along this class, and along every class that has it in its order, find may
    // change: cached lookups are stale.
    note_class_change();
    for (DictEntry& e : ns.entries) {
        if (e.removed() || str_value_text(e.key, vm.heap, vm.interns) != text) continue;
        vm.heap.release(e.value);
        e.value = value;
        vm.heap.release(key);
        return {};
    }
    ns.append_new(key, value, str_value_hash(key, *text, vm.interns));
    return {};
}

}  // namespace orvik

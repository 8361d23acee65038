#include "orvik/builtins/value_text.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/dunder.h"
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

namespace {

std::string instance_default_repr(VM& vm, HeapEntry* e) {
    return fmt::format("<__main__.{} object at {:#x}>", class_name(vm, e->data<Instance>().class_id),
                       uint64_t{e->heap_id().value} * 32 + 0x10000);
}

// The text of an instance through its special methods: `__str__` falls back to `__repr__`, and
// that to the default form.
std::expected<std::string, RunError> instance_text(VM& vm, Value v, bool repr) {
    if (!repr) {
        DunderResult s = call_instance_dunder_str(vm, v, "__str__");
        if (!s) return std::unexpected(std::move(s.error()));
        if (*s) {
            std::string text(*str_value_text(**s, vm.heap, vm.interns));
            vm.heap.release(**s);
            return text;
        }
    }
    DunderResult r = call_instance_dunder_str(vm, v, "__repr__");
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) {
        std::string text(*str_value_text(**r, vm.heap, vm.interns));
        vm.heap.release(**r);
        return text;
    }
    return instance_default_repr(vm, v.entry());
}

}  // namespace

std::expected<std::string, RunError> value_text(VM& vm, Value v, bool repr) {
    if (std::optional<std::string> text = builtin_value_text(v, repr, vm.heap, vm.interns)) return std::move(*text);
    if (v.is_ref()) {
        HeapEntry* e = v.entry();
        switch (e->kind()) {
            case HeapKind::Instance:
                return instance_text(vm, v, repr);
            case HeapKind::Class:
                return fmt::format("<class '__main__.{}'>", class_name(vm, e->heap_id()));
            case HeapKind::Range: {
                const Range& r = e->data<Range>();
                if (r.step == 1) return fmt::format("range({}, {})", r.start, r.stop);
                return fmt::format("range({}, {}, {})", r.start, r.stop, r.step);
            }
            case HeapKind::Exception: {
                const SimpleException& exc = e->data<Exception>().exc;
                if (repr) return simple_exception_repr(exc);
                return exc.arg.value_or("");
            }
            default:
                break;
        }
    }
    return std::unexpected(not_available_error(fmt::format("{}() of '{}' objects", repr ? "repr" : "str",
                                                           value_type_name(vm, v))));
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

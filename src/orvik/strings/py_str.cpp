#include "orvik/strings/py_str.h"

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/repr/repr.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"
#include "orvik_types/format.h"

namespace orvik {

std::expected<void, RunError> append_str(VM& vm, const Value& value, std::string& out) {
    if (std::optional<std::string_view> text = str_value_text(value, vm.heap, vm.interns)) {
        out.append(*text);
        return {};
    }
    if (value.is_ref()) {
        HeapView view = vm.heap.view(value);
        switch (view.kind()) {
            case HeapKind::Exception: {
                const SimpleException& exc = view.data<Exception>().exc;
                // The message as raised: a KeyError of a missing key carries the key's repr.
                if (exc.arg) out.append(*exc.arg);
                return {};
            }
            case HeapKind::Path:
                out.append(view.data<Path>().text.view());
                return {};
            case HeapKind::Decimal:
                out.append(decimal_str_text(vm.heap, view.data<Decimal>()));
                return {};
            case HeapKind::Date:
            case HeapKind::DateTime:
            case HeapKind::Time:
            case HeapKind::TimeDelta:
            case HeapKind::TimeZone:
                out.append(datetime_str_text(vm.heap, value.entry()));
                return {};
            case HeapKind::Instance: {
                DunderResult r = call_instance_dunder_str(vm, value, "__str__");
                if (!r) return std::unexpected(std::move(r.error()));
                if (*r) {
                    Value result = **r;
                    out.append(*str_value_text(result, vm.heap, vm.interns));
                    vm.heap.release(result);
                    return {};
                }
                break;  // no __str__: the repr (a user __repr__ included)
            }
            default:
                break;
        }
    }
    return append_repr(vm, value, out);
}

std::expected<std::string, RunError> py_str_text(VM& vm, const Value& value) {
    std::string out;
    if (std::expected<void, RunError> r = append_str(vm, value, out); !r) return std::unexpected(std::move(r.error()));
    return out;
}

std::expected<Value, RunError> py_str(VM& vm, const Value& value) {
    if (str_value_text(value, vm.heap, vm.interns)) return clone_value(value, vm.heap);
    std::expected<std::string, RunError> text = py_str_text(vm, value);
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_slice(*text, vm.heap);
}

}  // namespace orvik

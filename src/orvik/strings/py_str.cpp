#include "orvik/strings/py_str.h"

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/objects/kind_table.h"
#include "orvik/repr/repr.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

using AppendResult = std::expected<void, RunError>;

// The arms of str(): the default body writes the repr (a container that holds itself included),
// and the kinds with a text of their own write it.
template <ValueViewKind K>
struct StrArm : DefaultArm {
    static AppendResult run(VM& vm, const Value& value, std::string& out) { return append_repr(vm, value, out); }
};

#define ORVIK_STR_ARM(K) \
    ORVIK_KIND_ARM(StrArm, K, AppendResult, ([[maybe_unused]] VM & vm, const Value& value, std::string& out))

ORVIK_STR_ARM(Str) {
    out.append(*str_value_text(value, vm.heap, vm.interns));
    return {};
}
// The message as raised: a KeyError of a missing key carries the key's repr.
ORVIK_STR_ARM(Exception) {
    const SimpleException& exc = value.entry()->data<Exception>().exc;
    if (exc.arg) out.append(*exc.arg);
    return {};
}
ORVIK_STR_ARM(Instance) {
    DunderResult r = call_instance_dunder_str(vm, value, "__str__");
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) return append_repr(vm, value, out);  // no __str__: the repr (a user __repr__ included)
    Value result = **r;
    out.append(*str_value_text(result, vm.heap, vm.interns));
    vm.heap.release(result);
    return {};
}
ORVIK_STR_ARM(Path) {
    out.append(value.entry()->data<Path>().text.view());
    return {};
}
ORVIK_STR_ARM(Decimal) {
    out.append(decimal_str_text(vm.heap, value.entry()->data<Decimal>()));
    return {};
}
AppendResult append_datetime_str(VM& vm, const Value& value, std::string& out) {
    out.append(datetime_str_text(vm.heap, value.entry()));
    return {};
}
ORVIK_STR_ARM(Date) { return append_datetime_str(vm, value, out); }
ORVIK_STR_ARM(DateTime) { return append_datetime_str(vm, value, out); }
ORVIK_STR_ARM(TimeDelta) { return append_datetime_str(vm, value, out); }
ORVIK_STR_ARM(TimeZone) { return append_datetime_str(vm, value, out); }
ORVIK_STR_ARM(Time) { return append_datetime_str(vm, value, out); }
#undef ORVIK_STR_ARM

static_assert(kArmsAgree<StrArm, kind_op::Str>);

}  // namespace

std::expected<void, RunError> append_str(VM& vm, const Value& value, std::string& out) {
    return dispatch_view_kind(view_kind_of(value), [&]<ValueViewKind K>() { return StrArm<K>::run(vm, value, out); });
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

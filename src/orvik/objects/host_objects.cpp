#include "orvik/objects/host_objects.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/containers/nesting.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/str_table.h"
#include "orvik/operators/operators.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

bool is_private(std::string_view name) { return !name.empty() && name.front() == '_'; }

// The parts of a host object that its attribute reads and method calls use.
struct HostParts {
    const DictStorage& attrs;
    const HostIdentity& identity;
    std::string_view class_name;
    bool type_object;
};

HostParts host_parts(VM& vm, const Value& object) {
    HeapEntry* e = object.entry();
    if (const HostClass* instance = e->data_if<HostClass>())
        return {instance->attrs, instance->identity, host_class_type(vm.heap, instance->class_id).name.view(), false};
    const HostClassType& cls = e->data<HostClassType>();
    return {cls.attrs, cls.identity, cls.name.view(), true};
}

RunError no_attribute(const HostParts& parts, std::string_view name) {
    return parts.type_object ? attribute_error_type_object(parts.class_name, name)
                             : attribute_error_no_attribute(parts.class_name, name);
}

}  // namespace

bool is_host_object(const Value& v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::HostClass || v.entry()->kind() == HeapKind::HostClassType);
}

CallOutcome host_object_getattr(VM& vm, const Value& object, StringId name) {
    const std::string_view text = vm.string_text(name);
    const HostParts parts = host_parts(vm, object);
    if (!parts.type_object && text == "__class__") return CallResult(vm.heap.new_ref(object.entry()->data<HostClass>().class_id));
    if (parts.type_object && text == "__name__") return CallResult(str_value_from_slice(parts.class_name, vm.heap));
    if (std::optional<Value> own = find_str_value(parts.attrs, name, vm.heap, vm.interns))
        return CallResult(clone_value(*own, vm.heap));
    if (is_private(text)) return std::unexpected(no_attribute(parts, text));
    return CallResult(call_result::AttributeLookup{RcStr(parts.class_name), RcStr(text), parts.identity,
                                                   parts.type_object, LookupFallback::None, Value::absent()});
}

std::expected<void, RunError> host_instance_setattr(VM& vm, const Value& instance, StringId name, Value value) {
    HostClass& host = instance.entry()->data<HostClass>();
    const std::string_view text = vm.string_text(name);
    std::optional<Value> old =
        set_str_entry(host.attrs, Value::intern_string(name), str_key_of_text(text), value, vm.heap, vm.interns);
    if (old) vm.heap.release(*old);
    return {};
}

CallOutcome host_object_call_method(VM& vm, const Value& object, StringId name, ArgValues&& args) {
    const std::string_view text = vm.string_text(name);
    const HostParts parts = host_parts(vm, object);
    std::optional<Value> own = find_str_value(parts.attrs, name, vm.heap, vm.interns);
    if (!own) {
        // An instance holds its private names and the empty one itself; a class asks the host
        // for the empty name too.
        if (is_private(text) || (text.empty() && !parts.type_object)) {
            RunError error = no_attribute(parts, text);
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(std::move(error));
        }
        return CallResult(call_result::MethodCall{RcStr(text), std::move(args), parts.identity});
    }
    // A callable the object holds is called as it is, with no receiver in front of the arguments.
    const Value callee = clone_value(*own, vm.heap);
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    vm.heap.release(callee);
    return outcome;
}

std::optional<std::expected<bool, RunError>> host_instance_eq(VM& vm, const Value& a, const Value& b) {
    if (!b.is_ref() || b.entry()->kind() != HeapKind::HostClass) return std::nullopt;
    HeapView held_a = vm.heap.view(a), held_b = vm.heap.view(b);
    const HostClass& x = a.entry()->data<HostClass>();
    const HostClass& y = b.entry()->data<HostClass>();
    if (x.class_id != y.class_id) return false;
    if (x.attrs.live_count() != y.attrs.live_count()) return false;
    auto nesting = enter_nesting_level(vm);
    if (!nesting) return std::unexpected(std::move(nesting.error()));
    // The comparisons may run Python code: they read copies of the attributes.
    std::vector<Value> copies;  // key, value, key, value, ...
    copies.reserve(2 * x.attrs.live_count());
    for (const DictEntry& entry : x.attrs.entries) {
        if (entry.removed()) continue;
        copies.push_back(clone_value(entry.key, vm.heap));
        copies.push_back(clone_value(entry.value, vm.heap));
    }
    HeapGuard<std::vector<Value>> held(std::move(copies), vm.heap);
    const std::vector<Value>& pairs = held.get();
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const std::optional<StrKeyText> text = str_key_of(pairs[i], vm.heap, vm.interns);
        if (!text) ORVIK_UNREACHABLE("the attributes of a host object are keyed by str");
        std::optional<Value> other = find_str_value(y.attrs, *text, vm.heap, vm.interns);
        if (!other) return false;
        HeapGuard<Value> theirs(clone_value(*other, vm.heap), vm.heap);
        std::expected<bool, RunError> equal = py_eq_bool(vm, pairs[i + 1], theirs.get());
        if (!equal || !*equal) return equal;
    }
    return true;
}

CallOutcome host_object_call(VM& vm, const Value& object, ArgValues&& args) {
    return CallResult(call_result::MethodCall{RcStr("__call__"), std::move(args), host_parts(vm, object).identity});
}

}  // namespace orvik

#include "orvik/containers/direct_methods.h"

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_methods.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/static_strings.h"

namespace orvik {

std::optional<std::expected<Value, RunError>> call_container_method_direct(VM& vm, StringId name, size_t n) {
    if (n > 2 || name.index() <= kEmptyStringId.index() || vm.stack.size() < n + 1) return std::nullopt;
    const Value receiver = vm.stack[vm.stack.size() - n - 1];
    if (!receiver.is_ref()) return std::nullopt;
    const HeapKind kind = receiver.entry()->kind();
    if (kind == HeapKind::List) {
        if (n != 1 || vm.interns.string_entry(name).static_id() != sid(StaticStrings::Append)) return std::nullopt;
        const Value item = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<void, RunError> appended = list_append(receiver.entry()->data<List>(), item, vm.heap);
        vm.heap.release(receiver);
        if (!appended) return std::unexpected(std::move(appended.error()));
        return Value::none();
    }
    if (kind == HeapKind::Set) {
        if (n != 1) return std::nullopt;
        SetElementMethod method;
        switch (vm.interns.string_entry(name).static_id()) {
            case sid(StaticStrings::Add): method = SetElementMethod::Add; break;
            case sid(StaticStrings::Discard): method = SetElementMethod::Discard; break;
            case sid(StaticStrings::Remove): method = SetElementMethod::Remove; break;
            default: return std::nullopt;
        }
        const Value element = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<Value, RunError> result = set_element_method(vm, receiver, method, element);
        vm.heap.release(receiver);
        return result;
    }
    if (kind == HeapKind::ReMatch) {
        const Value* args = vm.stack.data() + (vm.stack.size() - n);
        std::optional<std::expected<Value, RunError>> result =
            call_match_method_direct(vm, receiver, vm.interns.string_entry(name).static_id(), std::span(args, n));
        if (!result) return std::nullopt;
        for (size_t k = 0; k < n; ++k) vm.heap.release(vm.pop());
        vm.pop();  // the receiver, held by `receiver` until the call ends
        vm.heap.release(receiver);
        return result;
    }
    if (kind == HeapKind::Dict && n > 0) {
        DictKeyMethod method;
        switch (vm.interns.string_entry(name).static_id()) {
            case sid(StaticStrings::Get): method = DictKeyMethod::Get; break;
            case sid(StaticStrings::Pop): method = DictKeyMethod::Pop; break;
            case sid(StaticStrings::Setdefault): method = DictKeyMethod::SetDefault; break;
            default: return std::nullopt;
        }
        std::optional<Value> fallback;
        if (n == 2) fallback = vm.pop();
        const Value key = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<Value, RunError> result = dict_key_method(vm, receiver, method, key, fallback);
        vm.heap.release(receiver);
        return result;
    }
    return std::nullopt;
}

}  // namespace orvik

#include "orvik/bytecode/vm/fast_call.h"

#include "orvik/intern/interns.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/str_table.h"

namespace orvik {

namespace {

const uint64_t kNewHash = string_hash("__new__");
const uint64_t kInitSubclassHash = string_hash("__init_subclass__");

}  // namespace

bool try_fast_method_call(VM& vm, StringId name, size_t n) {
    const size_t size = vm.stack.size();
    if (size < n + 1) [[unlikely]]
        return false;
    const size_t c = size - n - 1;
    const Value receiver = vm.stack.data()[c];
    if (!receiver.is_ref()) return false;
    const Instance* inst = receiver.entry()->data_if<Instance>();
    if (inst == nullptr) return false;
    // An own attribute of the same text (whatever form its key has) is called as it stands: that
    // is the general road's.
    const uint64_t hash = interned_name_hash(vm, name);
    // `__new__` is not bound and `__init_subclass__` binds the class.
    if (hash == kNewHash || hash == kInitSubclassHash) [[unlikely]]
        return false;
    for (const DictEntry& e : inst->attrs.entries)
        if (e.hash == hash && !e.removed()) return false;
    const Class* cls = vm.heap.read_ptr(inst->class_id).data_if<Class>();
    if (cls == nullptr) return false;
    const std::optional<Value> found = lookup_in_class_mro(vm, *cls, name);
    if (!found) return false;
    const std::optional<FunctionId> function = fast_callee_function(*found);
    if (!function) return false;
    const FastCallShape& shape = vm.fast_call_shape(*function);
    if (!shape.fast || shape.positional != n + 1 || !fast_frame_fits(vm, shape, c)) return false;
    // The receiver's count moves into the frame's first slot.
    push_fast_frame(vm, *function, shape, c, n + 1);
    return true;
}

}  // namespace orvik

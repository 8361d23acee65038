// Method calls: `receiver.name(*args)` as the method-call instructions perform it.
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/imports/module_object.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/host_objects.h"
#include "orvik/objects/instance.h"
#include "orvik/types/class.h"

namespace orvik {

CallOutcome call_attr(VM& vm, Value receiver, StringId name, ArgValues&& args) {
    if (receiver.is_ref()) {
        HeapEntry* e = receiver.entry();
        switch (e->kind()) {
            case HeapKind::Instance:
                return instance_call_method(vm, receiver, name, std::move(args));
            case HeapKind::Class: {
                CallOutcome outcome = class_call_method(vm, receiver, name, std::move(args));
                vm.heap.release(receiver);
                return outcome;
            }
            case HeapKind::Module:
                return call_module_attr(vm, receiver, name, std::move(args));
            case HeapKind::HostClass:
            case HeapKind::HostClassType: {
                CallOutcome outcome = host_object_call_method(vm, receiver, name, std::move(args));
                vm.heap.release(receiver);
                return outcome;
            }
            default:
                break;
        }
    }
    return call_builtin_method(vm, receiver, name, std::move(args));
}

}  // namespace orvik

#include "orvik/run/issued_effect.h"

#include "orvik/run/scheduler.h"

namespace orvik {

CallOutcome issue_with_effect(VM& vm, types::OsFunction call, PendingEffect effect) {
    if (!vm.scheduler) {
        release_effect_refs(std::move(effect), vm.heap);
        return std::unexpected(RunError::internal("an operating-system call with an effect needs a run"));
    }
    // An effect still kept belongs to a call that never left: it is given back first.
    drop_issued_effect(vm);
    vm.scheduler->issued_effect = std::move(effect);
    return CallResult(call_result::OsCall{std::move(call)});
}

void drop_issued_effect(VM& vm) {
    if (!vm.scheduler || !vm.scheduler->issued_effect) return;
    release_effect_refs(std::move(*vm.scheduler->issued_effect), vm.heap);
    vm.scheduler->issued_effect.reset();
}

std::optional<PendingEffect> take_issued_effect(Scheduler& scheduler) {
    return std::exchange(scheduler.issued_effect, std::nullopt);
}

}  // namespace orvik

#include "orvik/run/live_run.h"

#include "orvik/modules/random/random_module.h"

namespace orvik {

LiveRun::LiveRun(RunState state_, std::shared_ptr<const Code> module_code_, std::vector<Value> globals)
    : state(std::move(state_)), module_code(std::move(module_code_)) {
    vm = std::make_unique<VM>(std::move(globals), *module_code, state.global_names, state.interns,
                              state.heap);
    vm->script_name = &state.script_name;
    vm->cwd = &state.cwd;
    vm->options = state.options;
    scheduler.legacy_binary_writes = state.legacy_binary_writes;
    vm->scheduler = &scheduler;
    scheduler.os_policy = state.os_policy;
    vm->modules = std::move(state.modules);
}

LiveRun::~LiveRun() {
    if (vm) {
        for (Value& v : finish()) state.heap.release(v);
    }
}

void LiveRun::clear_effects() {
    if (pending_effect) release_effect_refs(std::move(*pending_effect), state.heap);
    pending_effect.reset();
    if (pending_lookup_effect) release_lookup_effect(std::move(*pending_lookup_effect), state.heap);
    pending_lookup_effect.reset();
}

std::vector<Value> LiveRun::finish() {
    clear_effects();
    if (follow_up_effect) release_effect_refs(std::move(*follow_up_effect), state.heap);
    follow_up_effect.reset();
    release_pending_seed(scheduler, state.heap);
    if (scheduler.issued_effect) release_effect_refs(std::move(*scheduler.issued_effect), state.heap);
    scheduler.issued_effect.reset();
    scheduler.release_all(state.heap);
    std::vector<Value> globals = std::exchange(vm->globals, {});
    // A module whose body never returned (its feed was dropped while the body waited) is not
    // kept: the next import asks for it again.
    state.modules.clear();
    for (auto& [name, entry] : std::exchange(vm->modules, {})) {
        if (entry.initializing) state.heap.dec_ref(entry.heap_id);
        else state.modules.emplace(name, entry);
    }
    vm.reset();
    scheduler = Scheduler();
    return globals;
}

}  // namespace orvik

// A feed's run: the interpreter state it runs in, its module code and its machine, kept
// together at one address (the machine refers to the heap, the interns, the global names and
// the code), with what the host's next answer still needs: the pending effect of an
// operating-system call, the lookup effect of a host attribute lookup, and the scheduler's
// futures.
//
// A suspended run stays live between host turns: frames marked for return (a module body run for
// an import, an `__init__` run by an instantiation) keep their marks, so a suspension inside them
// resumes exactly where it stopped.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/pending_effect.h"
#include "orvik/run/scheduler.h"
#include "orvik/runtime/run_state.h"

namespace orvik {

class LiveRun {
public:
    // Takes the session's state and the program's module code; the machine starts at the
    // module's first instruction with `globals` (one value per global name, Undefined when
    // unbound).
    LiveRun(RunState state, std::shared_ptr<const Code> module_code, std::vector<Value> globals);
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;
    // Releases whatever the run still holds (`finish` first to keep the globals).
    ~LiveRun();

    // Ends the machine and gives back its globals; the effects, the scheduler's records, the
    // operand and exception stacks and the frames are released. The state stays for the next
    // feed.
    std::vector<Value> finish();
    bool finished() const { return !vm; }

    // Releases the pending effects (an effect may hold heap values).
    void clear_effects();

    RunState state;
    std::shared_ptr<const Code> module_code;
    std::unique_ptr<VM> vm;
    std::optional<PendingEffect> pending_effect;
    std::optional<PendingLookupEffect> pending_lookup_effect;
    // The effect of a second call a reply leads to (samefile's second stat, ...), installed by
    // run progress with that call's exit.
    std::optional<PendingEffect> follow_up_effect;
    Scheduler scheduler;
};

}  // namespace orvik

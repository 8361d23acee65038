// The effects that leave the machine beside their operating-system call instead of inside it:
// those of pending_effect.h that a call outcome's plain-data effect cannot hold (they keep heap
// counts). A native operation puts the effect in its run's scheduler and returns the bare call;
// the effect is taken when the call leaves the machine, or given back when it does not.
#pragma once

#include <optional>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/pending_effect.h"
#include "orvik_types/os_call.h"

namespace orvik {

class Scheduler;

// The call for the machine to issue, its effect kept in the run's scheduler (a run without one
// refuses the call with an internal error, the effect given back).
CallOutcome issue_with_effect(VM& vm, types::OsFunction call, PendingEffect effect);
// Gives back the kept effect of a call that did not leave the machine (refused at its issue, or
// by a nested run that cannot suspend).
void drop_issued_effect(VM& vm);
// The kept effect of the call leaving the machine now.
std::optional<PendingEffect> take_issued_effect(Scheduler& scheduler);

}  // namespace orvik

// The random module and random.Random objects: one dispatcher for the module-level functions
// (drawing from the session's module-level state) and the methods of Random objects (each with
// its own state). A state is seeded on first use by the session's random-start policy: the
// machine's random source, a master generator continuing the configured seed, or the host's
// bytes (the run suspends with an os.urandom call of 2496 bytes and the call is run again once
// they arrive).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik_types/graph.h"

namespace orvik {

class Scheduler;

// The names under which the run's module registry keeps the module-level state and the master
// generator as Random objects: no import can name them, and the registry carries them from feed
// to feed with the rest of the session.
inline constexpr std::string_view kRandomModuleStateName{"\0random", 7};
inline constexpr std::string_view kRandomMasterName{"\0random master", 14};

// The bytes of the host's entropy that seed one generator: 624 words.
inline constexpr uint64_t kHostEntropyBytes = 2496;

// The method `name` of the Random object `receiver`, called; AttributeError for a name the
// object does not have.
CallOutcome random_method(VM& vm, const Value& receiver, std::string_view name, ArgValues&& args);

// random.Random(x=None): a new object, unseeded for None, else seeded from x's key (version 2).
CallOutcome random_new(VM& vm, ArgValues&& args);

// The host's answer to the entropy request (bytes already checked to be 2496 long): the waiting
// state seeded from it, and the value of the call that asked (None when it was seed()).
std::expected<Value, RunError> resume_seed_random(VM& vm, const types::GraphValue& reply);

// Whether the run of `scheduler` waits for the host's entropy: its os.urandom call of 2496
// bytes is the random module's.
bool seed_is_waiting(const Scheduler& scheduler);
// Releases the call the run of `scheduler` keeps while it waits for the host's bytes (nothing
// when none waits).
void release_pending_seed(const Scheduler& scheduler, Heap& heap);

// The draw the run of `scheduler` keeps while it waits for the host's bytes, borrowed: the
// Random object it seeds (none: the module-level state), the function of the random module to
// call on it once seeded (none for seed(), whose value is None) and that call's arguments.
struct WaitingSeed {
    std::optional<Value> instance;
    std::optional<uint32_t> function;
    const ArgValues* args = nullptr;
};
std::optional<WaitingSeed> waiting_seed_of(const Scheduler& scheduler);
// Makes a restored run of `scheduler` wait for the host's bytes with this draw; the instance's
// count and the arguments are handed over (a draw it already kept is released).
void restore_waiting_seed(const Scheduler& scheduler, Heap& heap, std::optional<Value> instance,
                          std::optional<uint32_t> function, ArgValues&& args);

}  // namespace orvik

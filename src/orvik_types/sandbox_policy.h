// The operating-system policy of a session: for each facility the sandbox may not take from the
// machine freely (the date and time, the local zone, sleeping, the start of the random
// generators, process time), where its answer comes from. The host chooses it in Configure; the
// worker converts the message into this record and installs a copy into every run it builds or
// loads. What each choice does is up to the interpreter's time, random and OS facilities.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orvik_types/big_int.h"
#include "orvik_types/sandbox_time.h"

namespace orvik::types {

namespace policy {
// The machine's own facility answers.
struct System {
    friend bool operator==(const System&, const System&) = default;
};
// The run suspends with an operating-system call and the host answers.
struct CallHost {
    friend bool operator==(const CallHost&, const CallHost&) = default;
};
// A neutral answer: sleeping returns at once, process time stays zero.
struct Zero {
    friend bool operator==(const Zero&, const Zero&) = default;
};
// Every reading of the wall clock gives this instant.
struct FixedDateTime {
    int64_t unix_seconds = 0;
    uint32_t microsecond = 0;  // below 1,000,000
    friend bool operator==(const FixedDateTime&, const FixedDateTime&) = default;
};
// Sleeping on the machine, each sleep at most `max` long.
struct SystemSleep {
    Duration max;
    friend bool operator==(const SystemSleep&, const SystemSleep&) = default;
};
// Process time counts the run's execution time.
struct Elapsed {
    friend bool operator==(const Elapsed&, const Elapsed&) = default;
};
}  // namespace policy

// The value the random generators start from.
namespace seed {
struct Int {
    BigInt value;
    friend bool operator==(const Int&, const Int&) = default;
};
struct Float {
    double value = 0;  // finite
    friend bool operator==(const Float&, const Float&) = default;
};
struct Str {
    std::string text;
    friend bool operator==(const Str&, const Str&) = default;
};
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};
}  // namespace seed
using RandomSeed = std::variant<seed::Int, seed::Float, seed::Str, seed::Bytes>;

using DateTimePolicy = std::variant<policy::System, policy::CallHost, policy::FixedDateTime>;
using SleepPolicy = std::variant<policy::SystemSleep, policy::CallHost, policy::Zero>;
using RandomStartPolicy = std::variant<policy::System, policy::CallHost, RandomSeed>;
using ProcessTimePolicy = std::variant<policy::Zero, policy::Elapsed>;

// The longest sleep of the machine's own sleeping when the host names none.
inline constexpr Duration kDefaultMaxSleep{10, 0};

// The default record is the one every unset field of the host's policy message takes: the system
// clock, the fixed zone "UTC" at offset 0, system sleeping of at most 10 seconds, system random
// start and zero process time.
struct SandboxPolicy {
    DateTimePolicy datetime = policy::System{};
    SandboxTimeZone timezone = ExplicitZone{0, std::string("UTC")};
    SleepPolicy sleep = policy::SystemSleep{kDefaultMaxSleep};
    RandomStartPolicy random_start = policy::System{};
    ProcessTimePolicy process_time = policy::Zero{};
};

bool operator==(const SandboxPolicy& a, const SandboxPolicy& b);

// A copy for installation into a run. A named zone stays a reference to the database's own zone
// record, which lives as long as the process, so the copy shares it rather than copying it.
SandboxPolicy clone_os_policy(const SandboxPolicy& policy);

}  // namespace orvik::types

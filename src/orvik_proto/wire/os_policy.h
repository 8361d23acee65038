// The operating-system policy of a Configure request, converted into the session's
// `SandboxPolicy` record. Every field the message leaves unset takes the default record's value.
#pragma once

#include <expected>

#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/wire_error.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::proto::wire {

// Converts the fields in the order datetime, timezone, sleep, random_start, process_time and
// stops at the first failure, keeping nothing of what was converted before it.
std::expected<types::SandboxPolicy, WireError> os_policy_from_wire(OsPolicy policy);

// The seed by the set arm of `value`: `int` is a little-endian two's-complement integer (no bytes
// give 0), `float` must be finite, `str` and `bytes` pass as they are; an unset arm is refused.
std::expected<types::RandomSeed, WireError> random_seed_from_wire(RandomSeed seed);

}  // namespace orvik::proto::wire

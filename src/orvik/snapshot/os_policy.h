// The snapshot form of a session's operating-system policy:
//
//   {"datetime": "System" | "CallHost" | {"Fixed": {"unix_seconds", "microsecond"}},
//    "timezone": {"Fixed": {"offset_seconds", "name": text or null}} | {"Named": zone name},
//    "sleep": {"System": duration} | "CallHost" | "Zero",
//    "process_time": "Zero" | "Elapsed",
//    "random_start": "System" | "CallHost" | {"Seed": {"Int": big integer} | {"Float": f64} |
//                                                     {"Str": text} | {"Bytes": bytes}}}
//
// A loaded policy is held to what Configure allows: a fixed instant's microsecond below
// 1,000,000, a fixed offset strictly within a day, a finite float seed, and a named zone the
// zone database knows (refused with the database's own text otherwise).
#pragma once

#include "orvik_cbor/cbor.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::snapshot {

void write_os_policy(cbor::Encoder& out, const types::SandboxPolicy& policy);
cbor::DecodeResult<types::SandboxPolicy> read_os_policy(cbor::Decoder& in);

}  // namespace orvik::snapshot

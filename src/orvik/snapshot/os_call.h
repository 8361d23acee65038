// The snapshot form of an operating-system call the host is asked to perform: one of 35 variants
// by name, a path-only call as {"Stat": path}, the others as their records ({"Scan": {"path",
// "max_depth", "follow_symlinks", "pattern", "case_sensitive", "recurse_symlinks"}}, {"Open":
// {"path", "mode": FileMode}}, ...), "GetEnviron" and "DateToday" as bare names, {"Time":
// TimeFunction name}, the sleeps as durations, {"GetTypeHints": {"Function": name} | {"Class":
// 16 bytes}}.
#pragma once

#include "orvik_cbor/cbor.h"
#include "orvik_types/os_call.h"

namespace orvik::snapshot {

void write_os_call(cbor::Encoder& out, const types::OsFunction& call);
cbor::DecodeResult<types::OsFunction> read_os_call(cbor::Decoder& in);

}  // namespace orvik::snapshot

// The snapshot form of an operating-system call the host is asked to perform: one of 35 variants
// by name, a path-only call as {"Stat": path}, the others as their records ({"Scan": {"path",
// "max_depth", "follow_symlinks", "pattern", "case_sensitive", "recurse_symlinks"}}, {"Open":
// {"path", "mode": FileMode}}, ...), "GetEnviron" and "DateToday" as bare names, {"Time":
// TimeFunction name}, the sleeps as durations, {"GetTypeHints": {"Function": name} | {"Class":
// 16 bytes}}. An import's arguments are {"module", "search_path"}, also read as the module's name
// alone (an empty search path) and with byte-string or numbered (0, 1) keys; any other form is
// "data did not match any variant of untagged enum DumpedImportArgs".
#pragma once

#include "orvik_cbor/cbor.h"
#include "orvik_types/os_call.h"

namespace orvik::snapshot {

void write_os_call(cbor::Encoder& out, const types::OsFunction& call);
cbor::DecodeResult<types::OsFunction> read_os_call(cbor::Decoder& in);

}  // namespace orvik::snapshot

// The host's answers to a suspended run, from their decoded messages into the interpreter's
// forms: one call's result, a name lookup's answer, and the eager answer to an awaited call.
//
// A `not_handled` result is no result of a call: the handler of a suspended operating-system
// call looks for it before converting; everywhere else the conversion refuses it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvik/run/resume.h"
#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/wire_error.h"

namespace orvik::proto::worker {

using orvik::ExternalResult;
using orvik::NameLookupAnswer;

// One call's answer; the arena is taken over (dropped unless a return value uses it).
std::expected<ExternalResult, wire::WireError> ext_result_from_wire(
    decltype(wire::ExtFunctionResult::kind) kind, std::optional<wire::Arena> values);

// A name lookup's answer.
std::expected<NameLookupAnswer, wire::WireError> name_lookup_from_wire(wire::ResumeNameLookup answer);

// The results of one futures answer, converted in order (`ResumeFutures`): a return value's
// subgraph is copied out of the shared arena. The first failure is the error.
std::expected<std::vector<std::pair<uint32_t, ExternalResult>>, wire::WireError> future_results_from_wire(
    wire::ResumeFutures answer);

// The eager answer to a suspended call that allows it: exactly one result, for `call_id`, that
// is a value or an exception; else the refusal's text.
std::expected<ExternalResult, std::string> eager_future_result(
    std::vector<std::pair<uint32_t, ExternalResult>> results, uint32_t call_id);

}  // namespace orvik::proto::worker

// The compile step of a feed: the code becomes module code of the session's interpreter state.
// Kept apart from the run, whose machine headers and the compiler's tree share record names.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/code_range.h"
#include "orvik/run_state.h"
#include "orvik_types/exception.h"
#include "orvik_types/graph.h"

namespace orvik::proto::worker {

using Repl = orvik::RunState;

// A compiled feed: its module code (function records are in the run's interns), and the global
// slot of every input, in input order.
struct CompiledFeed {
    Code module_code;
    std::vector<uint16_t> input_slots;
};

// Compiles the feed as module code of `repl`: the input names checked ("Input name 'x' not a
// valid identifier", before anything else) and given global slots, then the parse, the scope
// preparation and the module compilation under `file_name`. A failure leaves the global names
// and the interns as they were.
std::expected<CompiledFeed, types::RaisedException> compile_feed(
    Repl& repl, std::string_view code, std::string_view file_name,
    const std::vector<std::pair<std::string, types::NodeId>>& inputs);

// A traceback frame over `range` of `source`: start, end and the preview line.
types::StackFrame frame_in(std::string_view file_name, std::string_view source, CodeRange range,
                           bool hide_caret, bool hide_frame_name);

}  // namespace orvik::proto::worker

// `break` and `continue`: the flow state joins the innermost loop's lists and the path ends.
#pragma once

namespace zu::core {

class SemanticIndexBuilder;

void record_loop_exit(SemanticIndexBuilder& builder, bool is_break);

}  // namespace zu::core

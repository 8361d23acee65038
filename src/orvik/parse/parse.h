// The parse entry of every compilation: source limits, the parse, and the conversion of the
// module into the interpreter's tree.
//
//   parse_to_ast         size limit, bracket-nesting pre-scan (only above `scan_threshold`),
//                        parse, tree-depth walk (sources over 2000 bytes), the first syntax
//                        error, then the conversion of the module body;
//   check_source_limits  the same limits without converting (syntax errors are not reported),
//                        answered as a host exception with one frame.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "orvik/expressions/tree.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/parse_error.h"
#include "orvik_types/exception.h"

namespace orvik {

// Switches the bracket-nesting pre-scan off.
inline constexpr uint64_t kNoSourceScan = std::numeric_limits<uint64_t>::max();
// Sources longer than this are walked for their tree depth.
inline constexpr uint64_t kTreeDepthMinLength = 2000;
inline constexpr uint64_t kTreeDepthLimit = 2000;

struct ParseOutput {
    // Owns every node of `statements`.
    std::unique_ptr<TreeArena> arena;
    Span<Node> statements;
    // The caller's flag, set when the module imports `annotations` from `__future__`.
    bool future_annotations = false;
};

std::expected<ParseOutput, ParseError> parse_to_ast(std::string_view source, StringId filename,
                                                    CompileInterner& interner,
                                                    uint64_t scan_threshold,
                                                    bool future_annotations);

// Nothing when the source is within the size and nesting limits, else the SyntaxError with one
// frame into `filename`.
std::optional<types::RaisedException> check_source_limits(std::string_view source,
                                                          std::string_view filename,
                                                          uint64_t scan_threshold);

}  // namespace orvik

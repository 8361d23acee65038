// Python mode strings ("rb", "w") and the `FileMode` they name. The sandbox supports reading,
// writing and appending in text or bytes mode and, of the update modes, only write-update in
// bytes mode.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orvik_types/graph.h"

namespace orvik::types {

// The mode, or the error text that open() raises (or the worker reports) for it.
std::expected<FileMode, std::string> parse_file_mode(std::string_view mode);

// The mode's text: "r", "rb", "r+", "rb+", "w", ... (the update forms among them do not parse
// back).
std::string_view file_mode_text(FileMode mode);

}  // namespace orvik::types

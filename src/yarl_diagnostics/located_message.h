// One labelled annotation as a line of a GitHub workflow command: "  path:row:col: label".
#pragma once

#include <string>
#include <string_view>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"

namespace yarl::diagnostics {

// Appends two spaces, the file's path (relative to the working directory when it lies below
// it), ":", the row, ":", the column of `offset`, ":", " " and `message`.
void append_located_message(std::string& out, std::string_view message, const SpanFile& file,
                            TextSize offset, const FileLookup& files);

}  // namespace yarl::diagnostics

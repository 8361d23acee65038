#include "yarl_diagnostics/located_message.h"

#include <fmt/format.h>

#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {

void append_located_message(std::string& out, std::string_view message, const SpanFile& file,
                            TextSize offset, const FileLookup& files) {
    RowColumn position = line_column(span_source(file, files), offset);
    fmt::format_to(std::back_inserter(out), "  {}:{}:{}: {}",
                   relative_to_cwd(span_path(file, files), files), position.row, position.column,
                   message);
}

}  // namespace yarl::diagnostics

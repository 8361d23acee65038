// The per-diagnostic record of the RDJSON format (the reviewdog diagnostic format).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"
#include "yarl_diagnostics/json_writer.h"

namespace yarl::diagnostics {

struct DisplayConfig;

struct RdjsonRecord {
    struct Range {
        RowColumn start;
        RowColumn end;
    };
    struct Suggestion {
        Range range;
        std::string_view text;  // empty for a deletion
    };

    std::string message;
    std::string_view code;
    std::optional<std::string_view> url;
    std::optional<std::string_view> path;  // absent without a primary annotation
    std::optional<Range> range;            // absent when the primary annotation has no range
    std::vector<Suggestion> suggestions;   // one per edit, only with a primary annotation

    static RdjsonRecord from_diagnostic(const Diagnostic& diagnostic, const FileLookup& files,
                                        const DisplayConfig& config);

    // {"code": {["url",] "value"}, ["location": {"path"[, "range"]},] "message"[, "suggestions"]}
    void write(JsonWriter& json) const;
};

}  // namespace yarl::diagnostics

// The per-diagnostic JSON object of the JSON and JSON-lines formats, and the position objects
// that the other machine-readable formats embed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"
#include "yarl_diagnostics/json_writer.h"

namespace yarl::diagnostics {

// The values of one JSON object, gathered from a diagnostic. Every key is always written, an
// absent value as null. Rows of a notebook file are rows within the cell.
struct DiagnosticJsonRecord {
    struct Edit {
        std::string_view content;  // empty for a deletion
        std::optional<RowColumn> end_location;
        std::optional<RowColumn> location;
    };
    struct Fix {
        Applicability applicability;
        std::vector<Edit> edits;
        std::optional<std::string_view> message;  // the first help sub-diagnostic's
    };

    std::optional<uint64_t> cell;
    std::optional<std::string_view> code;
    std::string_view name;
    std::string_view severity;
    std::optional<RowColumn> end_location;
    std::optional<std::string_view> filename;
    std::optional<Fix> fix;
    std::optional<RowColumn> location;
    std::string message;
    std::optional<uint64_t> noqa_row;
    std::optional<std::string_view> url;

    // `preview` writes the diagnostic's own severity and only its secondary code as "code";
    // without it "severity" is always "error" and "code" falls back to the id's name.
    static DiagnosticJsonRecord from_diagnostic(const Diagnostic& diagnostic,
                                                const FileLookup& files, bool preview);

    // Keys in the order: cell, code, name, severity, end_location, filename, fix, location,
    // message, noqa_row, url.
    void write(JsonWriter& json) const;
};

// {"line": L, "column": C}
void write_line_position(JsonWriter& json, RowColumn position);
// {"end": {...}, "start": {...}}
void write_position_range(JsonWriter& json, RowColumn start, RowColumn end);

}  // namespace yarl::diagnostics

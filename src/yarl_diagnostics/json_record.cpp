#include "yarl_diagnostics/json_record.h"

namespace yarl::diagnostics {

namespace {

// {"column": C, "row": R}, or null.
void write_location(JsonWriter& json, const std::optional<RowColumn>& location) {
    if (!location) {
        json.null();
        return;
    }
    json.begin_object();
    json.key("column");
    json.number(location->column);
    json.key("row");
    json.number(location->row);
    json.end_object();
}

// The offset just before the line break that ends `row` (the row's end when it has none).
TextSize end_of_row_before_break(const SourceView& source, uint64_t row) {
    TextRange range = source.row_range(row);
    uint32_t end = range.end().raw;
    if (end > range.start().raw && source.text[end - 1] == '\n') {
        --end;
        if (end > range.start().raw && source.text[end - 1] == '\r') --end;
    } else if (end > range.start().raw && source.text[end - 1] == '\r') {
        --end;
    }
    return TextSize(end);
}

DiagnosticJsonRecord::Edit edit_positions(
    const yarl::diagnostics::Edit& edit, const SourceView* source,
    const std::optional<std::span<const CellRowStart>>& cells) {
    DiagnosticJsonRecord::Edit out{edit.content ? std::string_view(*edit.content) : "", {}, {}};
    if (source == nullptr) return out;
    RowColumn start = line_column(*source, edit.range.start());
    RowColumn end = line_column(*source, edit.range.end());
    if (cells && !cells->empty()) {
        const CellRowStart* start_cell = cell_entry(*cells, start.row);
        const CellRowStart* end_cell = cell_entry(*cells, end.row);
        if (start_cell != nullptr && (end_cell == nullptr || end_cell->cell != start_cell->cell)) {
            // An edit that removes the line break joining two cells ends inside the first cell:
            // at the end of the line before the end row.
            uint64_t previous = end.row > 1 ? end.row - 1 : 1;
            end.row = cell_row(*cells, previous).row;
            end.column = line_column(*source, end_of_row_before_break(*source, previous)).column;
        } else {
            end.row = cell_row(*cells, end.row).row;
        }
        start.row = cell_row(*cells, start.row).row;
    } else if (cells) {
        start.row = 1;
        end.row = 1;
    }
    out.location = start;
    out.end_location = end;
    return out;
}

}  // namespace

DiagnosticJsonRecord DiagnosticJsonRecord::from_diagnostic(const Diagnostic& diagnostic,
                                                           const FileLookup& files,
                                                           bool preview) {
    DiagnosticJsonRecord record;
    record.name = diagnostic.id().as_str();
    const std::optional<std::string>& secondary = diagnostic.secondary_code();
    if (preview) {
        if (secondary) record.code = *secondary;
        record.severity = severity_name(diagnostic.severity());
    } else {
        record.code = secondary ? std::string_view(*secondary) : record.name;
        record.severity = "error";
    }
    record.message = diagnostic.concise_message().to_string();
    if (diagnostic.documentation_url()) record.url = *diagnostic.documentation_url();

    std::optional<SourceView> source;
    std::optional<std::span<const CellRowStart>> cells;
    if (const Annotation* primary = diagnostic.primary_annotation()) {
        record.filename = span_path(primary->span.file, files);
        source = span_source(primary->span.file, files);
        cells = span_row_index(primary->span.file, files);
        std::optional<uint64_t> noqa_row;
        if (auto offset = diagnostic.noqa_offset()) noqa_row = source->row_of(*offset);
        if (primary->span.range) {
            RowColumn start = line_column(*source, primary->span.range->start());
            RowColumn end = line_column(*source, primary->span.range->end());
            if (cells && !cells->empty()) {
                CellRow start_cell = cell_row(*cells, start.row);
                record.cell = start_cell.cell;
                start.row = start_cell.row;
                end.row = cell_row(*cells, end.row).row;
                if (noqa_row) noqa_row = cell_row(*cells, *noqa_row).row;
            } else if (cells) {
                record.cell = 1;
                start.row = 1;
                end.row = 1;
                if (noqa_row) noqa_row = 1;
            }
            record.location = start;
            record.end_location = end;
        }
        record.noqa_row = noqa_row;
    }

    if (const yarl::diagnostics::Fix* fix = diagnostic.fix()) {
        Fix out{fix->applicability, {}, {}};
        out.edits.reserve(fix->edits.size());
        for (const yarl::diagnostics::Edit& edit : fix->edits) {
            out.edits.push_back(edit_positions(edit, source ? &*source : nullptr, cells));
        }
        for (const SubDiagnostic& sub : diagnostic.subs()) {
            if (sub.severity() == SubDiagnosticSeverity::Help) {
                out.message = sub.message();
                break;
            }
        }
        record.fix = std::move(out);
    }
    return record;
}

void DiagnosticJsonRecord::write(JsonWriter& json) const {
    json.begin_object();
    json.key("cell");
    json.optional_number(cell);
    json.key("code");
    json.optional_string(code);
    json.key("name");
    json.string(name);
    json.key("severity");
    json.string(severity);
    json.key("end_location");
    write_location(json, end_location);
    json.key("filename");
    json.optional_string(filename);
    json.key("fix");
    if (fix) {
        json.begin_object();
        json.key("applicability");
        json.string(applicability_name(fix->applicability));
        json.key("edits");
        json.begin_array();
        for (const Edit& edit : fix->edits) {
            json.begin_object();
            json.key("content");
            json.string(edit.content);
            json.key("end_location");
            write_location(json, edit.end_location);
            json.key("location");
            write_location(json, edit.location);
            json.end_object();
        }
        json.end_array();
        json.key("message");
        json.optional_string(fix->message);
        json.end_object();
    } else {
        json.null();
    }
    json.key("location");
    write_location(json, location);
    json.key("message");
    json.string(message);
    json.key("noqa_row");
    json.optional_number(noqa_row);
    json.key("url");
    json.optional_string(url);
    json.end_object();
}

void write_line_position(JsonWriter& json, RowColumn position) {
    json.begin_object();
    json.key("line");
    json.number(position.row);
    json.key("column");
    json.number(position.column);
    json.end_object();
}

void write_position_range(JsonWriter& json, RowColumn start, RowColumn end) {
    json.begin_object();
    json.key("end");
    write_line_position(json, end);
    json.key("start");
    write_line_position(json, start);
    json.end_object();
}

}  // namespace yarl::diagnostics

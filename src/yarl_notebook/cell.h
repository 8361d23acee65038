// A notebook's cells as read from its `cells` array: code, markdown and raw cells with their
// sources. A cell object names its kind in its member `cell_type`, anywhere among its members;
// a cell may also be written as an array: the kind, then the fields in declared order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "yarl_notebook/json.h"
#include "yarl_notebook/metadata.h"

namespace yarl::notebook {

// A cell's source: one string, or a list of strings (kept as read: nothing joined or split).
struct SourceValue {
    enum class Kind : uint8_t { Text, TextList };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> lines;

    static SourceValue of_text(std::string s) { return SourceValue{Kind::Text, std::move(s), {}}; }
    static SourceValue of_lines(std::vector<std::string> l) { return SourceValue{Kind::TextList, {}, std::move(l)}; }
    // The lines concatenated in order (the text itself for `Text`).
    std::string joined() const;
    bool operator==(const SourceValue&) const = default;
};

enum class CellKind : uint8_t { Code, Markdown, Raw };

// One cell. A code cell has `execution_count` and `outputs` (no `attachments`); a markdown or
// raw cell has `attachments` (and neither of the others, which stay empty).
struct Cell {
    CellKind kind = CellKind::Code;
    std::optional<int64_t> execution_count;
    std::optional<std::string> id;
    CellMetadata metadata;
    std::vector<JsonValue> outputs;
    std::optional<JsonValue> attachments;
    SourceValue source;
    bool operator==(const Cell&) const = default;
    size_t heap_size() const;
};

// The reader stands before the `cells` value; every cell is read whole, then checked.
JsonResult<std::vector<Cell>> read_cell_list(JsonReader& reader);
// A `source` value already read: "data did not match any variant of untagged enum SourceValue"
// for anything but a string or a list of strings.
JsonResult<SourceValue> read_source_value(const JsonValue& value, const JsonReader& reader);

}  // namespace yarl::notebook

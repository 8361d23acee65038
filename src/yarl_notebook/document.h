// A Jupyter notebook of format 4 read from its JSON text (`NotebookDocument`): the record as
// read, with cell ids filled in for format 4.5 and later, the joined Python text of its selected
// code cells with their offsets, and the row index (built on first request). The read errors
// with their display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_notebook/cell.h"
#include "yarl_notebook/join.h"
#include "yarl_notebook/json.h"
#include "yarl_notebook/metadata.h"

namespace yarl::notebook {

struct RawNotebook {
    std::vector<Cell> cells;
    RawNotebookMetadata metadata;
    int64_t nbformat = 4;
    int64_t nbformat_minor = 5;
    bool operator==(const RawNotebook&) const = default;
};

// Why a notebook could not be read.
struct NotebookReadError {
    enum class Kind : uint8_t { Io, Json, InvalidJson, InvalidSchema, InvalidFormat };
    Kind kind = Kind::InvalidJson;
    JsonError json;             // Json, InvalidJson, InvalidSchema
    int64_t format = 0;         // InvalidFormat: the `nbformat` found
    std::string io_display;     // Io: the operating-system error's display and debug forms
    std::string io_debug;

    static NotebookReadError io(std::string display, std::string debug);
    // Io: the error's own text; Json: the reader's; InvalidJson: "Expected a Jupyter Notebook,
    // which must be internally stored as JSON, but this file isn't valid JSON: " + the reader's;
    // InvalidSchema: "This file does not match the schema expected of Jupyter Notebooks: " + the
    // reader's; InvalidFormat: "Expected Jupyter Notebook format 4, found: " + the number.
    std::string display() const;
    // The kind's name with the payload's debug form: "InvalidFormat(3)".
    std::string debug() const;
    bool operator==(const NotebookReadError&) const = default;
};

class NotebookDocument {
public:
    static std::expected<NotebookDocument, NotebookReadError> parse_text(std::string_view text);
    static std::expected<NotebookDocument, NotebookReadError> build(RawNotebook raw, bool ends_with_newline);
    // One empty code cell (with a generated id), format 4.5: joined "\n", offsets [0, 1].
    static NotebookDocument new_blank();

    const RawNotebook& raw() const { return raw_; }
    std::string_view joined_source() const { return joined_; }
    std::span<const uint32_t> cell_offsets() const { return offsets_; }
    std::span<const uint32_t> code_cells() const { return code_cells_; }
    bool ends_with_newline() const { return ends_with_newline_; }
    // Built on the first call and kept (one thread at a time, as the source database is used).
    std::span<const CellRowStart> row_index() const;

    // Every field but the row index.
    bool operator==(const NotebookDocument& other) const;
    size_t heap_size() const;

private:
    NotebookDocument() = default;

    RawNotebook raw_;
    std::string joined_;
    std::vector<uint32_t> offsets_;
    std::vector<uint32_t> code_cells_;
    mutable std::optional<std::vector<CellRowStart>> row_index_;
    bool ends_with_newline_ = false;
};

}  // namespace yarl::notebook

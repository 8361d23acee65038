#include "yarl_notebook/document.h"

#include <fmt/format.h>

#include <array>
#include <unordered_set>

#include "yarl_notebook/chacha.h"
#include "yarl_notebook/read_rules.h"
#include "yarl_notebook/selection.h"

namespace yarl::notebook {

namespace {

constexpr std::array<std::string_view, 4> kRootFields = {"cells", "metadata", "nbformat", "nbformat_minor"};

// One root field's value, read where it stands.
JsonResult<void> read_root_field(JsonReader& r, size_t field, RawNotebook& raw) {
    switch (field) {
        case 0: {
            auto cells = read_cell_list(r);
            if (!cells) return std::unexpected(std::move(cells.error()));
            raw.cells = std::move(*cells);
            return {};
        }
        case 1: {
            auto metadata = read_raw_notebook_metadata(r);
            if (!metadata) return std::unexpected(std::move(metadata.error()));
            raw.metadata = std::move(*metadata);
            return {};
        }
        default: {
            auto n = rules::signed_integer(r);
            if (!n) return std::unexpected(std::move(n.error()));
            (field == 2 ? raw.nbformat : raw.nbformat_minor) = *n;
            return {};
        }
    }
}

JsonResult<RawNotebook> read_raw_notebook(JsonReader& r) {
    RawNotebook raw;
    const int c = r.peek();
    if (c == '{') {
        if (auto opened = r.begin_object(); !opened) return std::unexpected(std::move(opened.error()));
        std::array<bool, 4> seen{};
        std::string key;
        for (;;) {
            JsonResult<bool> more = r.next_key(key);
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
            size_t field = 4;
            for (size_t i = 0; i < 4; ++i)
                if (kRootFields[i] == key) field = i;
            if (field == 4)
                return std::unexpected(rules::unknown_name("field", key, {"cells", "metadata", "nbformat", "nbformat_minor"}, r));
            if (seen[field]) return std::unexpected(rules::duplicate_field(key, r));
            seen[field] = true;
            if (auto read = read_root_field(r, field, raw); !read) return std::unexpected(std::move(read.error()));
        }
        for (size_t i = 0; i < 4; ++i)
            if (!seen[i]) return std::unexpected(rules::missing_field(kRootFields[i], r));
        return raw;
    }
    if (c == '[') {
        if (auto opened = r.begin_array(); !opened) return std::unexpected(std::move(opened.error()));
        for (size_t field = 0; field < 4; ++field) {
            JsonResult<bool> more = r.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more)
                return std::unexpected(
                    r.data_error("invalid length " + std::to_string(field) + ", expected struct RawNotebook with 4 elements"));
            if (auto read = read_root_field(r, field, raw); !read) return std::unexpected(std::move(read.error()));
        }
        // The array must close after its fourth value.
        const int after = r.peek();
        if (after == ',') {
            // Not consumed by `next_element`: a value follows, or the list is closed by a comma.
            JsonResult<bool> more = r.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            return std::unexpected(r.syntax_error_here("trailing characters"));
        }
        JsonResult<bool> more = r.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        return raw;
    }
    return std::unexpected(rules::mismatch_here(r, "struct RawNotebook"));
}

NotebookReadError classify(JsonError error) {
    NotebookReadError out;
    switch (error.error_class) {
        case JsonError::Class::Io: out.kind = NotebookReadError::Kind::Json; break;
        case JsonError::Class::Syntax:
        case JsonError::Class::Eof: out.kind = NotebookReadError::Kind::InvalidJson; break;
        case JsonError::Class::Data: out.kind = NotebookReadError::Kind::InvalidSchema; break;
    }
    out.json = std::move(error);
    return out;
}

std::string cell_id(ChaChaGenerator& generator) {
    std::array<uint8_t, 16> bytes;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator.next_u32());
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    out.reserve(32);
    for (uint8_t b : bytes) fmt::format_to(std::back_inserter(out), "{:02x}", b);
    return out;
}

}  // namespace

NotebookReadError NotebookReadError::io(std::string display, std::string debug) {
    NotebookReadError out;
    out.kind = Kind::Io;
    out.io_display = std::move(display);
    out.io_debug = std::move(debug);
    return out;
}

std::string NotebookReadError::display() const {
    switch (kind) {
        case Kind::Io: return io_display;
        case Kind::Json: return json.display();
        case Kind::InvalidJson:
            return "Expected a Jupyter Notebook, which must be internally stored as JSON, but this file isn't valid JSON: " +
                   json.display();
        case Kind::InvalidSchema: return "This file does not match the schema expected of Jupyter Notebooks: " + json.display();
        case Kind::InvalidFormat: return "Expected Jupyter Notebook format 4, found: " + std::to_string(format);
    }
    return {};
}

std::string NotebookReadError::debug() const {
    switch (kind) {
        case Kind::Io: return "Io(" + io_debug + ")";
        case Kind::Json: return "Json(" + json.debug() + ")";
        case Kind::InvalidJson: return "InvalidJson(" + json.debug() + ")";
        case Kind::InvalidSchema: return "InvalidSchema(" + json.debug() + ")";
        case Kind::InvalidFormat: return "InvalidFormat(" + std::to_string(format) + ")";
    }
    return {};
}

std::expected<NotebookDocument, NotebookReadError> NotebookDocument::parse_text(std::string_view text) {
    const bool ends_with_newline = !text.empty() && text.back() == '\n';
    JsonReader reader(text);
    JsonResult<RawNotebook> raw = read_raw_notebook(reader);
    if (raw) {
        if (auto finished = reader.finish(); !finished) raw = std::unexpected(std::move(finished.error()));
    }
    if (!raw) return std::unexpected(classify(std::move(raw.error())));
    return build(std::move(*raw), ends_with_newline);
}

std::expected<NotebookDocument, NotebookReadError> NotebookDocument::build(RawNotebook raw, bool ends_with_newline) {
    if (raw.nbformat != 4) {
        NotebookReadError error;
        error.kind = NotebookReadError::Kind::InvalidFormat;
        error.format = raw.nbformat;
        return std::unexpected(std::move(error));
    }
    NotebookDocument doc;
    for (size_t i = 0; i < raw.cells.size(); ++i)
        if (is_python_code_cell(raw.cells[i])) doc.code_cells_.push_back(static_cast<uint32_t>(i));
    if (raw.nbformat_minor >= 5) {
        std::unordered_set<std::string> ids;
        for (const Cell& cell : raw.cells)
            if (cell.id) ids.insert(*cell.id);
        ChaChaGenerator generator = cell_id_generator();
        for (Cell& cell : raw.cells) {
            if (cell.id) continue;
            std::string id = cell_id(generator);
            while (ids.contains(id)) id = cell_id(generator);
            ids.insert(id);
            cell.id = std::move(id);
        }
    }
    JoinedSource joined = join_cells(raw.cells, doc.code_cells_);
    doc.joined_ = std::move(joined.text);
    doc.offsets_ = std::move(joined.cell_offsets);
    doc.raw_ = std::move(raw);
    doc.ends_with_newline_ = ends_with_newline;
    return doc;
}

NotebookDocument NotebookDocument::new_blank() {
    RawNotebook raw;
    Cell cell;
    cell.kind = CellKind::Code;
    cell.source = SourceValue::of_text("");
    raw.cells.push_back(std::move(cell));
    raw.nbformat = 4;
    raw.nbformat_minor = 5;
    return std::move(*build(std::move(raw), false));
}

std::span<const CellRowStart> NotebookDocument::row_index() const {
    if (!row_index_) row_index_ = build_cell_row_index(joined_, offsets_, code_cells_);
    return *row_index_;
}

bool NotebookDocument::operator==(const NotebookDocument& other) const {
    return ends_with_newline_ == other.ends_with_newline_ && raw_ == other.raw_ && joined_ == other.joined_ &&
           offsets_ == other.offsets_ && code_cells_ == other.code_cells_;
}

size_t NotebookDocument::heap_size() const {
    size_t n = joined_.capacity() + offsets_.capacity() * 4 + code_cells_.capacity() * 4 +
               raw_.cells.capacity() * sizeof(Cell) + raw_.metadata.other_keys.heap_size();
    for (const Cell& cell : raw_.cells) n += cell.heap_size();
    if (row_index_) n += row_index_->capacity() * sizeof(CellRowStart);
    return n;
}

}  // namespace yarl::notebook

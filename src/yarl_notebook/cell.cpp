#include "yarl_notebook/cell.h"

#include <array>

#include "yarl_notebook/read_rules.h"

namespace yarl::notebook {

namespace {

constexpr std::array<std::string_view, 5> kCodeFields = {"execution_count", "id", "metadata", "outputs", "source"};
constexpr std::array<std::string_view, 4> kTextFields = {"attachments", "id", "metadata", "source"};

std::string_view kind_record(CellKind kind) {
    switch (kind) {
        case CellKind::Code: return "CodeCell";
        case CellKind::Markdown: return "MarkdownCell";
        case CellKind::Raw: return "RawCell";
    }
    return "";
}

// The tag's value: read from the text where it stands.
JsonResult<CellKind> read_tag(JsonReader& r) {
    if (r.peek() != '"') return std::unexpected(rules::mismatch_here(r, "variant identifier"));
    JsonResult<std::string> tag = r.read_string();
    if (!tag) return std::unexpected(std::move(tag.error()));
    if (*tag == "code") return CellKind::Code;
    if (*tag == "markdown") return CellKind::Markdown;
    if (*tag == "raw") return CellKind::Raw;
    return std::unexpected(rules::unknown_name("variant", *tag, {"code", "markdown", "raw"}, r));
}

// One field's value by its rule. `field` is the field's name.
JsonResult<void> fill_field(Cell& cell, std::string_view field, const JsonValue& value, const JsonReader& r) {
    if (field == "execution_count") {
        if (value.is_null()) return {};
        auto n = rules::signed_integer(value, r);
        if (!n) return std::unexpected(std::move(n.error()));
        cell.execution_count = *n;
    } else if (field == "id") {
        if (value.is_null()) return {};
        if (value.kind != JsonValue::Kind::String) return std::unexpected(rules::mismatch(value, "a string", r));
        cell.id = value.text;
    } else if (field == "attachments") {
        if (!value.is_null()) cell.attachments = merge_duplicates(value);
    } else if (field == "metadata") {
        auto metadata = read_cell_metadata(value, r);
        if (!metadata) return std::unexpected(std::move(metadata.error()));
        cell.metadata = std::move(*metadata);
    } else if (field == "outputs") {
        if (value.kind != JsonValue::Kind::Array) return std::unexpected(rules::mismatch(value, "a sequence", r));
        cell.outputs.clear();
        for (const JsonValue& output : value.items) cell.outputs.push_back(merge_duplicates(output));
    } else {
        auto source = read_source_value(value, r);
        if (!source) return std::unexpected(std::move(source.error()));
        cell.source = std::move(*source);
    }
    return {};
}

template <size_t N>
JsonResult<void> fill_from_members(Cell& cell, const std::array<std::string_view, N>& fields,
                                   const std::vector<std::pair<std::string, JsonValue>>& members, const JsonReader& r) {
    std::array<bool, N> seen{};
    for (const auto& [name, value] : members) {
        size_t field = N;
        for (size_t i = 0; i < N; ++i)
            if (fields[i] == name) field = i;
        if (field == N) {
            if constexpr (N == 5)
                return std::unexpected(rules::unknown_name("field", name, {"execution_count", "id", "metadata", "outputs", "source"}, r));
            else
                return std::unexpected(rules::unknown_name("field", name, {"attachments", "id", "metadata", "source"}, r));
        }
        if (seen[field]) return std::unexpected(rules::duplicate_field(name, r));
        seen[field] = true;
        if (auto filled = fill_field(cell, fields[field], value, r); !filled) return filled;
    }
    // The required fields, in declared order.
    for (size_t i = 0; i < N; ++i) {
        const bool required = fields[i] == "metadata" || fields[i] == "outputs" || fields[i] == "source";
        if (required && !seen[i]) return std::unexpected(rules::missing_field(fields[i], r));
    }
    return {};
}

template <size_t N>
JsonResult<void> fill_from_elements(Cell& cell, const std::array<std::string_view, N>& fields,
                                    const std::vector<JsonValue>& elements, const JsonReader& r) {
    for (size_t i = 0; i < N; ++i) {
        if (i >= elements.size())
            return std::unexpected(r.data_error("invalid length " + std::to_string(elements.size()) + ", expected struct " +
                                                std::string(kind_record(cell.kind)) + " with " + std::to_string(N) +
                                                " elements"));
        if (auto filled = fill_field(cell, fields[i], elements[i], r); !filled) return filled;
    }
    if (elements.size() > N)
        return std::unexpected(r.data_error("invalid length " + std::to_string(elements.size()) + ", expected " +
                                            std::to_string(N) + " elements in sequence"));
    return {};
}

JsonResult<Cell> read_cell(JsonReader& r) {
    const int c = r.peek();
    std::optional<CellKind> kind;
    std::vector<std::pair<std::string, JsonValue>> members;
    std::vector<JsonValue> elements;
    const bool array_form = c == '[';
    if (c == '{') {
        // The tag pass: the tag checked where it stands, every other member held.
        if (auto opened = r.begin_object(); !opened) return std::unexpected(std::move(opened.error()));
        std::string key;
        for (;;) {
            JsonResult<bool> more = r.next_key(key);
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
            if (key == "cell_type") {
                if (kind) return std::unexpected(rules::duplicate_field("cell_type", r));
                JsonResult<CellKind> tag = read_tag(r);
                if (!tag) return std::unexpected(std::move(tag.error()));
                kind = *tag;
            } else {
                JsonResult<JsonValue> value = r.read_value(/*keep_duplicates=*/true);
                if (!value) return std::unexpected(std::move(value.error()));
                members.emplace_back(std::move(key), std::move(*value));
            }
        }
    } else if (array_form) {
        if (auto opened = r.begin_array(); !opened) return std::unexpected(std::move(opened.error()));
        for (;;) {
            JsonResult<bool> more = r.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
            if (!kind) {
                JsonResult<CellKind> tag = read_tag(r);
                if (!tag) return std::unexpected(std::move(tag.error()));
                kind = *tag;
                continue;
            }
            JsonResult<JsonValue> value = r.read_value(/*keep_duplicates=*/true);
            if (!value) return std::unexpected(std::move(value.error()));
            elements.push_back(std::move(*value));
        }
    } else {
        return std::unexpected(rules::mismatch_here(r, "internally tagged enum Cell"));
    }
    if (!kind) return std::unexpected(rules::missing_field("cell_type", r));
    // The field pass.
    Cell cell;
    cell.kind = *kind;
    JsonResult<void> filled;
    if (*kind == CellKind::Code)
        filled = array_form ? fill_from_elements(cell, kCodeFields, elements, r) : fill_from_members(cell, kCodeFields, members, r);
    else
        filled = array_form ? fill_from_elements(cell, kTextFields, elements, r) : fill_from_members(cell, kTextFields, members, r);
    if (!filled) return std::unexpected(std::move(filled.error()));
    return cell;
}

}  // namespace

std::string SourceValue::joined() const {
    if (kind == Kind::Text) return text;
    std::string out;
    size_t size = 0;
    for (const std::string& line : lines) size += line.size();
    out.reserve(size);
    for (const std::string& line : lines) out += line;
    return out;
}

size_t Cell::heap_size() const {
    size_t n = (id ? id->capacity() : 0) + metadata.other_keys.heap_size() + outputs.capacity() * sizeof(JsonValue) +
               source.text.capacity() + source.lines.capacity() * sizeof(std::string);
    for (const JsonValue& output : outputs) n += output.heap_size();
    for (const std::string& line : source.lines) n += line.capacity();
    if (attachments) n += attachments->heap_size();
    if (metadata.vscode) n += metadata.vscode->language_id.capacity();
    return n;
}

JsonResult<SourceValue> read_source_value(const JsonValue& value, const JsonReader& r) {
    if (value.kind == JsonValue::Kind::String) return SourceValue::of_text(value.text);
    if (value.kind == JsonValue::Kind::Array) {
        std::vector<std::string> lines;
        lines.reserve(value.items.size());
        bool all_strings = true;
        for (const JsonValue& item : value.items) {
            if (item.kind != JsonValue::Kind::String) {
                all_strings = false;
                break;
            }
            lines.push_back(item.text);
        }
        if (all_strings) return SourceValue::of_lines(std::move(lines));
    }
    return std::unexpected(r.data_error("data did not match any variant of untagged enum SourceValue"));
}

JsonResult<std::vector<Cell>> read_cell_list(JsonReader& r) {
    if (r.peek() != '[') return std::unexpected(rules::mismatch_here(r, "a sequence"));
    if (auto opened = r.begin_array(); !opened) return std::unexpected(std::move(opened.error()));
    std::vector<Cell> cells;
    for (;;) {
        JsonResult<bool> more = r.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return cells;
        JsonResult<Cell> cell = read_cell(r);
        if (!cell) return std::unexpected(std::move(cell.error()));
        cells.push_back(std::move(*cell));
    }
}

}  // namespace yarl::notebook

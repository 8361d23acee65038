#include "yarl_notebook/metadata.h"

#include <array>

#include "yarl_notebook/read_rules.h"

namespace yarl::notebook {

namespace {

// The position of `key` among `names`, or -1.
template <size_t N>
int named(std::string_view key, const std::array<std::string_view, N>& names) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == key) return static_cast<int>(i);
    return -1;
}

// Opens the record's object, or refuses what stands there.
JsonResult<void> open_record(JsonReader& r, std::string_view expected) {
    if (r.peek() != '{') return std::unexpected(rules::mismatch_here(r, expected));
    return r.begin_object();
}

JsonResult<Kernelspec> read_kernelspec(JsonReader& r) {
    if (auto opened = open_record(r, "struct Kernelspec"); !opened) return std::unexpected(std::move(opened.error()));
    Kernelspec out;
    bool seen = false;
    std::string key;
    for (;;) {
        JsonResult<bool> more = r.next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return out;
        if (key == "language") {
            if (seen) return std::unexpected(rules::duplicate_field(key, r));
            seen = true;
            auto v = rules::optional_string(r);
            if (!v) return std::unexpected(std::move(v.error()));
            out.language = std::move(*v);
        } else {
            auto v = r.read_value();
            if (!v) return std::unexpected(std::move(v.error()));
            out.other_keys.set_member(std::move(key), std::move(*v));
        }
    }
}

JsonResult<LanguageInfo> read_language_info(JsonReader& r) {
    if (auto opened = open_record(r, "struct LanguageInfo"); !opened) return std::unexpected(std::move(opened.error()));
    static constexpr std::array<std::string_view, 5> kNames = {"codemirror_mode", "file_extension", "mimetype", "name",
                                                               "pygments_lexer"};
    LanguageInfo out;
    std::array<bool, 5> seen{};
    std::string key;
    for (;;) {
        JsonResult<bool> more = r.next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        const int field = named(key, kNames);
        if (field < 0) {
            auto v = r.read_value();
            if (!v) return std::unexpected(std::move(v.error()));
            out.other_keys.set_member(std::move(key), std::move(*v));
            continue;
        }
        if (seen[field]) return std::unexpected(rules::duplicate_field(key, r));
        seen[field] = true;
        if (field == 0) {
            auto v = rules::optional_value(r);
            if (!v) return std::unexpected(std::move(v.error()));
            out.codemirror_mode = std::move(*v);
        } else if (field == 3) {
            auto v = rules::required_string(r);
            if (!v) return std::unexpected(std::move(v.error()));
            out.name = std::move(*v);
        } else {
            auto v = rules::optional_string(r);
            if (!v) return std::unexpected(std::move(v.error()));
            (field == 1 ? out.file_extension : field == 2 ? out.mimetype : out.pygments_lexer) = std::move(*v);
        }
    }
    if (!seen[3]) return std::unexpected(rules::missing_field("name", r));
    return out;
}

// A nested record that may be given as null.
template <class Record, class Read>
JsonResult<std::optional<Record>> optional_record(JsonReader& r, Read read) {
    if (r.peek() == 'n') {
        auto null = r.read_value();
        if (!null) return std::unexpected(std::move(null.error()));
        if (null->is_null()) return std::nullopt;
    }
    JsonResult<Record> record = read(r);
    if (!record) return std::unexpected(std::move(record.error()));
    return std::optional<Record>(std::move(*record));
}

}  // namespace

JsonResult<RawNotebookMetadata> read_raw_notebook_metadata(JsonReader& r) {
    if (auto opened = open_record(r, "struct RawNotebookMetadata"); !opened)
        return std::unexpected(std::move(opened.error()));
    static constexpr std::array<std::string_view, 5> kNames = {"authors", "kernelspec", "language_info",
                                                               "orig_nbformat", "title"};
    RawNotebookMetadata out;
    std::array<bool, 5> seen{};
    std::string key;
    for (;;) {
        JsonResult<bool> more = r.next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return out;
        const int field = named(key, kNames);
        if (field < 0) {
            auto v = r.read_value();
            if (!v) return std::unexpected(std::move(v.error()));
            out.other_keys.set_member(std::move(key), std::move(*v));
            continue;
        }
        if (seen[field]) return std::unexpected(rules::duplicate_field(key, r));
        seen[field] = true;
        switch (field) {
            case 0: {
                auto v = rules::optional_value(r);
                if (!v) return std::unexpected(std::move(v.error()));
                out.authors = std::move(*v);
                break;
            }
            case 1: {
                auto v = optional_record<Kernelspec>(r, read_kernelspec);
                if (!v) return std::unexpected(std::move(v.error()));
                out.kernelspec = std::move(*v);
                break;
            }
            case 2: {
                auto v = optional_record<LanguageInfo>(r, read_language_info);
                if (!v) return std::unexpected(std::move(v.error()));
                out.language_info = std::move(*v);
                break;
            }
            case 3: {
                auto v = rules::optional_signed_integer(r);
                if (!v) return std::unexpected(std::move(v.error()));
                out.orig_nbformat = *v;
                break;
            }
            default: {
                auto v = rules::optional_string(r);
                if (!v) return std::unexpected(std::move(v.error()));
                out.title = std::move(*v);
            }
        }
    }
}

JsonResult<CodeCellMetadataVSCode> read_code_cell_metadata_vscode(const JsonValue& value, const JsonReader& r) {
    if (value.kind == JsonValue::Kind::Object) {
        std::optional<std::string> language;
        for (const auto& [key, member] : value.members) {
            if (key != "languageId") continue;
            if (language) return std::unexpected(rules::duplicate_field("languageId", r));
            if (member.kind != JsonValue::Kind::String) return std::unexpected(rules::mismatch(member, "a string", r));
            language = member.text;
        }
        if (!language) return std::unexpected(rules::missing_field("languageId", r));
        return CodeCellMetadataVSCode{std::move(*language)};
    }
    if (value.kind == JsonValue::Kind::Array) {
        if (value.items.empty())
            return std::unexpected(r.data_error("invalid length 0, expected struct CodeCellMetadataVSCode with 1 element"));
        if (value.items[0].kind != JsonValue::Kind::String)
            return std::unexpected(rules::mismatch(value.items[0], "a string", r));
        if (value.items.size() > 1)
            return std::unexpected(
                r.data_error("invalid length " + std::to_string(value.items.size()) + ", expected 1 element in sequence"));
        return CodeCellMetadataVSCode{value.items[0].text};
    }
    return std::unexpected(rules::mismatch(value, "struct CodeCellMetadataVSCode", r));
}

JsonResult<CellMetadata> read_cell_metadata(const JsonValue& value, const JsonReader& r) {
    if (value.kind != JsonValue::Kind::Object) return std::unexpected(rules::mismatch(value, "struct CellMetadata", r));
    CellMetadata out;
    bool seen = false;
    for (const auto& [key, member] : value.members) {
        if (key != "vscode") {
            out.other_keys.set_member(key, merge_duplicates(member));
            continue;
        }
        if (seen) return std::unexpected(rules::duplicate_field("vscode", r));
        seen = true;
        if (member.is_null()) continue;
        auto vscode = read_code_cell_metadata_vscode(member, r);
        if (!vscode) return std::unexpected(std::move(vscode.error()));
        out.vscode = std::move(*vscode);
    }
    return out;
}

}  // namespace yarl::notebook

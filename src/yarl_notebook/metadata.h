// The metadata records of a notebook: the root's `metadata` (`RawNotebookMetadata` with its
// `Kernelspec` and `LanguageInfo`) and every cell's `metadata` (`CellMetadata` with its
// `CodeCellMetadataVSCode`). Only a code cell's `vscode.languageId` is ever consulted (the
// selection of Python cells); everything else is kept for equality. Members a record does not
// name go to its `other_keys` (a JSON object: later equal keys replace earlier ones).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "yarl_notebook/json.h"

namespace yarl::notebook {

struct CodeCellMetadataVSCode {
    std::string language_id;  // the member `languageId`
    bool operator==(const CodeCellMetadataVSCode&) const = default;
};

struct CellMetadata {
    std::optional<CodeCellMetadataVSCode> vscode;
    JsonValue other_keys = JsonValue::object();
    bool operator==(const CellMetadata&) const = default;
};

struct Kernelspec {
    std::optional<std::string> language;
    JsonValue other_keys = JsonValue::object();
    bool operator==(const Kernelspec&) const = default;
};

struct LanguageInfo {
    std::optional<JsonValue> codemirror_mode;
    std::optional<std::string> file_extension;
    std::optional<std::string> mimetype;
    std::string name;
    std::optional<std::string> pygments_lexer;
    JsonValue other_keys = JsonValue::object();
    bool operator==(const LanguageInfo&) const = default;
};

struct RawNotebookMetadata {
    std::optional<JsonValue> authors;
    std::optional<Kernelspec> kernelspec;
    std::optional<LanguageInfo> language_info;
    std::optional<int64_t> orig_nbformat;
    std::optional<std::string> title;
    JsonValue other_keys = JsonValue::object();
    bool operator==(const RawNotebookMetadata&) const = default;
};

// From the text: the reader stands before the root's `metadata` value.
JsonResult<RawNotebookMetadata> read_raw_notebook_metadata(JsonReader& reader);
// From a value already read (a cell's); errors are placed where `reader` stands.
JsonResult<CellMetadata> read_cell_metadata(const JsonValue& value, const JsonReader& reader);
JsonResult<CodeCellMetadataVSCode> read_code_cell_metadata_vscode(const JsonValue& value, const JsonReader& reader);

}  // namespace yarl::notebook

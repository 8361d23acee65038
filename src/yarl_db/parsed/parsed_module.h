// `PythonFile` (a file paired with the Python version it is checked against, interned) and the
// `parsed_module` query keyed on it: the file's syntax tree, parsed for that version and
// indexed, handed out through `ParsedModule::load`.
#pragma once

#include <atomic>
#include <memory>

#include "yarl_db/files/file.h"
#include "yarl_db/parsed/indexed_module.h"

namespace yarl::ast {
// Interned keys hash their fields; found by argument-dependent lookup.
inline void hash_append(query::Hasher& h, const PythonVersion& v) { h.write_u64(uint64_t(v.major) << 8 | v.minor); }
}  // namespace yarl::ast

namespace yarl::db {

struct PythonFileData {
    File file;
    PythonVersion python_version;
    bool operator==(const PythonFileData&) const = default;
};
YARL_INTERNED(PythonFile, PythonFileData, "PythonFile", file, python_version);

class ParsedModuleRef;

// The result of `parsed_module`: the file, the version, and a slot shared by every copy that
// holds the indexed tree. The slot is filled when the module is built and never emptied, so
// `load` never parses.
class ParsedModule {
public:
    ParsedModule(File file, PythonVersion version, std::shared_ptr<const IndexedModule> indexed);

    File file() const { return file_; }
    PythonVersion python_version() const { return python_version_; }
    // A new reference to the tree in the slot (one atomic read and a count increment). Reads
    // no framework field: the caller's dependency is its fetch of `parsed_module`.
    ParsedModuleRef load(Database& db) const;

    // The same slot: a copy of this module.
    bool shares_slot_with(const ParsedModule& other) const { return slot_ == other.slot_; }
    // The indexed tree's heap bytes.
    size_t heap_size() const;

private:
    struct Slot {
        std::atomic<std::shared_ptr<const IndexedModule>> indexed;
    };
    File file_;
    PythonVersion python_version_;
    std::shared_ptr<Slot> slot_;
};

// A loaded tree: keeps the tree alive as long as it is held, whatever happens to the memo.
class ParsedModuleRef {
public:
    ParsedModuleRef(ParsedModule module, std::shared_ptr<const IndexedModule> indexed)
        : module_(std::move(module)), indexed_(std::move(indexed)) {}

    const ParsedModule& module() const { return module_; }
    const IndexedModule& indexed() const { return *indexed_; }
    const ast::RootModule& syntax() const { return indexed_->syntax(); }
    const IndexedModule::Parsed& parsed() const { return indexed_->parsed(); }
    ast::IndexedNodeRef node_by_index(ast::NodeIndex index) const { return indexed_->node_by_index(index); }

private:
    ParsedModule module_;
    std::shared_ptr<const IndexedModule> indexed_;
};

// The parse of a file's source text for a version: module mode (IPython mode for a notebook
// file), syntax errors part of the result. Returns the source text parsed with it.
std::pair<IndexedModule::Parsed, SourceTextRef> parse_source_module(Database& db, File file, PythonVersion version);

// Reads both fields of the key, parses, indexes. No equality: every re-run is a change.
struct ParsedModuleQuery {
    using Key = PythonFile;
    using Value = ParsedModule;
    static constexpr std::string_view kDebugName = "yarl_db::parsed::parsed_module";
    static Value execute(Database& db, PythonFile key);
    static size_t heap_size(const Value& v) { return v.heap_size(); }
};
inline const ParsedModule& parsed_module(Database& db, PythonFile key) { return query::fetch<ParsedModuleQuery>(db, key); }

}  // namespace yarl::db

// The TOML parser's key-flag tree: which keys of the document were defined how (a table header,
// a dotted key, an inline table, ...), asked by key path while the document is read.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace orvik {

// One key of the tree: its own flags, the flags that hold for everything below it, and the keys
// below it.
struct TomlKeyFlagEntry {
    uint32_t flags = 0;
    uint32_t recursive_flags = 0;
    std::map<std::string, TomlKeyFlagEntry, std::less<>> nested;
};

// The document root (it has no flags of its own).
using TomlKeyFlags = std::map<std::string, TomlKeyFlagEntry, std::less<>>;

// Whether any of `flags` holds for the key path: false for an empty path; along the path a
// missing key answers false and a key whose recursive flags intersect answers true; at the last
// key, its own or its recursive flags.
bool toml_key_has_flag(const TomlKeyFlags& tree, std::span<const std::string> path, uint32_t flags);

}  // namespace orvik

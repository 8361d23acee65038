// The paths of the source database.
//
// `SystemPath`: a path of the system's file tree, read with the POSIX grammar: "/" is the only
// separator (runs of it count as one) and the root, there are no prefixes, and the components
// are the root, ".", ".." and names ("." is dropped except at the very start of a relative
// path). Two system paths are equal, and ordered, by their components, not their texts: "/a/b",
// "/a//b/" and "/a/./b" are one path, and "/a/x" sorts before "/a.py".
//
// `SystemVirtualPath`: a document outside the file tree, compared as plain text.
//
// `VendoredPath`: an entry of the stub archive, relative, with "/" (or "\") separators; its
// display form is "vendored://" followed by the text.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/debug_writer.h"

namespace yarl::db {

enum class ComponentKind : uint8_t { RootDir, CurDir, ParentDir, Normal };

struct PathComponent {
    ComponentKind kind;
    std::string_view text;  // the name of a `Normal` component
    bool operator==(const PathComponent&) const = default;
};
// `RootDir`, `CurDir`, `ParentDir`, `Normal("name")`.
std::string component_debug(const PathComponent& c);

class SystemPath {
public:
    SystemPath() = default;
    explicit SystemPath(std::string text) : text_(std::move(text)) {}
    explicit SystemPath(std::string_view text) : text_(text) {}
    explicit SystemPath(const char* text) : text_(text) {}

    const std::string& as_str() const { return text_; }
    bool empty() const { return text_.empty(); }
    bool is_absolute() const { return !text_.empty() && text_[0] == '/'; }

    std::vector<PathComponent> components() const;

    // The path without its last component: none for the root alone and the empty path.
    std::optional<SystemPath> parent() const;
    // The last component when it is a name.
    std::optional<std::string_view> file_name() const;
    // The text after the last "." of the file name; none when there is no "." or the only one
    // is the name's first character.
    std::optional<std::string_view> extension() const;
    // The file name without its extension.
    std::optional<std::string_view> file_stem() const;

    // Appends a relative path ("/" inserted unless the path is empty or ends with one); an
    // absolute path replaces the whole path.
    void push(std::string_view path);
    // Replaces the path by its parent; false when there is none.
    bool pop();
    SystemPath join(std::string_view path) const {
        SystemPath p = *this;
        p.push(path);
        return p;
    }
    // Component-wise prefix.
    bool starts_with(const SystemPath& base) const;
    // The rest after a component-wise prefix, when `base` is one.
    std::optional<std::string> strip_prefix(const SystemPath& base) const;

    bool operator==(const SystemPath& other) const;
    std::strong_ordering operator<=>(const SystemPath& other) const;

private:
    std::string text_;
};

// The normalised absolute form of `path` against `current_directory`: "." dropped, ".."
// removing the component before it (never climbing above the root). Pure text work.
SystemPath absolute(const SystemPath& path, const SystemPath& current_directory);
inline SystemPath absolute(std::string_view path, const SystemPath& current_directory) {
    return absolute(SystemPath(path), current_directory);
}

// Orders normalised absolute path texts as their components order ("/" below every byte).
struct NormalizedPathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class SystemVirtualPath {
public:
    explicit SystemVirtualPath(std::string text) : text_(std::move(text)) {}
    const std::string& as_str() const { return text_; }
    bool operator==(const SystemVirtualPath&) const = default;
    auto operator<=>(const SystemVirtualPath&) const = default;

private:
    std::string text_;
};

class VendoredPath {
public:
    explicit VendoredPath(std::string text) : text_(std::move(text)) {}
    explicit VendoredPath(std::string_view text) : text_(text) {}
    explicit VendoredPath(const char* text) : text_(text) {}
    const std::string& as_str() const { return text_; }

    // The archive entry name: the names joined by single "/", no leading or trailing "/". When
    // the text already has that form (less trailing "/"), a view of the text itself; otherwise
    // a text built in `storage`: "." dropped, ".." removing the name before it. A root stops
    // the worker ("Unsupported component in a vendored path: RootDir").
    std::string_view entry_name(std::string& storage) const;
    std::string entry_name() const {
        std::string storage;
        return std::string(entry_name(storage));
    }
    // "vendored://" + the text.
    std::string display() const { return "vendored://" + text_; }

    bool operator==(const VendoredPath&) const = default;
    auto operator<=>(const VendoredPath&) const = default;

private:
    std::string text_;
};

// The name of the archive's directory entry: the name with "/" appended (always, also to a
// name that ends with one).
std::string path_with_trailing_slash(std::string_view name);

void debug(ast::DebugWriter& w, const SystemPath& path);
void debug(ast::DebugWriter& w, const VendoredPath& path);

}  // namespace yarl::db

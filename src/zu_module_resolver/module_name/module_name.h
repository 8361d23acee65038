// A module name: dotted identifiers, none of them a keyword ("os.path").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu::resolver {

class ModuleName {
public:
    // The name when `text` is one: not empty, every part between dots an identifier that is
    // not a keyword.
    static std::optional<ModuleName> parse(std::string_view text);
    // The module of a path relative to a search path: "os/path.pyi" is `os.path`,
    // "json/__init__.pyi" is `json`; none for a path that names no module.
    static std::optional<ModuleName> from_relative_path(std::string_view path);

    const std::string& as_str() const { return text_; }
    std::vector<std::string_view> components() const;
    // "os" of "os.path"; none for a top-level name.
    std::optional<ModuleName> parent() const;

    bool operator==(const ModuleName&) const = default;
    auto operator<=>(const ModuleName&) const = default;

private:
    explicit ModuleName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace zu::resolver

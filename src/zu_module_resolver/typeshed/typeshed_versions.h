// The standard library's version table (`stdlib/VERSIONS`): for each module, the Python
// versions that have it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "yarl_python_ast/python_version.h"
#include "zu_module_resolver/module_name/module_name.h"

namespace yarl::db {
class VendoredFileSystem;
}

namespace zu::resolver {

using yarl::ast::PythonVersion;

// A text in double quotes with `"` and `\` escaped, as the debug forms show a string.
std::string debug_quoted(std::string_view text);

// From a lower bound on (`upper` absent), or between two inclusive bounds.
struct VersionRange {
    PythonVersion lower;
    std::optional<PythonVersion> upper;

    bool contains(PythonVersion version) const {
        return lower <= version && (!upper || version <= *upper);
    }
    // "3.11+", "3.5-3.9", "<=3.9" (for a lower bound of 3.0 or lower).
    std::string display() const;
    bool operator==(const VersionRange&) const = default;
};

enum class StdlibAvailability : uint8_t { Available, Unavailable, AvailableIfPresent };

// Why a VERSIONS line does not parse.
struct VersionsParseReason {
    enum class Kind : uint8_t {
        TooManyLines,
        UnexpectedNumberOfColons,
        InvalidModuleName,
        UnexpectedNumberOfHyphens,
        VersionParseError,
    };
    Kind kind;
    size_t line_count = 0;                                  // TooManyLines
    std::string module;                                     // InvalidModuleName
    std::optional<PythonVersion::ParseError> version_error; // VersionParseError
    bool operator==(const VersionsParseReason&) const = default;

    static VersionsParseReason of(Kind kind) { return VersionsParseReason{kind, 0, {}, std::nullopt}; }
    static VersionsParseReason too_many_lines(size_t count) { return VersionsParseReason{Kind::TooManyLines, count, {}, std::nullopt}; }
    static VersionsParseReason invalid_module(std::string text) {
        return VersionsParseReason{Kind::InvalidModuleName, 0, std::move(text), std::nullopt};
    }
    static VersionsParseReason version(PythonVersion::ParseError e) { return VersionsParseReason{Kind::VersionParseError, 0, {}, std::move(e)}; }
};

struct TypeshedVersionsParseError {
    std::optional<uint16_t> line_number;  // absent only for TooManyLines
    VersionsParseReason reason;
    bool operator==(const TypeshedVersionsParseError&) const = default;
};
// `TypeshedVersionsParseError { line_number: Some(2), reason: VersionParseError(WrongPeriodNumber("3")) }`.
std::string debug_text(const TypeshedVersionsParseError& error);

// Module names to ranges, in the order of their first lines.
class TypeshedVersions {
public:
    const VersionRange* get(const ModuleName& module) const;
    size_t size() const { return order_.size(); }
    const std::vector<ModuleName>& modules() const { return order_; }
    // Whether the module of a path relative to the standard library's search path exists for
    // `version`: listed itself, or (when not listed) by its nearest listed ancestor.
    StdlibAvailability availability(std::string_view relative_path, PythonVersion version) const;

    bool operator==(const TypeshedVersions& other) const { return order_ == other.order_ && ranges_ == other.ranges_; }

private:
    friend std::expected<TypeshedVersions, TypeshedVersionsParseError> parse_stdlib_versions(std::string_view text);
    std::vector<ModuleName> order_;
    std::unordered_map<std::string, VersionRange> ranges_;
};

std::expected<TypeshedVersions, TypeshedVersionsParseError> parse_stdlib_versions(std::string_view text);
// Without Unicode white space (the White_Space property) at both ends, or at the end alone.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
// The part of a line after its colon.
std::expected<VersionRange, VersionsParseReason> parse_version_range(std::string_view text);
// The table of the stub archive's "stdlib/VERSIONS"; a file that cannot be read or does not
// parse stops the worker.
TypeshedVersions load_builtin_stdlib_versions(const yarl::db::VendoredFileSystem& stubs);

}  // namespace zu::resolver

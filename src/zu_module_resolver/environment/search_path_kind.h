// The seven kinds of search path, in declaration order (the order equality and hashing use).
#pragma once

#include <cstdint>
#include <string_view>

namespace zu::resolver {

enum class SearchPathKind : uint8_t {
    Extra = 0,
    FirstParty = 1,
    StandardLibraryCustom = 2,
    StandardLibraryVendored = 3,
    StandardLibraryReal = 4,
    SitePackages = 5,
    Editable = 6,
};
std::string_view search_path_kind_name(SearchPathKind kind);

// The kinds whose modules the standard library's version table filters.
constexpr bool is_standard_library_kind(SearchPathKind kind) {
    return kind == SearchPathKind::StandardLibraryCustom || kind == SearchPathKind::StandardLibraryVendored ||
           kind == SearchPathKind::StandardLibraryReal;
}

}  // namespace zu::resolver

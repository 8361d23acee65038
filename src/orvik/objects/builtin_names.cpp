#include "orvik/objects/builtin_names.h"

#include <algorithm>
#include <array>

namespace orvik {

namespace {

// The builtin name of a type, or empty when a program cannot name it bare.
constexpr std::string_view builtin_name_of(Type t) {
    switch (t) {
        case Type::Type:
        case Type::Bool:
        case Type::Int:
        case Type::Float:
        case Type::Complex:
        case Type::Range:
        case Type::Slice:
        case Type::Str:
        case Type::Bytes:
        case Type::List:
        case Type::Tuple:
        case Type::Dict:
        case Type::Set:
        case Type::FrozenSet:
        case Type::Property:
        case Type::Object:
        case Type::Map:
        case Type::Filter:
            return type_name(t);
        case Type::Iterator:
            return "iter";
        // Exception types that live in modules, or that only their module names.
        case Type::FrozenInstanceError:
        case Type::JsonDecodeError:
        case Type::TomlDecodeError:
        case Type::UnsupportedOperation:
            return {};
        default:
            break;
    }
    const unsigned n = static_cast<unsigned>(t);
    if (n >= static_cast<unsigned>(Type::Exception) && n <= static_cast<unsigned>(Type::TypeError)) return type_name(t);
    return {};
}

constexpr size_t kBuiltinNameCount = [] {
    size_t n = 0;
    for (unsigned i = 0; i < kTypeCount; ++i) n += !builtin_name_of(static_cast<Type>(i)).empty();
    return n;
}();

// Byte order: std::string_view compares as unsigned bytes, a prefix first.
constexpr std::array<BuiltinNameEntry, kBuiltinNameCount> kIndex = [] {
    std::array<BuiltinNameEntry, kBuiltinNameCount> out{};
    size_t n = 0;
    for (unsigned i = 0; i < kTypeCount; ++i) {
        const Type t = static_cast<Type>(i);
        if (std::string_view name = builtin_name_of(t); !name.empty()) out[n++] = {name, t};
    }
    std::sort(out.begin(), out.end(), [](const BuiltinNameEntry& a, const BuiltinNameEntry& b) { return a.name < b.name; });
    return out;
}();

}  // namespace

std::span<const BuiltinNameEntry> builtin_name_index() { return kIndex; }

std::optional<Type> builtin_type_by_name(std::string_view name) {
    auto it = std::lower_bound(kIndex.begin(), kIndex.end(), name,
                               [](const BuiltinNameEntry& e, std::string_view n) { return e.name < n; });
    if (it == kIndex.end() || it->name != name) return std::nullopt;
    return it->type;
}

}  // namespace orvik

#include "orvik_types/names.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"
#include "ucd/ucd.h"

namespace orvik::types {

namespace {

constexpr std::string_view kExcNames[] = {
#define ORVIK_X(member, name) name,
    ORVIK_EXC_TYPES(ORVIK_X)
#undef ORVIK_X
};
constexpr std::string_view kExcMemberNames[] = {
#define ORVIK_X(member, name) #member,
    ORVIK_EXC_TYPES(ORVIK_X)
#undef ORVIK_X
};
static_assert(std::size(kExcNames) == kExcTypeCount);

constexpr std::string_view kBuiltinNames[] = {
#define ORVIK_X(member, name) name,
    ORVIK_BUILTINS(ORVIK_X)
#undef ORVIK_X
};
constexpr std::string_view kBuiltinMemberNames[] = {
#define ORVIK_X(member, name) #member,
    ORVIK_BUILTINS(ORVIK_X)
#undef ORVIK_X
};
static_assert(std::size(kBuiltinNames) == kBuiltinsCount);

constexpr std::string_view kGraphBuiltinNames[] = {
#define ORVIK_X(member, name) name,
    ORVIK_GRAPH_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
};
static_assert(std::size(kGraphBuiltinNames) == kGraphBuiltinKindCount);

// Every name with the code it gives, sorted by (length, text) for a lookup that compares few
// names and allocates nothing.
struct NameCode {
    std::string_view name;
    uint8_t code;
};
constexpr size_t kGraphNameCount = kExcTypeCount + kGraphBuiltinKindCount - 1;

bool name_less(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

const std::array<NameCode, kGraphNameCount>& graph_name_table() {
    static const std::array<NameCode, kGraphNameCount> table = [] {
        std::array<NameCode, kGraphNameCount> t{};
        size_t n = 0;
        for (size_t i = 0; i < kExcTypeCount; ++i)
            t[n++] = {kExcNames[i], static_cast<uint8_t>(i)};
        for (size_t k = 0; k < kGraphBuiltinKindCount; ++k) {
            if (static_cast<GraphBuiltinKind>(k) == GraphBuiltinKind::Exception) continue;
            t[n++] = {kGraphBuiltinNames[k], static_cast<uint8_t>(kExcTypeCount + k)};
        }
        std::sort(t.begin(), t.end(),
                  [](const NameCode& a, const NameCode& b) { return name_less(a.name, b.name); });
        return t;
    }();
    return table;
}

template <size_t N>
std::optional<size_t> find_exact(const std::string_view (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

constexpr std::string_view kKeywords[] = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

}  // namespace

std::string_view exc_type_name(ExcType type) {
    auto i = static_cast<size_t>(type);
    ORVIK_ASSERT(i < kExcTypeCount);
    return kExcNames[i];
}

std::string_view exc_type_member_name(ExcType type) {
    auto i = static_cast<size_t>(type);
    ORVIK_ASSERT(i < kExcTypeCount);
    return kExcMemberNames[i];
}

std::optional<ExcType> exc_type_from_name(std::string_view name) {
    if (auto i = find_exact(kExcNames, name)) return static_cast<ExcType>(*i);
    return std::nullopt;
}

std::string_view builtins_name(Builtins function) {
    auto i = static_cast<size_t>(function);
    ORVIK_ASSERT(i < kBuiltinsCount);
    return kBuiltinNames[i];
}

std::string_view builtins_member_name(Builtins function) {
    auto i = static_cast<size_t>(function);
    ORVIK_ASSERT(i < kBuiltinsCount);
    return kBuiltinMemberNames[i];
}

std::optional<Builtins> builtins_from_name(std::string_view name) {
    if (auto i = find_exact(kBuiltinNames, name)) return static_cast<Builtins>(*i);
    return std::nullopt;
}

GraphBuiltinType::GraphBuiltinType(GraphBuiltinKind kind)
    : code_(static_cast<uint8_t>(kExcTypeCount + static_cast<size_t>(kind))) {
    ORVIK_ASSERT(kind != GraphBuiltinKind::Exception);
    ORVIK_ASSERT(static_cast<size_t>(kind) < kGraphBuiltinKindCount);
}

std::optional<GraphBuiltinType> GraphBuiltinType::from_code(uint8_t code) {
    if (code >= kExcTypeCount + kGraphBuiltinKindCount) return std::nullopt;
    if (code == kExcTypeCount + static_cast<size_t>(GraphBuiltinKind::Exception)) {
        return std::nullopt;  // 86 is never used
    }
    return GraphBuiltinType(code);
}

std::optional<GraphBuiltinType> GraphBuiltinType::from_name(std::string_view name) {
    const auto& table = graph_name_table();
    auto it = std::lower_bound(
        table.begin(), table.end(), name,
        [](const NameCode& entry, std::string_view key) { return name_less(entry.name, key); });
    if (it == table.end() || it->name != name) return std::nullopt;
    return GraphBuiltinType(it->code);
}

std::string_view GraphBuiltinType::name() const {
    if (auto exc = exc_type()) return exc_type_name(*exc);
    return kGraphBuiltinNames[code_ - kExcTypeCount];
}

bool is_standard_module_name(std::string_view name) {
    return std::find(STANDARD_MODULE_NAMES.begin(), STANDARD_MODULE_NAMES.end(), name) !=
           STANDARD_MODULE_NAMES.end();
}

bool is_python_keyword(std::string_view text) {
    return std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords);
}

bool is_python_identifier(std::string_view text) {
    if (text.empty()) return false;
    bool first = true;
    size_t pos = 0;
    while (pos < text.size()) {
        auto c = decode_utf8(text, pos);
        if (!c) return false;
        bool ok = first ? (*c == '_' || ucd::is_xid_start(*c)) : ucd::is_xid_continue(*c);
        if (!ok) return false;
        first = false;
    }
    return !is_python_keyword(text);
}

ModuleHead classify_module_head(std::string_view text) {
    if (!is_python_identifier(text)) return ModuleHead::NotAnIdentifier;
    if (is_standard_module_name(text)) return ModuleHead::StandardModule;
    return ModuleHead::OrdinaryIdentifier;
}

StubNameError stub_name_error(std::string_view whole_name, std::string_view component) {
    if (is_standard_module_name(component)) {
        return {StubNameError::Kind::ProvidedModule, std::string(component)};
    }
    return {StubNameError::Kind::NotAnIdentifier, std::string(whole_name)};
}

std::string StubNameError::message() const {
    switch (kind) {
        case Kind::NotAnIdentifier:
            return fmt::format("module name {} is not a valid identifier", debug_quoted_str(name));
        case Kind::ProvidedModule:
            return fmt::format(
                "module {} is provided by the sandbox or its type checker and cannot be replaced",
                debug_quoted_str(name));
    }
    ORVIK_UNREACHABLE("stub name error kind");
}

}  // namespace orvik::types

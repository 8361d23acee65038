#include "orvik/snapshot/names.h"

#include "orvik/objects/builtin_type.h"
#include "orvik/heap/heap_kinds.h"
#include "orvik_types/names.h"

namespace orvik::snapshot {

namespace {

constexpr std::array<std::string_view, types::kExcTypeCount> kExcNames{{
#define ORVIK_X(member, name) #member,
    ORVIK_EXC_TYPES(ORVIK_X)
#undef ORVIK_X
}};

constexpr std::array<std::string_view, kTypeCount> kTypeNames{{
#define ORVIK_X(variant, name, kind) #variant,
    ORVIK_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
}};

constexpr std::array<std::string_view, types::kBuiltinsCount> kBuiltinNames{{
#define ORVIK_X(member, name) name,
    ORVIK_BUILTINS(ORVIK_X)
#undef ORVIK_X
}};

constexpr std::array<std::string_view, types::kGraphBuiltinKindCount> kGraphTypeNames{{
#define ORVIK_X(member, name) #member,
    ORVIK_GRAPH_BUILTIN_TYPES(ORVIK_X)
#undef ORVIK_X
}};

constexpr std::array<std::string_view, kFunctionModuleCount> kModuleNames{{
#define ORVIK_X(number, module, members) #module,
    ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
}};

#define ORVIK_MEMBER(member, python_name) #member,
#define ORVIK_X(number, module, members) constexpr std::string_view k##module##Names[] = {members(ORVIK_MEMBER)};
ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
#undef ORVIK_MEMBER

const std::array<cbor::NameTable, kFunctionModuleCount> kModuleFunctionTables{{
#define ORVIK_X(number, module, members) \
    cbor::NameTable(k##module##Names, sizeof(k##module##Names) / sizeof(k##module##Names[0])),
    ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
}};

constexpr auto kHeapKindNames = std::to_array<std::string_view>({
#define ORVIK_X(kind, name, candidate) name,
    ORVIK_HEAP_KINDS(ORVIK_X)
#undef ORVIK_X
});
static_assert(kHeapKindNames.size() == 71);

constexpr std::array<std::string_view, kFrozenFunctionCount> kFrozenHelperNames{{
#define ORVIK_X(member, text) text,
    ORVIK_FROZEN_HELPERS(ORVIK_X)
#undef ORVIK_X
}};

}  // namespace

const cbor::NameTable& exc_type_names() {
    static const cbor::NameTable t(kExcNames);
    return t;
}
const cbor::NameTable& runtime_type_names() {
    static const cbor::NameTable t(kTypeNames);
    return t;
}
const cbor::NameTable& builtin_function_names() {
    static const cbor::NameTable t(kBuiltinNames);
    return t;
}
const cbor::NameTable& graph_type_names() {
    static const cbor::NameTable t(kGraphTypeNames);
    return t;
}
const cbor::NameTable& function_module_names() {
    static const cbor::NameTable t(kModuleNames);
    return t;
}
const cbor::NameTable& module_function_names(FunctionModule module) {
    return kModuleFunctionTables[static_cast<size_t>(module)];
}
const cbor::NameTable& heap_kind_names() {
    static const cbor::NameTable t(kHeapKindNames);
    return t;
}
const cbor::NameTable& frozen_function_names() {
    static const cbor::NameTable t(kFrozenHelperNames);
    return t;
}

}  // namespace orvik::snapshot

#include "orvik/modules/module_functions.h"

#include <array>
#include <span>

namespace orvik {

namespace {

struct Member {
    std::string_view name;
    std::string_view python_name;
};

#define ORVIK_MEMBER(member, python_name) Member{#member, python_name},
#define ORVIK_X(number, module, members) constexpr Member k##module##Members[] = {members(ORVIK_MEMBER)};
ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
#undef ORVIK_MEMBER

struct Module {
    std::string_view name;
    std::span<const Member> members;
};

constexpr Module kModules[] = {
#define ORVIK_X(number, module, members) Module{#module, k##module##Members},
    ORVIK_FUNCTION_MODULES(ORVIK_X)
#undef ORVIK_X
};
static_assert(std::size(kModules) == kFunctionModuleCount);

constexpr uint8_t kDataclassesPlainBase = 2;  // Dataclass, IsDataclass, Field follow the two bools

}  // namespace

uint32_t dataclasses_function_id(DataclassesFunction member, DataclassOptions options) {
    if (member == DataclassesFunction::Configured)
        return (options.eq ? 1u : 0u) | (options.frozen ? 0x100u : 0u);
    return kDataclassesPlainBase + static_cast<uint32_t>(member);
}

std::optional<ModuleFunctionName> decode_module_function(uint8_t module, uint32_t function) {
    if (module >= kFunctionModuleCount) return std::nullopt;
    const auto m = static_cast<FunctionModule>(module);
    if (m == FunctionModule::Dataclasses) {
        const uint32_t low = function & 0xFF, high = function >> 8;
        if (low <= 1 && high <= 1)
            return ModuleFunctionName{m, static_cast<uint8_t>(DataclassesFunction::Configured),
                                      DataclassOptions{low == 1, high == 1}};
        if (high == 0 && low >= kDataclassesPlainBase && low < kDataclassesPlainBase + 3)
            return ModuleFunctionName{m, static_cast<uint8_t>(low - kDataclassesPlainBase), std::nullopt};
        return std::nullopt;
    }
    if (function >= kModules[module].members.size()) return std::nullopt;
    return ModuleFunctionName{m, static_cast<uint8_t>(function), std::nullopt};
}

std::string_view function_module_name(FunctionModule module) {
    const auto i = static_cast<size_t>(module);
    return i < kFunctionModuleCount ? kModules[i].name : std::string_view();
}

std::string_view module_function_member_name(FunctionModule module, uint8_t member) {
    const auto i = static_cast<size_t>(module);
    if (i >= kFunctionModuleCount || member >= kModules[i].members.size()) return {};
    return kModules[i].members[member].name;
}

std::string_view module_function_python_name(FunctionModule module, uint8_t member) {
    const auto i = static_cast<size_t>(module);
    if (i >= kFunctionModuleCount || member >= kModules[i].members.size()) return {};
    return kModules[i].members[member].python_name;
}

}  // namespace orvik

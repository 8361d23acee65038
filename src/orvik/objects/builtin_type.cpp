#include "orvik/objects/builtin_type.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr std::array<uint8_t, types::kExcTypeCount> kExcBuiltinType = [] {
    std::array<uint8_t, types::kExcTypeCount> out{};
    for (unsigned t = 0; t < kTypeCount; ++t) {
        const uint8_t e = detail::kTypeExc[t];
        if (e != detail::kNoExc) out[e] = static_cast<uint8_t>(t);
    }
    return out;
}();

}  // namespace

Type exc_type_builtin_type(ExcType e) {
    return static_cast<Type>(kExcBuiltinType[static_cast<unsigned>(e)]);
}

}  // namespace orvik

// Record ids and the keys of query instances and input fields.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace yarl::query {

// The id of a record of one table: a 32-bit slot index and a 32-bit generation. Records are
// never removed, so the generation stays 0; it is part of the identity all the same.
struct Id {
    uint32_t index = 0;
    uint32_t generation = 0;

    // The 64-bit form used as a map key: generation in the high half.
    constexpr uint64_t as_u64() const { return (uint64_t(generation) << 32) | index; }
    static constexpr Id from_u64(uint64_t v) { return Id{uint32_t(v), uint32_t(v >> 32)}; }

    constexpr auto operator<=>(const Id&) const = default;
};

using IngredientIndex = uint16_t;
inline constexpr IngredientIndex kNoIngredient = 0xFFFF;

// One instance of an ingredient: which table, which field (inputs and tracked records; 0 for
// queries) and which record or query key. Also the dependency a running query records.
struct DatabaseKey {
    IngredientIndex ingredient = kNoIngredient;
    uint16_t field = 0;
    uint32_t index = 0;

    // The query-instance key id: a single 64-bit number naming this instance.
    constexpr uint64_t as_u64() const {
        return (uint64_t(ingredient) << 48) | (uint64_t(field) << 32) | index;
    }
    static constexpr DatabaseKey from_u64(uint64_t v) {
        return DatabaseKey{IngredientIndex(v >> 48), uint16_t(v >> 32), uint32_t(v)};
    }
    constexpr bool operator==(const DatabaseKey&) const = default;
};
static_assert(sizeof(DatabaseKey) == 8);

}  // namespace yarl::query

template <>
struct std::hash<yarl::query::Id> {
    size_t operator()(yarl::query::Id id) const noexcept { return std::hash<uint64_t>()(id.as_u64()); }
};
template <>
struct std::hash<yarl::query::DatabaseKey> {
    size_t operator()(yarl::query::DatabaseKey k) const noexcept { return std::hash<uint64_t>()(k.as_u64()); }
};

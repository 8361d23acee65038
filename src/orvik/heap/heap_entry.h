// One heap slot: the entry header (counts, colour, kind) and the payload storage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvik/heap/heap_kinds.h"
#include "orvik/value/value.h"

namespace orvik {

enum class HeapKind : uint8_t {
#define ORVIK_KIND_ENUM(name, snap, rule) name,
    ORVIK_HEAP_KINDS(ORVIK_KIND_ENUM)
#undef ORVIK_KIND_ENUM
};

inline constexpr size_t kHeapKindCount = 0
#define ORVIK_KIND_COUNT(name, snap, rule) +1
    ORVIK_HEAP_KINDS(ORVIK_KIND_COUNT)
#undef ORVIK_KIND_COUNT
    ;
static_assert(kHeapKindCount == 71);

// The kind byte of a vacant slot.
inline constexpr uint8_t kVacantKind = 0xFF;

enum class CandidateRule : uint8_t { No = 0, Yes = 1, PerObject = 2 };

struct HeapKindInfo {
    std::string_view name;
    std::string_view snapshot_name;
    CandidateRule candidate;
};

inline constexpr std::array<HeapKindInfo, kHeapKindCount> kHeapKindInfo = {{
#define ORVIK_KIND_INFO(name, snap, rule) {#name, snap, CandidateRule::rule},
    ORVIK_HEAP_KINDS(ORVIK_KIND_INFO)
#undef ORVIK_KIND_INFO
}};

constexpr const HeapKindInfo& kind_info(HeapKind k) { return kHeapKindInfo[static_cast<size_t>(k)]; }

// The slot's id is in the heap's purple buffer (so it is pushed at most once).
inline constexpr uint8_t kInPurpleBuffer = 1;

// GC colours (the colour byte of an entry).
enum class GcColour : uint8_t { Black = 0, Gray = 1, White = 2, Purple = 3 };

inline constexpr size_t kPayloadBytes = 40;

// A payload type is stored inline when it fits; otherwise the slot holds an owning pointer to
// a separately allocated record. `HeapEntry::data<T>()` hides the difference.
template <class T>
inline constexpr bool kPayloadInline = sizeof(T) <= kPayloadBytes && alignof(T) <= 8 &&
                                       std::is_nothrow_move_constructible_v<T>;

struct alignas(64) HeapEntry {
    uint64_t refcount;
    uint32_t readers;
    uint32_t id;          // this slot's own HeapId
    uint8_t kind_byte;    // a HeapKind, or kVacantKind
    uint8_t colour_byte;  // a GcColour
    uint8_t rule;         // the kind's CandidateRule, cached at allocation
    uint8_t slot_flags;   // belongs to the slot, kept across reuse (kInPurpleBuffer)
    uint8_t spare[4];
    alignas(8) unsigned char payload[kPayloadBytes];

    bool vacant() const { return kind_byte == kVacantKind; }
    HeapKind kind() const { return static_cast<HeapKind>(kind_byte); }
    GcColour colour() const { return static_cast<GcColour>(colour_byte); }
    void set_colour(GcColour c) { colour_byte = static_cast<uint8_t>(c); }
    HeapId heap_id() const { return HeapId(id); }

    // The payload of the kind this entry holds. The kind is checked in builds with assertions.
    template <class T>
    T& data() {
#ifndef NDEBUG
        ORVIK_ASSERT(kind_byte == static_cast<uint8_t>(T::kKind));
#endif
        if constexpr (kPayloadInline<T>)
            return *std::launder(reinterpret_cast<T*>(payload));
        else
            return **std::launder(reinterpret_cast<T**>(payload));
    }
    template <class T>
    const T& data() const {
        return const_cast<HeapEntry*>(this)->data<T>();
    }
    template <class T>
    T* data_if() {
        return kind_byte == static_cast<uint8_t>(T::kKind) ? &data<T>() : nullptr;
    }

    template <class T>
    void construct_payload(T&& value) {
        using U = std::remove_cvref_t<T>;
        if constexpr (kPayloadInline<U>)
            ::new (static_cast<void*>(payload)) U(std::forward<T>(value));
        else
            ::new (static_cast<void*>(payload)) U*(new U(std::forward<T>(value)));
    }
    template <class T>
    void destroy_payload() {
        if constexpr (kPayloadInline<T>)
            std::destroy_at(std::launder(reinterpret_cast<T*>(payload)));
        else
            delete *std::launder(reinterpret_cast<T**>(payload));
    }
};

static_assert(sizeof(HeapEntry) == 64);
static_assert(std::is_trivially_destructible_v<HeapEntry>);

inline Value Value::ref(HeapEntry* entry) {
    return Value(low_word(tag_of(ValueKind::Ref), 0, entry->id), reinterpret_cast<uintptr_t>(entry));
}

// Whether `v` refers to an object of `kind`.
inline bool is_kind(const Value& v, HeapKind kind) { return v.is_ref() && v.entry()->kind() == kind; }

}  // namespace orvik

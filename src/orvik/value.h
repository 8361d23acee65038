// The interpreter's value: 16 bytes, trivially copyable, either an immediate or a counted
// reference to a heap entry. See ARCHITECTURE.md ("The interpreter's value core") for the
// layout and the ownership rules.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "orvik_platform/panic.h"

namespace orvik {

struct HeapEntry;

// Identifiers wrapped in their own types, each with a checked maximum.
#define ORVIK_DEFINE_ID(Name, Repr, Max, ...)                                              \
    struct Name {                                                                          \
        static constexpr uint64_t MAX_VALUE = (Max);                                       \
        Repr value = 0;                                                                    \
        constexpr Name() = default;                                                        \
        constexpr explicit Name(Repr v) : value(v) {}                                      \
        static Name from_index(uint64_t v) {                                               \
            if (v > MAX_VALUE) [[unlikely]]                                                \
                ::orvik::platform::panic("assertion failed: value <= Self::MAX_VALUE as usize"); \
            return Name(static_cast<Repr>(v));                                             \
        }                                                                                  \
        constexpr uint64_t index() const { return value; }                                 \
        friend constexpr bool operator==(Name, Name) = default;                            \
        friend constexpr auto operator<=>(Name, Name) = default;                           \
        __VA_ARGS__                                                                        \
    }

// The index of a heap slot: chunk = id / 256, position = id mod 256.
ORVIK_DEFINE_ID(HeapId, uint32_t, 0xFFFFFFFFu);
// Interned strings: 0-127 one-character ASCII strings, 128 the empty string, 129 and above
// the run's interned-string store (id - 129).
ORVIK_DEFINE_ID(StringId, uint32_t, 0x7FFFFFFFu,
                // The string hash of a static string id 0 to 128, computed once per process.
                static uint64_t static_hash(uint32_t id););
ORVIK_DEFINE_ID(BytesId, uint32_t, 0xFFFFFFFFu);
ORVIK_DEFINE_ID(LongIntId, uint32_t, 0xFFFFFFFFu);
ORVIK_DEFINE_ID(FunctionId, uint32_t, 0xFFFFFFFFu);

#undef ORVIK_DEFINE_ID

// "HeapId(7)": the debug form used in panic messages.
std::string heap_id_debug(uint64_t id);
inline std::string debug_form(HeapId id) { return heap_id_debug(id.index()); }

inline constexpr StringId kEmptyStringId{128};

// The variants of a value, in declared order. The tag byte of every variant but
// `InlineString` is 0x20 + its number.
enum class ValueKind : uint8_t {
    Undefined = 0,
    Ellipsis = 1,
    NotImplemented = 2,
    None = 3,
    Bool = 4,
    Int = 5,
    Float = 6,
    InternString = 7,
    InlineString = 8,
    InternBytes = 9,
    InternLongInt = 10,
    Builtin = 11,
    ModuleFunction = 12,
    DefFunction = 13,
    Marker = 14,
    Property = 15,
    Ref = 16,
};

inline constexpr uint8_t kTagBase = 0x20;
constexpr uint8_t tag_of(ValueKind k) { return static_cast<uint8_t>(kTagBase + static_cast<uint8_t>(k)); }
inline constexpr uint8_t kTagRef = tag_of(ValueKind::Ref);  // 0x30
inline constexpr uint8_t kTagAbsent = 0x31;                 // an optional slot with no value
inline constexpr uint8_t kTagAbsent2 = 0x32;                // the second absent state of two-level options
inline constexpr size_t kInlineStrMax = 15;

class alignas(8) Value {
public:
    // An all-zero value is not valid; use the named constructors.
    constexpr Value() = default;

    static constexpr Value undefined() { return Value(tag_of(ValueKind::Undefined)); }
    static constexpr Value ellipsis() { return Value(tag_of(ValueKind::Ellipsis)); }
    static constexpr Value not_implemented() { return Value(tag_of(ValueKind::NotImplemented)); }
    static constexpr Value none() { return Value(tag_of(ValueKind::None)); }
    static constexpr Value property() { return Value(tag_of(ValueKind::Property)); }
    static constexpr Value absent() { return Value(kTagAbsent); }
    static constexpr Value absent2() { return Value(kTagAbsent2); }

    static constexpr Value boolean(bool b) {
        Value v(tag_of(ValueKind::Bool));
        v.small_[0] = b ? 1 : 0;
        return v;
    }
    static constexpr Value integer(int64_t i) {
        Value v(tag_of(ValueKind::Int));
        v.word_ = static_cast<uint64_t>(i);
        return v;
    }
    static constexpr Value floating(double d) {
        Value v(tag_of(ValueKind::Float));
        v.word_ = std::bit_cast<uint64_t>(d);
        return v;
    }
    static constexpr Value intern_string(StringId id) { return with_half(ValueKind::InternString, id.value); }
    static constexpr Value intern_bytes(BytesId id) { return with_half(ValueKind::InternBytes, id.value); }
    static constexpr Value intern_long_int(LongIntId id) { return with_half(ValueKind::InternLongInt, id.value); }
    static constexpr Value def_function(FunctionId id) { return with_half(ValueKind::DefFunction, id.value); }
    // A static-string identifier (16 bits) used as a marker value.
    static constexpr Value marker(uint16_t static_id) { return with_half(ValueKind::Marker, static_id); }
    // The builtin dispatch decides what `variant` (function or type) and `id` mean.
    static constexpr Value builtin(uint8_t variant, uint32_t id) {
        Value v = with_half(ValueKind::Builtin, id);
        v.small_[0] = variant;
        return v;
    }
    static constexpr Value module_function(uint8_t module, uint32_t function) {
        Value v = with_half(ValueKind::ModuleFunction, function);
        v.small_[0] = module;
        return v;
    }
    // A text of 2 to 15 bytes held in the value itself. Other lengths are a caller's fault.
    static Value inline_string(std::string_view text) {
        ORVIK_ASSERT(text.size() >= 2 && text.size() <= kInlineStrMax);
        Value v;
        bool ascii = true;
        for (unsigned char c : text) ascii &= c < 0x80;
        v.tag_ = static_cast<uint8_t>(text.size() + (ascii ? 0 : 16));
        std::memcpy(reinterpret_cast<char*>(&v) + 1, text.data(), text.size());
        return v;
    }
    // A counted reference; takes over one unit of the entry's count (it does not add one).
    static Value ref(HeapEntry* entry);
    // A reference whose entry pointer is filled in later (snapshot loading only).
    static constexpr Value ref_unresolved(HeapId id) {
        Value v = with_half(ValueKind::Ref, id.value);
        return v;
    }

    constexpr uint8_t tag() const { return tag_; }
    // Decoding the variant: a tag below 0x20 is an inline string, else tag - 0x20. Not valid on
    // the absent states.
    constexpr ValueKind kind() const {
        return tag_ < kTagBase ? ValueKind::InlineString : static_cast<ValueKind>(tag_ - kTagBase);
    }
    constexpr bool is(ValueKind k) const { return kind() == k; }
    constexpr bool is_ref() const { return tag_ == kTagRef; }
    constexpr bool is_absent() const { return tag_ == kTagAbsent; }
    constexpr bool is_absent2() const { return tag_ == kTagAbsent2; }
    constexpr bool is_present() const { return tag_ != kTagAbsent && tag_ != kTagAbsent2; }
    constexpr bool is_none() const { return tag_ == tag_of(ValueKind::None); }
    constexpr bool is_undefined() const { return tag_ == tag_of(ValueKind::Undefined); }
    constexpr bool is_int() const { return tag_ == tag_of(ValueKind::Int); }
    constexpr bool is_float() const { return tag_ == tag_of(ValueKind::Float); }
    constexpr bool is_inline_string() const { return tag_ < kTagBase; }

    constexpr bool as_bool() const { return small_[0] != 0; }
    constexpr int64_t as_int() const { return static_cast<int64_t>(word_); }
    constexpr double as_float() const { return std::bit_cast<double>(word_); }
    constexpr StringId string_id() const { return StringId(half_); }
    constexpr BytesId bytes_id() const { return BytesId(half_); }
    constexpr LongIntId long_int_id() const { return LongIntId(half_); }
    constexpr FunctionId function_id() const { return FunctionId(half_); }
    constexpr uint16_t marker_id() const { return static_cast<uint16_t>(half_); }
    constexpr uint8_t builtin_variant() const { return small_[0]; }
    constexpr uint32_t builtin_id() const { return half_; }
    constexpr uint8_t module_id() const { return small_[0]; }
    constexpr uint32_t module_function_id() const { return half_; }
    constexpr HeapId heap_id() const { return HeapId(half_); }
    HeapEntry* entry() const { return reinterpret_cast<HeapEntry*>(static_cast<uintptr_t>(word_)); }
    void set_entry(HeapEntry* e) { word_ = reinterpret_cast<uintptr_t>(e); }

    // The inline string's text: the tag's low four bits give its length.
    std::string_view inline_text() const {
        return {reinterpret_cast<const char*>(this) + 1, static_cast<size_t>(tag_ & 0x0F)};
    }
    bool inline_is_ascii() const { return tag_ < 16; }

    // Bitwise identity: equal values of the same variant (two `Ref`s to one entry included).
    friend bool same_bits(const Value& a, const Value& b) { return std::memcmp(&a, &b, sizeof(Value)) == 0; }

private:
    constexpr explicit Value(uint8_t tag) : tag_(tag) {}
    static constexpr Value with_half(ValueKind k, uint32_t half) {
        Value v(tag_of(k));
        v.half_ = half;
        return v;
    }

    uint8_t tag_ = 0;
    uint8_t small_[3] = {0, 0, 0};
    uint32_t half_ = 0;
    uint64_t word_ = 0;
};

static_assert(sizeof(Value) == 16);
static_assert(std::is_trivially_copyable_v<Value>);
static_assert(std::is_trivially_destructible_v<Value>);

}  // namespace orvik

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

// The two 8-byte halves of a value as one vector of the machine's 16-byte registers, kept at the
// value's own alignment of 8 (loads and stores of it are unaligned ones).
typedef uint64_t ValueWords __attribute__((vector_size(16), aligned(8)));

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
        return Value(low_word(tag_of(ValueKind::Bool), b ? 1 : 0, 0), 0);
    }
    static constexpr Value integer(int64_t i) {
        return Value(low_word(tag_of(ValueKind::Int), 0, 0), static_cast<uint64_t>(i));
    }
    static constexpr Value floating(double d) {
        return Value(low_word(tag_of(ValueKind::Float), 0, 0), std::bit_cast<uint64_t>(d));
    }
    static constexpr Value intern_string(StringId id) { return with_half(ValueKind::InternString, id.value); }
    static constexpr Value intern_bytes(BytesId id) { return with_half(ValueKind::InternBytes, id.value); }
    static constexpr Value intern_long_int(LongIntId id) { return with_half(ValueKind::InternLongInt, id.value); }
    static constexpr Value def_function(FunctionId id) { return with_half(ValueKind::DefFunction, id.value); }
    // A static-string identifier (16 bits) used as a marker value.
    static constexpr Value marker(uint16_t static_id) { return with_half(ValueKind::Marker, static_id); }
    // The builtin dispatch decides what `variant` (function or type) and `id` mean.
    static constexpr Value builtin(uint8_t variant, uint32_t id) {
        return Value(low_word(tag_of(ValueKind::Builtin), variant, id), 0);
    }
    static constexpr Value module_function(uint8_t module, uint32_t function) {
        return Value(low_word(tag_of(ValueKind::ModuleFunction), module, function), 0);
    }
    // A text of 2 to 15 bytes held in the value itself. Other lengths are a caller's fault.
    static Value inline_string(std::string_view text) {
        ORVIK_ASSERT(text.size() >= 2 && text.size() <= kInlineStrMax);
        bool ascii = true;
        for (unsigned char c : text) ascii &= c < 0x80;
        unsigned char bytes[16] = {};
        bytes[0] = static_cast<unsigned char>(text.size() + (ascii ? 0 : 16));
        std::memcpy(bytes + 1, text.data(), text.size());
        uint64_t lo, hi;
        std::memcpy(&lo, bytes, 8);
        std::memcpy(&hi, bytes + 8, 8);
        return Value(lo, hi);
    }
    // A counted reference; takes over one unit of the entry's count (it does not add one).
    static Value ref(HeapEntry* entry);
    // A reference whose entry pointer is filled in later (snapshot loading only).
    static constexpr Value ref_unresolved(HeapId id) { return with_half(ValueKind::Ref, id.value); }

    constexpr uint8_t tag() const { return static_cast<uint8_t>(words_[0]); }
    // Decoding the variant: a tag below 0x20 is an inline string, else tag - 0x20. Not valid on
    // the absent states.
    constexpr ValueKind kind() const {
        return tag() < kTagBase ? ValueKind::InlineString : static_cast<ValueKind>(tag() - kTagBase);
    }
    constexpr bool is(ValueKind k) const { return kind() == k; }
    constexpr bool is_ref() const { return tag() == kTagRef; }
    constexpr bool is_absent() const { return tag() == kTagAbsent; }
    constexpr bool is_absent2() const { return tag() == kTagAbsent2; }
    constexpr bool is_present() const { return tag() != kTagAbsent && tag() != kTagAbsent2; }
    constexpr bool is_none() const { return tag() == tag_of(ValueKind::None); }
    constexpr bool is_undefined() const { return tag() == tag_of(ValueKind::Undefined); }
    constexpr bool is_int() const { return tag() == tag_of(ValueKind::Int); }
    constexpr bool is_float() const { return tag() == tag_of(ValueKind::Float); }
    constexpr bool is_inline_string() const { return tag() < kTagBase; }

    constexpr bool as_bool() const { return small() != 0; }
    constexpr int64_t as_int() const { return static_cast<int64_t>(words_[1]); }
    constexpr double as_float() const { return std::bit_cast<double>(words_[1]); }
    constexpr StringId string_id() const { return StringId(half()); }
    constexpr BytesId bytes_id() const { return BytesId(half()); }
    constexpr LongIntId long_int_id() const { return LongIntId(half()); }
    constexpr FunctionId function_id() const { return FunctionId(half()); }
    constexpr uint16_t marker_id() const { return static_cast<uint16_t>(half()); }
    constexpr uint8_t builtin_variant() const { return small(); }
    constexpr uint32_t builtin_id() const { return half(); }
    constexpr uint8_t module_id() const { return small(); }
    constexpr uint32_t module_function_id() const { return half(); }
    constexpr HeapId heap_id() const { return HeapId(half()); }
    HeapEntry* entry() const { return reinterpret_cast<HeapEntry*>(static_cast<uintptr_t>(words_[1])); }
    // Rewrites the whole value (one store), keeping its first half.
    void set_entry(HeapEntry* e) { *this = Value(words_[0], reinterpret_cast<uintptr_t>(e)); }

    // The inline string's text: the tag's low four bits give its length.
    std::string_view inline_text() const {
        return {reinterpret_cast<const char*>(this) + 1, static_cast<size_t>(tag() & 0x0F)};
    }
    bool inline_is_ascii() const { return tag() < 16; }

    // Bitwise identity: equal values of the same variant (two `Ref`s to one entry included).
    friend bool same_bits(const Value& a, const Value& b) { return std::memcmp(&a, &b, sizeof(Value)) == 0; }

private:
    // Every constructor builds both halves in registers and writes the value whole: a value is
    // read back as one 16-byte load right after it is made (the next instruction's operand), and
    // a load that spans several smaller stores cannot be served from the store buffer.
    constexpr explicit Value(uint8_t tag) : words_{tag, 0} {}
    constexpr Value(uint64_t low, uint64_t high) : words_{low, high} {}
    // The first half: the tag (byte 0), the small field (byte 1) and the 32-bit half (bytes 4-7).
    static constexpr uint64_t low_word(uint8_t tag, uint8_t small, uint32_t half) {
        return uint64_t{tag} | (uint64_t{small} << 8) | (uint64_t{half} << 32);
    }
    static constexpr Value with_half(ValueKind k, uint32_t half) { return Value(low_word(tag_of(k), 0, half), 0); }
    constexpr uint8_t small() const { return static_cast<uint8_t>(words_[0] >> 8); }
    constexpr uint32_t half() const { return static_cast<uint32_t>(words_[0] >> 32); }

    ValueWords words_ = {0, 0};
};

static_assert(sizeof(Value) == 16 && alignof(Value) == 8);
static_assert(std::is_trivially_copyable_v<Value>);
static_assert(std::is_trivially_destructible_v<Value>);

}  // namespace orvik

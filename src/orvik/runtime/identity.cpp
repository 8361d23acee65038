#include "orvik/runtime/identity.h"

#include <array>
#include <bit>
#include <cmath>

#include "orvik/objects/builtin_type.h"
#include "orvik/value/value_hash.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

using U128 = unsigned __int128;

enum IdentityCode : uint8_t {
    kUndefined = 0,
    kEllipsis = 1,
    kNotImplemented = 2,
    kNone = 3,
    kBool = 4,
    kInt = 5,
    kFloat = 6,
    kInternString = 7,
    kInternBytes = 8,
    kInternLongInt = 9,
    kBuiltin = 10,
    kModuleFunction = 11,
    kDefFunction = 12,
    kMarker = 14,
    kProperty = 15,
    kRef = 16,
    kInlineString = 17,
};

// Bytes packed behind a leading 1, big-endian.
struct Packer {
    U128 n = 1;
    void byte(uint8_t b) { n = (n << 8) | b; }
};

IdentityPayload make(U128 payload, uint8_t code) {
    const U128 key = (payload << 5) | code;
    return IdentityPayload{static_cast<uint64_t>(key), static_cast<uint64_t>(key >> 64)};
}

// A builtin: (0, function number), (1, exception type) or (2, type number).
U128 builtin_payload(const Value& v) {
    if (v.builtin_variant() == kBuiltinFunctionVariant) return IdentityPayload::pack_numbers({0, v.builtin_id(), 0, 0}, 2);
    const uint32_t number = v.builtin_id();
    const std::optional<Type> t = type_from_number(number);
    // The type `type` and the builtin function `type` are one object.
    if (t == Type::Type) return IdentityPayload::pack_numbers({0, static_cast<uint32_t>(Builtins::Type), 0, 0}, 2);
    if (std::optional<ExcType> e = t ? type_exc_type(*t) : std::nullopt)
        return IdentityPayload::pack_numbers({1, static_cast<uint32_t>(*e), 0, 0}, 2);
    return IdentityPayload::pack_numbers({2, number, 0, 0}, 2);
}

}  // namespace

U128 IdentityPayload::pack_numbers(const std::array<uint32_t, 4>& numbers, uint8_t count) {
    const size_t used = count == 2 || count == 3 ? count : 4;
    std::array<uint8_t, 14> buffer{};
    size_t length = 0;
    for (size_t i = 0; i < used; ++i) {
        uint32_t v = numbers[i];
        for (;;) {
            ORVIK_ASSERT_MSG(length < buffer.size(), "packed identity numbers fit 14 bytes");
            const uint8_t low = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
            buffer[length++] = v != 0 ? static_cast<uint8_t>(low | 0x80) : low;
            if (v == 0) break;
        }
    }
    U128 n = 1;
    for (size_t i = 0; i < length; ++i) n = (n << 8) | buffer[i];
    return n;
}

IdentityPayload IdentityPayload::from_value(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Undefined:
            return make(0, kUndefined);
        case ValueKind::Ellipsis:
            return make(0, kEllipsis);
        case ValueKind::NotImplemented:
            return make(0, kNotImplemented);
        case ValueKind::None:
            return make(0, kNone);
        case ValueKind::Bool:
            return make(v.as_bool() ? 1 : 0, kBool);
        case ValueKind::Int: {
            const int64_t x = v.as_int();
            const uint64_t zigzag = (static_cast<uint64_t>(x) << 1) ^ static_cast<uint64_t>(x >> 63);
            return make(zigzag, kInt);
        }
        case ValueKind::Float:
            return make(std::rotl(std::bit_cast<uint64_t>(v.as_float()), 12), kFloat);
        case ValueKind::InternString:
            return make(v.string_id().value, kInternString);
        case ValueKind::InternBytes:
            return make(v.bytes_id().value, kInternBytes);
        case ValueKind::InternLongInt:
            return make(v.long_int_id().value, kInternLongInt);
        case ValueKind::Builtin:
            return make(builtin_payload(v), kBuiltin);
        case ValueKind::ModuleFunction: {
            // The module's number, then the function's identifier (its member in the low byte,
            // any data the member carries above it), each as LEB128.
            return make(pack_numbers({v.module_id(), v.module_function_id(), 0, 0}, 2), kModuleFunction);
        }
        case ValueKind::DefFunction:
            return make(v.function_id().value, kDefFunction);
        case ValueKind::Marker: {
            const uint16_t id = v.marker_id();
            ORVIK_ASSERT_MSG(marker_name_fits(id), "marker name length fits the identity key");
            const std::string_view name = static_string_text(id);
            Packer p;
            p.byte(static_cast<uint8_t>(name.size()));
            for (char c : name) p.byte(static_cast<uint8_t>(c));
            return make(p.n, kMarker);
        }
        case ValueKind::Property:
            return make(65536, kProperty);
        case ValueKind::Ref:
            return make(v.heap_id().value, kRef);
        case ValueKind::InlineString: {
            const std::string_view text = v.inline_text();
            ORVIK_ASSERT_MSG(types::is_valid_utf8(text), "inline string contains valid UTF-8");
            Packer p;
            for (char c : text) p.byte(static_cast<uint8_t>(c));
            return make(p.n, kInlineString);
        }
    }
    ORVIK_UNREACHABLE("IdentityPayload::from_value: tag {:#x}", v.tag());
}

uint64_t identity_hash(HeapId id) {
    std::array<uint8_t, 8> bytes{};
    uint64_t x = id.value;
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(x);
        x >>= 8;
    }
    const uint64_t h = ~hash::siphash13(std::span<const uint8_t>(bytes), 0, 0);
    return h == 0 ? 1 : h;
}

uint64_t float_hash(double x) {
    if (std::isfinite(x) && x == std::trunc(x)) {
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return int_hash(static_cast<int64_t>(x));
        types::BigInt exact;
        mpz_set_d(exact.raw(), x);
        return hash_long_int(exact);
    }
    // A fraction, an infinity or a NaN: its bits.
    const uint64_t h = ~std::bit_cast<uint64_t>(x);
    return h == 0 ? 1 : h;
}

}  // namespace orvik

// The Protocol Buffers codec of the host protocol.
//
// We write our own because the protocol fixes what no library reproduces: the exact decode-error
// texts with their (message, field) stack, the per-frame decode budget charged before buffers
// grow, proto3 presence, ascending field order and responses measured before they are encoded.
//
// Decoding a message type `M` (see request.cpp for many examples):
//
//   DecodeStatus merge_field(M& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
//       switch (number) {
//       case 1: return labelled(merge_string(m.name, r, wire_type), "M", "name");
//       case 2: return labelled(merge_message(m.child, r, wire_type, depth), "M", "child");
//       case 3: return labelled(merge_repeated_message(m.items, r, wire_type, depth), "M",
//       "items"); case 4: // a oneof member: the pair names the oneof, not the member
//           return labelled(merge_oneof<1>(m.kind, [&](auto& v) { return merge_uint32(v, r,
//                           wire_type); }), "M", "kind");
//       default: return skip_field(r, number, wire_type, depth);
//       }
//   }
//
// `merge_field` is found by argument-dependent lookup: `merge_message(m, ...)` reads the length,
// then calls `merge_field` for every field of the body with the depth counter one lower, and
// checks that the body ends exactly at its length. Every field decoder checks the wire type
// first. When a field fails, `labelled` adds the message's own (message, field) pair, so the
// stack reads innermost first ("Feed.code: ClientRequest.kind: invalid string value: ...").
// Unknown fields are skipped, never kept; skipping fails at depth 0 ("recursion limit reached").
// Merging follows Protocol Buffers: the last scalar wins, a message field merges into the one
// already read, a repeated field appends, a oneof member that is set again merges into itself
// and another member replaces it once it has decoded without error (`merge_oneof`).
//
// Every buffer that grows while a frame is decoded is first charged to the frame's decode budget
// (`charge_decode_budget`): a string or bytes field its full length when that exceeds the
// buffer's capacity (`merge_string`, `merge_bytes`), a repeated field the new capacity times the
// element size when its vector is full (`push_charged`). A budget is active only inside a
// `DecodeBudgetScope`; outside one every charge fails.
//
// Encoding a message type `M`: one member template lists the fields in ascending number order
// with their presence rules, written against a sink that either measures or writes:
//
//   template <class Sink> void fields(Sink& s) const {
//       s.string(1, name);                       // plain: left out when empty
//       if (child) s.message(2, *child);         // message: written whenever present
//       s.optional_uint64(3, limit);             // optional: written whenever present
//       if (kind.index() == 1)                    // a set oneof member is always written
//           s.present_uint64(4, std::get<1>(kind));
//   }
//   size_t encoded_len() const { return measured_len(*this); }
//   void encode(Writer& w) const { fields(w); }
//
// Because both the length and the bytes come from the same `fields`, they agree by construction;
// the frame writer reserves exactly `encoded_len()` bytes and the `Writer` asserts that it never
// writes past them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvik_platform/panic.h"

namespace orvik::proto::wire {

using Bytes = std::vector<uint8_t>;

enum class WireType : uint8_t {
    Varint = 0,
    SixtyFourBit = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", ... as they appear in decode errors.
std::string_view wire_type_name(WireType type) noexcept;

// ---------------------------------------------------------------------------------------------
// Decode errors

// One entry of a decode error's stack: the message that holds the field, and the field's name
// (for a oneof member, the oneof's name). Both are static texts.
struct FieldLabel {
    std::string_view message;
    std::string_view field;
};

// A failed decode: a description and the stack of enclosing fields, innermost first. Displayed
// as "failed to decode Protobuf message: " + "Msg.field: " per pair + the description. Boxed so
// that a successful result stays small.
class DecodeError {
  public:
    explicit DecodeError(std::string description);

    const std::string& description() const noexcept { return state_->description; }
    std::span<const FieldLabel> stack() const noexcept { return state_->stack; }

    // Adds the pair of the field that enclosed the failure.
    void push(std::string_view message, std::string_view field);

    std::string to_string() const;

  private:
    struct State {
        std::string description;
        std::vector<FieldLabel> stack;
    };
    std::unique_ptr<State> state_;
};

using DecodeStatus = std::expected<void, DecodeError>;
template <class T>
using Decoded = std::expected<T, DecodeError>;

// A failure with the given description and an empty stack.
std::unexpected<DecodeError> decode_failure(std::string description);

// Adds (message, field) to a failed status; a successful one passes unchanged.
inline DecodeStatus labelled(DecodeStatus status, std::string_view message,
                             std::string_view field) {
    if (!status) [[unlikely]]
        status.error().push(message, field);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Decode budget

// Bytes that buffer growth may take while one frame is decoded.
inline constexpr uint64_t DECODE_BUDGET = 1'073'741'824;  // 1 GiB

// Makes a fresh budget active on this thread for its lifetime and restores the previous state
// afterwards (also when a panic passes, since the panic path does not unwind at all).
class DecodeBudgetScope {
  public:
    explicit DecodeBudgetScope(uint64_t budget = DECODE_BUDGET) noexcept;
    ~DecodeBudgetScope();
    DecodeBudgetScope(const DecodeBudgetScope&) = delete;
    DecodeBudgetScope& operator=(const DecodeBudgetScope&) = delete;

  private:
    std::optional<uint64_t> saved_;
};

// Takes n bytes from the active budget: "frame exceeds decode memory budget" when fewer remain,
// "decode allocation outside a frame; use decode_frame or FrameReader" when none is active.
DecodeStatus charge_decode_budget(uint64_t n);

// The error "frame exceeds decode memory budget", for a buffer that cannot grow although the
// budget allowed it.
DecodeError decode_budget_exceeded();

// Bytes left in the active budget (nullopt when none is active); for tests and diagnostics.
std::optional<uint64_t> decode_budget_remaining() noexcept;

// ---------------------------------------------------------------------------------------------
// Reading

struct Key {
    uint32_t number;
    WireType wire_type;
};

// The nesting counter: 100 for the fields of a top-level message, one lower per nested message
// or skipped group.
using Depth = uint32_t;
inline constexpr Depth RECURSION_LIMIT = 100;

// A cursor over one frame body. Nested messages do not get a reader of their own: their end is
// a count of remaining bytes (see merge_message), so that a field running past its message's end
// is told apart from one running past the data.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> data) noexcept
        : pos_(data.data()), end_(data.data() + data.size()) {}

    // Bytes left up to the end of the whole buffer.
    size_t remaining() const noexcept { return static_cast<size_t>(end_ - pos_); }

    // At most 10 bytes; a varint cut off by the end, or whose tenth byte is above 1, is
    // "invalid varint".
    Decoded<uint64_t> read_varint() {
        if (pos_ != end_ && *pos_ < 0x80) [[likely]]
            return *pos_++;
        return read_varint_slow();
    }

    // Key checks, in this order: "invalid key value: K" (above u32), "invalid wire type value:
    // T" (6 or 7), "invalid tag value: 0".
    Decoded<Key> read_key();

    // A length varint and the bytes it covers ("buffer underflow" when they are not there).
    Decoded<std::span<const uint8_t>> read_length_delimited();

    // n bytes ("buffer underflow" when fewer remain).
    Decoded<std::span<const uint8_t>> read_bytes(size_t n);

  private:
    Decoded<uint64_t> read_varint_slow();

    const uint8_t* pos_;
    const uint8_t* end_;
};

// "invalid wire type: <actual> (expected <expected>)" unless they match.
DecodeStatus check_wire_type(WireType expected, WireType actual);

// Skips one unknown field whose key has been read. Fails with "recursion limit reached" at depth
// 0; groups are skipped field by field one level deeper, up to their EndGroup.
DecodeStatus skip_field(Reader& r, uint32_t number, WireType wire_type, Depth depth);

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool is_valid_utf8(std::span<const uint8_t> data) noexcept;

// Scalar fields. uint32 and int32 keep the low 32 bits of the varint; a bool is any non-zero.
DecodeStatus merge_uint64(uint64_t& out, Reader& r, WireType wire_type);
DecodeStatus merge_uint32(uint32_t& out, Reader& r, WireType wire_type);
DecodeStatus merge_int64(int64_t& out, Reader& r, WireType wire_type);
DecodeStatus merge_int32(int32_t& out, Reader& r, WireType wire_type);
DecodeStatus merge_sint64(int64_t& out, Reader& r, WireType wire_type);
DecodeStatus merge_bool(bool& out, Reader& r, WireType wire_type);
DecodeStatus merge_double(double& out, Reader& r, WireType wire_type);

// Length-delimited scalars: the new bytes replace the old content; a length above the buffer's
// capacity is charged to the decode budget first; a string must be UTF-8 ("invalid string
// value: data is not UTF-8 encoded").
DecodeStatus merge_string(std::string& out, Reader& r, WireType wire_type);
DecodeStatus merge_bytes(Bytes& out, Reader& r, WireType wire_type);

// Optional scalars become present at their first occurrence; a later one replaces the value.
template <class T, class Merge>
DecodeStatus merge_optional(std::optional<T>& out, Merge&& merge) {
    T value = out ? std::move(*out) : T{};
    if (auto s = merge(value); !s) return s;
    out = std::move(value);
    return {};
}
inline DecodeStatus merge_optional_uint64(std::optional<uint64_t>& out, Reader& r,
                                          WireType wire_type) {
    return merge_optional(out, [&](uint64_t& v) { return merge_uint64(v, r, wire_type); });
}
inline DecodeStatus merge_optional_uint32(std::optional<uint32_t>& out, Reader& r,
                                          WireType wire_type) {
    return merge_optional(out, [&](uint32_t& v) { return merge_uint32(v, r, wire_type); });
}
inline DecodeStatus merge_optional_int32(std::optional<int32_t>& out, Reader& r,
                                         WireType wire_type) {
    return merge_optional(out, [&](int32_t& v) { return merge_int32(v, r, wire_type); });
}
inline DecodeStatus merge_optional_bool(std::optional<bool>& out, Reader& r, WireType wire_type) {
    return merge_optional(out, [&](bool& v) { return merge_bool(v, r, wire_type); });
}
inline DecodeStatus merge_optional_double(std::optional<double>& out, Reader& r,
                                          WireType wire_type) {
    return merge_optional(out, [&](double& v) { return merge_double(v, r, wire_type); });
}
inline DecodeStatus merge_optional_string(std::optional<std::string>& out, Reader& r,
                                          WireType wire_type) {
    return merge_optional(out, [&](std::string& v) { return merge_string(v, r, wire_type); });
}

// Decodes the fields of the nested message whose key has just been read into m, through the
// `merge_field` overload of its type, at depth - 1.
template <class M>
DecodeStatus merge_message(M& m, Reader& r, WireType wire_type, Depth depth) {
    if (auto s = check_wire_type(WireType::LengthDelimited, wire_type); !s) return s;
    if (depth == 0) [[unlikely]]
        return decode_failure("recursion limit reached");
    auto len = r.read_varint();
    if (!len) return std::unexpected(std::move(len.error()));
    const size_t remaining = r.remaining();
    if (*len > remaining) return decode_failure("buffer underflow");
    const size_t limit = remaining - static_cast<size_t>(*len);
    while (r.remaining() > limit) {
        auto key = r.read_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (auto s = merge_field(m, key->number, key->wire_type, r, depth - 1); !s) return s;
    }
    if (r.remaining() != limit) return decode_failure("delimited length exceeded");
    return {};
}

// A message field: created with defaults at its first occurrence, merged into afterwards.
template <class M>
DecodeStatus merge_message(std::optional<M>& m, Reader& r, WireType wire_type, Depth depth) {
    if (!m) m.emplace();
    return merge_message(*m, r, wire_type, depth);
}

// Decodes a whole buffer as a top-level message, its fields at `depth`.
template <class M>
DecodeStatus merge_top_level(M& m, Reader& r, Depth depth = RECURSION_LIMIT) {
    while (r.remaining() > 0) {
        auto key = r.read_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (auto s = merge_field(m, key->number, key->wire_type, r, depth); !s) return s;
    }
    return {};
}

// Makes room for one more element: a full vector grows to twice its length (at least 4
// elements) after the new capacity times the element size has been charged.
template <class T>
DecodeStatus reserve_charged(std::vector<T>& v) {
    if (v.size() == v.capacity()) {
        const size_t capacity = std::max<size_t>(4, v.size() * 2);
        if (auto s = charge_decode_budget(static_cast<uint64_t>(capacity) * sizeof(T)); !s)
            return s;
        v.reserve(capacity);
    }
    return {};
}

// Appends one element (see reserve_charged).
template <class T>
DecodeStatus push_charged(std::vector<T>& v, T&& element) {
    if (auto s = reserve_charged(v); !s) return s;
    v.push_back(std::move(element));
    return {};
}

// One occurrence of a repeated message field: a new element decoded from defaults, in place
// (a failed element fails the whole decode, so nothing of it is kept in any case).
template <class M>
DecodeStatus merge_repeated_message(std::vector<M>& v, Reader& r, WireType wire_type, Depth depth) {
    if (auto s = check_wire_type(WireType::LengthDelimited, wire_type); !s) return s;
    if (auto s = reserve_charged(v); !s) return s;
    return merge_message(v.emplace_back(), r, wire_type, depth);
}

// One occurrence of a repeated string field.
DecodeStatus merge_repeated_string(std::vector<std::string>& v, Reader& r, WireType wire_type);

// One occurrence of the oneof member held at index I of the variant. A member that is already
// set is merged into; otherwise the member is decoded from defaults and replaces the variant's
// value only when it decoded without error.
template <size_t I, class Variant, class Merge>
DecodeStatus merge_oneof(Variant& v, Merge&& merge) {
    if (v.index() == I) return merge(std::get<I>(v));
    std::variant_alternative_t<I, Variant> fresh{};
    if (auto s = merge(fresh); !s) return s;
    v.template emplace<I>(std::move(fresh));
    return {};
}

// A oneof member that is a message.
template <size_t I, class Variant>
DecodeStatus merge_oneof_message(Variant& v, Reader& r, WireType wire_type, Depth depth) {
    return merge_oneof<I>(v, [&](auto& m) { return merge_message(m, r, wire_type, depth); });
}

// A message without declared fields; every field of its body is skipped.
struct Empty {
    bool operator==(const Empty&) const = default;
    template <class Sink>
    void fields(Sink&) const {}
};
DecodeStatus merge_field(Empty& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);

// ---------------------------------------------------------------------------------------------
// Encoding

// Bytes of the varint of v: 1 for 0 to 127, 10 from 2^63.
constexpr size_t varint_len(uint64_t v) noexcept {
    return (static_cast<size_t>(std::bit_width(v | 1)) * 9 + 64) / 64;
}
constexpr size_t key_len(uint32_t number) noexcept {
    return varint_len(static_cast<uint64_t>(number) << 3);
}
constexpr uint64_t zigzag(int64_t v) noexcept {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
constexpr uint64_t sign_extended(int32_t v) noexcept {
    return static_cast<uint64_t>(static_cast<int64_t>(v));
}

class Measurer;
class Writer;

// The exact encoded length of a message with a `fields` template.
template <class M>
size_t measured_len(const M& m);

// The field methods that `fields` templates call, with the presence rules, written once for
// both sinks over their four primitives (varint_field, fixed64_field, delimited_field,
// message) so that measuring and writing cannot disagree.
template <class Sink>
class FieldSink {
  public:
    // Plain scalars: left out when zero, false or empty. A double is left out when its bits
    // are all zero (so -0.0 is written).
    void uint64(uint32_t n, uint64_t v) {
        if (v) self().varint_field(n, v);
    }
    void uint32(uint32_t n, uint32_t v) { uint64(n, v); }
    void int64(uint32_t n, int64_t v) { uint64(n, static_cast<uint64_t>(v)); }
    void int32(uint32_t n, int32_t v) { uint64(n, sign_extended(v)); }
    void sint64(uint32_t n, int64_t v) { uint64(n, zigzag(v)); }
    void boolean(uint32_t n, bool v) { uint64(n, v ? 1 : 0); }
    void string(uint32_t n, std::string_view v) {
        if (!v.empty()) self().delimited_field(n, v.data(), v.size());
    }
    void bytes(uint32_t n, std::span<const uint8_t> v) {
        if (!v.empty()) self().delimited_field(n, v.data(), v.size());
    }
    void float64(uint32_t n, double v) {
        if (std::bit_cast<uint64_t>(v)) self().fixed64_field(n, std::bit_cast<uint64_t>(v));
    }

    // Written whenever present, also when zero or empty (optional fields, set oneof members).
    void present_uint64(uint32_t n, uint64_t v) { self().varint_field(n, v); }
    void present_int32(uint32_t n, int32_t v) { self().varint_field(n, sign_extended(v)); }
    void present_bool(uint32_t n, bool v) { self().varint_field(n, v ? 1 : 0); }
    void present_float64(uint32_t n, double v) {
        self().fixed64_field(n, std::bit_cast<uint64_t>(v));
    }
    void present_string(uint32_t n, std::string_view v) {
        self().delimited_field(n, v.data(), v.size());
    }
    void present_bytes(uint32_t n, std::span<const uint8_t> v) {
        self().delimited_field(n, v.data(), v.size());
    }

    void optional_uint64(uint32_t n, const std::optional<uint64_t>& v) {
        if (v) present_uint64(n, *v);
    }
    void optional_uint32(uint32_t n, const std::optional<uint32_t>& v) {
        if (v) present_uint64(n, *v);
    }
    void optional_int32(uint32_t n, const std::optional<int32_t>& v) {
        if (v) present_int32(n, *v);
    }
    void optional_bool(uint32_t n, const std::optional<bool>& v) {
        if (v) present_bool(n, *v);
    }
    void optional_float64(uint32_t n, const std::optional<double>& v) {
        if (v) present_float64(n, *v);
    }
    void optional_string(uint32_t n, const std::optional<std::string>& v) {
        if (v) present_string(n, *v);
    }
    void optional_bytes(uint32_t n, const std::optional<Bytes>& v) {
        if (v) present_bytes(n, *v);
    }

    // One keyed entry per element. (A message field itself, `message(n, m)`, is always
    // written: the caller decides its presence.)
    template <class M>
    void repeated_message(uint32_t n, const std::vector<M>& ms) {
        for (const M& m : ms)
            self().message(n, m);
    }
    void repeated_string(uint32_t n, const std::vector<std::string>& vs) {
        for (const std::string& v : vs)
            self().delimited_field(n, v.data(), v.size());
    }
    // One length-delimited run of varints; an empty list is left out.
    void packed_uint32(uint32_t n, std::span<const uint32_t> vs) {
        if (!vs.empty()) self().packed_field(n, vs);
    }

    static size_t packed_len(std::span<const uint32_t> vs) noexcept {
        size_t len = 0;
        for (uint32_t v : vs)
            len += varint_len(v);
        return len;
    }

  private:
    Sink& self() { return static_cast<Sink&>(*this); }
};

// The sink that counts.
class Measurer : public FieldSink<Measurer> {
  public:
    size_t len() const noexcept { return len_; }

    void varint_field(uint32_t n, uint64_t v) { len_ += key_len(n) + varint_len(v); }
    void fixed64_field(uint32_t n, uint64_t) { len_ += key_len(n) + 8; }
    void delimited_field(uint32_t n, const void*, size_t size) { delimited(n, size); }
    void packed_field(uint32_t n, std::span<const uint32_t> vs) { delimited(n, packed_len(vs)); }
    template <class M>
    void message(uint32_t n, const M& m) {
        delimited(n, measured_len(m));
    }

  private:
    void delimited(uint32_t n, size_t body) { len_ += key_len(n) + varint_len(body) + body; }
    size_t len_ = 0;
};

template <class M>
size_t measured_len(const M& m) {
    Measurer s;
    m.fields(s);
    return s.len();
}

// The sink that writes into a buffer of exactly the measured size. Writing past its end is a
// broken invariant (the measure and the encoder disagree) and panics.
class Writer : public FieldSink<Writer> {
  public:
    explicit Writer(std::span<uint8_t> out) noexcept
        : pos_(out.data()), end_(out.data() + out.size()) {}

    size_t room() const noexcept { return static_cast<size_t>(end_ - pos_); }

    void put_varint(uint64_t v) {
        ORVIK_ASSERT(room() >= varint_len(v));
        while (v >= 0x80) {
            *pos_++ = static_cast<uint8_t>(v) | 0x80;
            v >>= 7;
        }
        *pos_++ = static_cast<uint8_t>(v);
    }
    void put_key(uint32_t n, WireType t) {
        put_varint((static_cast<uint64_t>(n) << 3) | static_cast<uint64_t>(t));
    }
    void put_raw(const void* data, size_t size) {
        ORVIK_ASSERT(room() >= size);
        if (size) std::memcpy(pos_, data, size);
        pos_ += size;
    }
    void put_fixed64(uint64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        put_raw(b, 8);
    }

    void varint_field(uint32_t n, uint64_t v) {
        put_key(n, WireType::Varint);
        put_varint(v);
    }
    void fixed64_field(uint32_t n, uint64_t bits) {
        put_key(n, WireType::SixtyFourBit);
        put_fixed64(bits);
    }
    void delimited_field(uint32_t n, const void* data, size_t size) {
        put_key(n, WireType::LengthDelimited);
        put_varint(size);
        put_raw(data, size);
    }
    void packed_field(uint32_t n, std::span<const uint32_t> vs) {
        put_key(n, WireType::LengthDelimited);
        put_varint(packed_len(vs));
        for (uint32_t v : vs)
            put_varint(v);
    }
    template <class M>
    void message(uint32_t n, const M& m) {
        put_key(n, WireType::LengthDelimited);
        put_varint(measured_len(m));
        m.fields(*this);
    }

  private:
    uint8_t* pos_;
    uint8_t* end_;
};

// Encodes a message with a `fields` template into a new buffer of exactly its measured length.
template <class M>
Bytes encode_to_bytes(const M& m) {
    Bytes out(measured_len(m));
    Writer w(out);
    m.fields(w);
    ORVIK_ASSERT(w.room() == 0);
    return out;
}

}  // namespace orvik::proto::wire

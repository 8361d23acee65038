#include "orvik_proto/wire/codec.h"

#include <fmt/format.h>

#include <limits>

namespace orvik::proto::wire {

std::string_view wire_type_name(WireType type) noexcept {
    switch (type) {
        case WireType::Varint:
            return "Varint";
        case WireType::SixtyFourBit:
            return "SixtyFourBit";
        case WireType::LengthDelimited:
            return "LengthDelimited";
        case WireType::StartGroup:
            return "StartGroup";
        case WireType::EndGroup:
            return "EndGroup";
        case WireType::ThirtyTwoBit:
            return "ThirtyTwoBit";
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------
// Decode errors

DecodeError::DecodeError(std::string description)
    : state_(std::make_unique<State>(State{std::move(description), {}})) {}

void DecodeError::push(std::string_view message, std::string_view field) {
    state_->stack.push_back(FieldLabel{message, field});
}

std::string DecodeError::to_string() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const FieldLabel& label : state_->stack) {
        out += label.message;
        out += '.';
        out += label.field;
        out += ": ";
    }
    out += state_->description;
    return out;
}

std::unexpected<DecodeError> decode_failure(std::string description) {
    return std::unexpected(DecodeError(std::move(description)));
}

// ---------------------------------------------------------------------------------------------
// Decode budget

namespace {
thread_local std::optional<uint64_t> t_budget;
}

DecodeBudgetScope::DecodeBudgetScope(uint64_t budget) noexcept : saved_(t_budget) {
    t_budget = budget;
}

DecodeBudgetScope::~DecodeBudgetScope() {
    t_budget = saved_;
}

DecodeStatus charge_decode_budget(uint64_t n) {
    if (!t_budget) [[unlikely]]
        return decode_failure("decode allocation outside a frame; use decode_frame or FrameReader");
    if (*t_budget < n) return std::unexpected(decode_budget_exceeded());
    *t_budget -= n;
    return {};
}

DecodeError decode_budget_exceeded() {
    return DecodeError("frame exceeds decode memory budget");
}

std::optional<uint64_t> decode_budget_remaining() noexcept {
    return t_budget;
}

// ---------------------------------------------------------------------------------------------
// Reading

Decoded<uint64_t> Reader::read_varint_slow() {
    uint64_t value = 0;
    const size_t available = std::min<size_t>(10, remaining());
    for (size_t i = 0; i < available; ++i) {
        const uint8_t byte = pos_[i];
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (byte < 0x80) {
            // The tenth byte carries bit 63 only.
            if (i == 9 && byte > 1) break;
            pos_ += i + 1;
            return value;
        }
    }
    return decode_failure("invalid varint");
}

Decoded<Key> Reader::read_key() {
    auto v = read_varint();
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v > std::numeric_limits<uint32_t>::max())
        return decode_failure(fmt::format("invalid key value: {}", *v));
    const uint64_t type = *v & 7;
    if (type > 5) return decode_failure(fmt::format("invalid wire type value: {}", type));
    const auto number = static_cast<uint32_t>(*v >> 3);
    if (number == 0) return decode_failure("invalid tag value: 0");
    return Key{number, static_cast<WireType>(type)};
}

Decoded<std::span<const uint8_t>> Reader::read_length_delimited() {
    auto len = read_varint();
    if (!len) return std::unexpected(std::move(len.error()));
    if (*len > remaining()) return decode_failure("buffer underflow");
    return read_bytes(static_cast<size_t>(*len));
}

Decoded<std::span<const uint8_t>> Reader::read_bytes(size_t n) {
    if (n > remaining()) return decode_failure("buffer underflow");
    std::span<const uint8_t> out(pos_, n);
    pos_ += n;
    return out;
}

DecodeStatus check_wire_type(WireType expected, WireType actual) {
    if (expected == actual) [[likely]]
        return {};
    return decode_failure(fmt::format("invalid wire type: {} (expected {})", wire_type_name(actual),
                                      wire_type_name(expected)));
}

DecodeStatus skip_field(Reader& r, uint32_t number, WireType wire_type, Depth depth) {
    if (depth == 0) return decode_failure("recursion limit reached");
    size_t len = 0;
    switch (wire_type) {
        case WireType::Varint: {
            auto v = r.read_varint();
            if (!v) return std::unexpected(std::move(v.error()));
            break;
        }
        case WireType::ThirtyTwoBit:
            len = 4;
            break;
        case WireType::SixtyFourBit:
            len = 8;
            break;
        case WireType::LengthDelimited: {
            auto v = r.read_varint();
            if (!v) return std::unexpected(std::move(v.error()));
            if (*v > r.remaining()) return decode_failure("buffer underflow");
            len = static_cast<size_t>(*v);
            break;
        }
        case WireType::StartGroup:
            for (;;) {
                auto key = r.read_key();
                if (!key) return std::unexpected(std::move(key.error()));
                if (key->wire_type == WireType::EndGroup) {
                    if (key->number != number) return decode_failure("unexpected end group tag");
                    break;
                }
                if (auto s = skip_field(r, key->number, key->wire_type, depth - 1); !s) return s;
            }
            break;
        case WireType::EndGroup:
            return decode_failure("unexpected end group tag");
    }
    auto skipped = r.read_bytes(len);
    if (!skipped) return std::unexpected(std::move(skipped.error()));
    return {};
}

bool is_valid_utf8(std::span<const uint8_t> data) noexcept {
    const uint8_t* p = data.data();
    const uint8_t* const end = p + data.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        const uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        size_t n;
        uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            if (b == 0xE0)
                lo = 0xA0;  // no overlong forms
            else if (b == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0)
                lo = 0x90;  // no overlong forms
            else if (b == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) < n) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (size_t i = 2; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n;
    }
    return true;
}

DecodeStatus merge_uint64(uint64_t& out, Reader& r, WireType wire_type) {
    if (auto s = check_wire_type(WireType::Varint, wire_type); !s) return s;
    auto v = r.read_varint();
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
}

DecodeStatus merge_uint32(uint32_t& out, Reader& r, WireType wire_type) {
    uint64_t v = 0;
    if (auto s = merge_uint64(v, r, wire_type); !s) return s;
    out = static_cast<uint32_t>(v);
    return {};
}

DecodeStatus merge_int64(int64_t& out, Reader& r, WireType wire_type) {
    uint64_t v = 0;
    if (auto s = merge_uint64(v, r, wire_type); !s) return s;
    out = static_cast<int64_t>(v);
    return {};
}

DecodeStatus merge_int32(int32_t& out, Reader& r, WireType wire_type) {
    uint64_t v = 0;
    if (auto s = merge_uint64(v, r, wire_type); !s) return s;
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return {};
}

DecodeStatus merge_sint64(int64_t& out, Reader& r, WireType wire_type) {
    uint64_t v = 0;
    if (auto s = merge_uint64(v, r, wire_type); !s) return s;
    out = static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    return {};
}

DecodeStatus merge_bool(bool& out, Reader& r, WireType wire_type) {
    uint64_t v = 0;
    if (auto s = merge_uint64(v, r, wire_type); !s) return s;
    out = v != 0;
    return {};
}

DecodeStatus merge_double(double& out, Reader& r, WireType wire_type) {
    if (auto s = check_wire_type(WireType::SixtyFourBit, wire_type); !s) return s;
    auto b = r.read_bytes(8);
    if (!b) return std::unexpected(std::move(b.error()));
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>((*b)[i]) << (8 * i);
    out = std::bit_cast<double>(bits);
    return {};
}

namespace {

// Reads a length-delimited field after charging its length when it outgrows the buffer.
template <class Buffer>
Decoded<std::span<const uint8_t>> read_into_charged(const Buffer& out, Reader& r,
                                                    WireType wire_type) {
    if (auto s = check_wire_type(WireType::LengthDelimited, wire_type); !s)
        return std::unexpected(std::move(s.error()));
    auto data = r.read_length_delimited();
    if (!data) return data;
    if (data->size() > out.capacity()) {
        if (auto s = charge_decode_budget(data->size()); !s)
            return std::unexpected(std::move(s.error()));
    }
    return data;
}

}  // namespace

DecodeStatus merge_string(std::string& out, Reader& r, WireType wire_type) {
    auto data = read_into_charged(out, r, wire_type);
    if (!data) return std::unexpected(std::move(data.error()));
    if (!is_valid_utf8(*data)) {
        out.clear();
        return decode_failure("invalid string value: data is not UTF-8 encoded");
    }
    out.assign(reinterpret_cast<const char*>(data->data()), data->size());
    return {};
}

DecodeStatus merge_bytes(Bytes& out, Reader& r, WireType wire_type) {
    auto data = read_into_charged(out, r, wire_type);
    if (!data) return std::unexpected(std::move(data.error()));
    out.assign(data->begin(), data->end());
    return {};
}

DecodeStatus merge_repeated_string(std::vector<std::string>& v, Reader& r, WireType wire_type) {
    std::string element;
    if (auto s = merge_string(element, r, wire_type); !s) return s;
    return push_charged(v, std::move(element));
}

DecodeStatus merge_field(Empty&, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    return skip_field(r, number, wire_type, depth);
}

}  // namespace orvik::proto::wire

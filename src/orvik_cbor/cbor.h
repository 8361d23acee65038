// CBOR (RFC 8949) as the snapshots write and read it.
//
// The writer appends to a byte buffer: every integer argument (value, length or count) takes its
// shortest form; floats are always written in 64 bits; texts, byte strings and arrays are always
// definite; an indefinite map exists only for flattened records. Writing cannot fail: the buffer
// grows through the counting allocator, whose refusal ends the process.
//
// The reader walks an immutable byte span with a cursor. Each typed read checks the item's major
// type and width and fails with a message of its own ("expected map", "expected u32",
// "when converting u64 to u32", "end of input bytes", ...), positioned at the item's first byte.
// Texts and byte strings are borrowed from the input.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::cbor {

enum class Major : uint8_t { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };

inline constexpr uint8_t kNull = 0xF6;
inline constexpr uint8_t kFalse = 0xF4;
inline constexpr uint8_t kTrue = 0xF5;
inline constexpr uint8_t kBreak = 0xFF;
inline constexpr uint8_t kIndefiniteMap = 0xBF;

class Encoder {
public:
    Encoder() = default;
    explicit Encoder(std::vector<uint8_t> buffer) : out_(std::move(buffer)) {}

    // The initial byte of `major` with its argument in shortest form.
    void head(Major major, uint64_t argument);

    void write_u64(uint64_t v) { head(Major::Unsigned, v); }
    void write_i64(int64_t v) {
        if (v >= 0)
            head(Major::Unsigned, static_cast<uint64_t>(v));
        else
            head(Major::Negative, static_cast<uint64_t>(-1 - v));
    }
    void write_text(std::string_view text);
    void write_bytes(std::span<const uint8_t> bytes);
    void write_bytes(std::string_view bytes) {
        write_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    void write_array_header(uint64_t count) { head(Major::Array, count); }
    void write_map_header(uint64_t count) { head(Major::Map, count); }
    void write_indefinite_map_header() { out_.push_back(kIndefiniteMap); }
    void write_break() { out_.push_back(kBreak); }
    void write_null() { out_.push_back(kNull); }
    void write_bool(bool b) { out_.push_back(b ? kTrue : kFalse); }
    // Always the 64-bit form: 0xFB and the IEEE 754 double, big-endian.
    void write_f64(double d);

    const std::vector<uint8_t>& bytes() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }
    size_t size() const { return out_.size(); }

private:
    std::vector<uint8_t> out_;
};

struct DecodeError {
    size_t position = 0;  // offset of the item (or byte) where the read failed
    std::string message;
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
using DecodeResult = std::expected<T, DecodeError>;

// What the next item is, without consuming it.
struct ItemInfo {
    Major major;
    uint8_t additional;    // the initial byte's low five bits
    bool indefinite;       // a string, array or map of indefinite length
    bool is_break() const { return major == Major::Simple && additional == 31; }
    bool is_null() const { return major == Major::Simple && additional == 22; }
};

class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> input) : in_(input) {}

    size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= in_.size(); }
    size_t remaining() const { return in_.size() - pos_; }

    DecodeResult<ItemInfo> peek() const;
    // Whether the byte at the cursor is the break byte (0xFF); `consume_break` also takes it.
    bool at_break() const { return pos_ < in_.size() && in_[pos_] == kBreak; }
    bool consume_break() {
        if (!at_break()) return false;
        ++pos_;
        return true;
    }
    // Whether the next item is null; `consume_null` also takes it.
    bool at_null() const { return pos_ < in_.size() && in_[pos_] == kNull; }
    bool consume_null() {
        if (!at_null()) return false;
        ++pos_;
        return true;
    }

    // Map and array headers: the count, or none for indefinite length.
    DecodeResult<std::optional<uint64_t>> read_map_header();
    DecodeResult<std::optional<uint64_t>> read_array_header();
    DecodeResult<std::string_view> read_text();
    DecodeResult<std::span<const uint8_t>> read_bytes();
    DecodeResult<bool> read_bool();
    DecodeResult<uint8_t> read_u8();
    DecodeResult<uint16_t> read_u16();
    DecodeResult<uint32_t> read_u32();
    DecodeResult<uint64_t> read_u64();
    DecodeResult<int32_t> read_i32();
    DecodeResult<int64_t> read_i64();
    // The 64-bit form, or the 32-bit form widened; anything else is "expected f64".
    DecodeResult<double> read_f64();
    // One whole item of any type, nested items included.
    DecodeResult<void> skip();

    static constexpr unsigned kMaxDepth = 256;

private:
    DecodeError error_at(size_t position, std::string message) const { return {position, std::move(message)}; }
    // The initial byte and its argument; `expected` names the item for the type error.
    struct Head {
        size_t start;
        Major major;
        uint8_t additional;
        uint64_t argument;
        bool indefinite;
    };
    DecodeResult<Head> read_head();
    template <class T>
    DecodeResult<T> read_unsigned(const char* name);
    template <class T>
    DecodeResult<T> read_signed(const char* name);
    DecodeResult<void> skip_at_depth(unsigned depth);

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

}  // namespace orvik::cbor

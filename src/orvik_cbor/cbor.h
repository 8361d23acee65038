// CBOR (RFC 8949) as the snapshots write and read it.
//
// The writer appends to a byte buffer: every integer argument (value, length or count) takes its
// shortest form; floats are always written in 64 bits; texts, byte strings and arrays are always
// definite; an indefinite map exists only for flattened records. Writing cannot fail: the buffer
// grows through the counting allocator, whose refusal ends the process.
//
// The reader walks an immutable byte span with a cursor. Each typed read checks the item's kind
// and width and fails with a `DecodeError` whose kind, position and message make the text the
// host sees ("unexpected type array at position 0: expected map", "256 overflows target type at
// position 0: when converting u16 to u8", "end of input bytes", ...). An item whose bytes run
// past the end of the input fails with end of input before anything is allocated for it. Texts
// and byte strings are borrowed from the input. Nothing in the reader recurses over the input's
// nesting: `skip` keeps an explicit stack of open containers.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::cbor {

enum class Major : uint8_t { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };

inline constexpr uint8_t kNull = 0xF6;
inline constexpr uint8_t kUndefined = 0xF7;
inline constexpr uint8_t kFalse = 0xF4;
inline constexpr uint8_t kTrue = 0xF5;
inline constexpr uint8_t kBreak = 0xFF;
inline constexpr uint8_t kIndefiniteMap = 0xBF;
inline constexpr uint8_t kIndefiniteArray = 0x9F;

class Encoder {
public:
    Encoder() = default;
    explicit Encoder(std::vector<uint8_t> buffer) : out_(std::move(buffer)), len_(out_.size()) {}

    // The initial byte of `major` with its argument in shortest form.
    void head(Major major, uint64_t argument) {
        if (argument < 24) {
            put(static_cast<uint8_t>((static_cast<uint8_t>(major) << 5) | argument));
            return;
        }
        long_head(major, argument);
    }

    void write_u64(uint64_t v) { head(Major::Unsigned, v); }
    void write_i64(int64_t v) {
        if (v >= 0)
            head(Major::Unsigned, static_cast<uint64_t>(v));
        else
            head(Major::Negative, static_cast<uint64_t>(-1 - v));
    }
    void write_text(std::string_view text) {
        head(Major::Text, text.size());
        put(text.data(), text.size());
    }
    void write_bytes(std::span<const uint8_t> bytes) {
        head(Major::Bytes, bytes.size());
        put(bytes.data(), bytes.size());
    }
    void write_bytes(std::string_view bytes) {
        write_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    void write_array_header(uint64_t count) { head(Major::Array, count); }
    void write_map_header(uint64_t count) { head(Major::Map, count); }
    void write_tag(uint64_t tag) { head(Major::Tag, tag); }
    void write_indefinite_map_header() { put(kIndefiniteMap); }
    void write_break() { put(kBreak); }
    void write_null() { put(kNull); }
    void write_bool(bool b) { put(b ? kTrue : kFalse); }
    // Always the 64-bit form: 0xFB and the IEEE 754 double, big-endian.
    void write_f64(double d);
    // Bytes appended as they are (a key's prepared head and text).
    void write_raw(std::span<const uint8_t> bytes) { put(bytes.data(), bytes.size()); }

    const std::vector<uint8_t>& bytes() const {
        out_.resize(len_);
        return out_;
    }
    std::vector<uint8_t> take() {
        out_.resize(len_);
        len_ = 0;
        return std::move(out_);
    }
    size_t size() const { return len_; }

private:
    // The buffer runs ahead of the bytes written (`len_` of them): appends are a store and a
    // count, and the buffer doubles when full.
    void put(uint8_t byte) {
        if (len_ == out_.size()) grow(1);
        out_[len_++] = byte;
    }
    void put(const void* data, size_t n) {
        if (n == 0) return;
        if (out_.size() - len_ < n) grow(n);
        std::memcpy(out_.data() + len_, data, n);
        len_ += n;
    }
    void grow(size_t n);
    void long_head(Major major, uint64_t argument);

    mutable std::vector<uint8_t> out_;
    size_t len_ = 0;
};

// What a read failed on. The display of each kind is fixed (see `DecodeError::text`).
enum class ErrorKind : uint8_t {
    EndOfInput,    // the input ends inside an item, before a break byte or an announced entry
    InvalidUtf8,   // a text whose content is not UTF-8; `detail` is the validation error
    Overflow,      // an integer argument too large for its target; `value` is the argument
    TypeMismatch,  // an item of the wrong kind; `detail` is the kind found ("u8", "map", ...)
    TagMismatch,   // a tag other than the one expected; `value` is the tag found
    Message,       // the message alone is the error (the readers' own texts)
};

struct DecodeError {
    ErrorKind kind = ErrorKind::Message;
    std::optional<uint64_t> position;  // an offset from the start of the input
    std::string message;               // may be empty
    std::string detail;                // the kind found, or the UTF-8 validation error
    uint64_t value = 0;                // the overflowing argument, or the tag found

    // "unexpected type {kind} at position {p}: {message}", "decode error: {message}", ...
    std::string text() const;

    static DecodeError end_of_input() { return {ErrorKind::EndOfInput, std::nullopt, {}, {}, 0}; }
    // A reader's own text, without position unless one is given.
    static DecodeError make_message(std::string message, std::optional<uint64_t> position = std::nullopt) {
        return {ErrorKind::Message, position, std::move(message), {}, 0};
    }
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
using DecodeResult = std::expected<T, DecodeError>;

// The kind of an item as its initial byte (and, for the four longest negative forms, its first
// argument byte) tells it.
enum class ItemKind : uint8_t {
    U8, U16, U32, U64,
    I8, I16, I32, I64, Int,  // Int: a negative integer below the signed 64-bit range
    Bytes, IndefiniteBytes,
    String, IndefiniteString,
    Array, IndefiniteArray,
    Map, IndefiniteMap,
    Tag, Simple, Bool, Null, Undefined,
    F16, F32, F64,
    Break,
    Reserved,  // an initial byte that starts no item (0x1c, 0x5c, 0xfe, ...)
};

// "u8", "indefinite map", "f16", "break", ...; a reserved byte as "0x" and two lowercase digits.
std::string item_kind_name(ItemKind kind, uint8_t initial);

// The first fault of a text's UTF-8: where the valid prefix ends, and the length of the bad
// sequence (the longest prefix of a valid sequence, at least one byte), or none when the input
// ends inside a sequence that was valid so far.
struct Utf8Fault {
    size_t valid_up_to;
    std::optional<size_t> error_len;
};
std::optional<Utf8Fault> utf8_fault(std::span<const uint8_t> text);
// Its text: "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte
// sequence from index {i}"; none when the text is valid.
std::optional<std::string> utf8_error(std::span<const uint8_t> text);

class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> input) : in_(input) {}

    size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= in_.size(); }
    size_t remaining() const { return in_.size() - pos_; }
    std::span<const uint8_t> input() const { return in_; }

    // The kind of the next item, consuming nothing; end of input at the end.
    DecodeResult<ItemKind> peek_kind() const;
    // Whether the byte at the cursor is the break byte (0xFF); `consume_break` also takes it.
    bool at_break() const { return pos_ < in_.size() && in_[pos_] == kBreak; }
    bool consume_break() {
        if (!at_break()) return false;
        ++pos_;
        return true;
    }
    // Whether the next item is null; `consume_null` also takes it. Undefined is not null.
    bool at_null() const { return pos_ < in_.size() && in_[pos_] == kNull; }
    bool consume_null() {
        if (!at_null()) return false;
        ++pos_;
        return true;
    }
    // Whether the next item is a map of definite length (the variant envelope's test).
    bool at_definite_map() const {
        return pos_ < in_.size() && in_[pos_] >= 0xA0 && in_[pos_] <= 0xBB;
    }

    // Map and array headers: the count, or none for indefinite length. A reserved length fails
    // with "expected u64".
    DecodeResult<std::optional<uint64_t>> read_map_header();
    DecodeResult<std::optional<uint64_t>> read_array_header();
    // A definite-length text whose content is UTF-8.
    DecodeResult<std::string_view> read_text();
    DecodeResult<std::span<const uint8_t>> read_bytes();
    DecodeResult<bool> read_bool();
    DecodeResult<uint8_t> read_u8();
    DecodeResult<uint16_t> read_u16();
    DecodeResult<uint32_t> read_u32();
    DecodeResult<uint64_t> read_u64();
    DecodeResult<int8_t> read_i8();
    DecodeResult<int16_t> read_i16();
    DecodeResult<int32_t> read_i32();
    DecodeResult<int64_t> read_i64();
    // An unsigned integer, or tag 2 and a definite byte string (a big-endian magnitude of at most
    // 16 significant bytes).
    DecodeResult<unsigned __int128> read_u128();
    DecodeResult<float> read_f32();
    // The 64-bit form, or the 32-bit form widened; anything else is "expected f64".
    DecodeResult<double> read_f64();
    // One whole item of any kind and depth.
    DecodeResult<void> skip();

    // An integer of major type 0 or 1 as its argument n: the value is n, or -1 - n when negative.
    struct IntegerItem {
        bool negative;
        uint64_t argument;
    };
    DecodeResult<IntegerItem> read_integer();
    // A tag's number (the tagged item follows).
    DecodeResult<uint64_t> read_tag();
    // An indefinite byte string or text: its definite chunks appended to `out` (each text chunk
    // UTF-8 on its own), up to the break byte.
    DecodeResult<void> read_chunks(std::string& out);

    // The type mismatch for the item at the cursor, with `message` ("expected map").
    DecodeError type_error(std::string_view message) const { return type_error_at(pos_, message); }
    DecodeError type_error_at(size_t position, std::string_view message) const;

private:
    struct Head {
        size_t start;
        Major major;
        uint8_t info;       // the initial byte's low five bits
        uint8_t width;      // bytes of argument: 0 (in the initial byte), 1, 2, 4 or 8
        uint64_t argument;  // the count, value or tag; 0 for indefinite
        bool indefinite;
    };
    // Reads the initial byte and its argument. Fails only with end of input; a reserved
    // additional value gives `reserved`.
    DecodeResult<Head> read_head(bool& reserved);
    DecodeResult<std::optional<uint64_t>> read_container_header(Major major, std::string_view expected);
    DecodeResult<uint64_t> read_unsigned(unsigned bits, std::string_view expected);
    DecodeResult<int64_t> read_signed(unsigned bits, std::string_view expected);
    DecodeResult<std::span<const uint8_t>> read_string(Major major, std::string_view expected);

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

// The kind of the item that starts at `position` (end of input when there is none).
DecodeResult<ItemKind> item_kind_at(std::span<const uint8_t> input, size_t position);

}  // namespace orvik::cbor

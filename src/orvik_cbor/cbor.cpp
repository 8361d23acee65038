#include "orvik_cbor/cbor.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace orvik::cbor {

void Encoder::grow(size_t n) { out_.resize(std::max(out_.size() * 2, len_ + n + 256)); }

void Encoder::long_head(Major major, uint64_t argument) {
    const uint8_t m = static_cast<uint8_t>(static_cast<uint8_t>(major) << 5);
    int width;
    uint8_t code;
    if (argument <= 0xFF) {
        width = 1;
        code = 24;
    } else if (argument <= 0xFFFF) {
        width = 2;
        code = 25;
    } else if (argument <= 0xFFFFFFFFu) {
        width = 4;
        code = 26;
    } else {
        width = 8;
        code = 27;
    }
    uint8_t bytes[9];
    bytes[0] = static_cast<uint8_t>(m | code);
    for (int i = 0; i < width; ++i) bytes[1 + i] = static_cast<uint8_t>(argument >> (8 * (width - 1 - i)));
    put(bytes, 1 + static_cast<size_t>(width));
}

void Encoder::write_f64(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    uint8_t bytes[9];
    bytes[0] = 0xFB;
    for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<uint8_t>(bits >> (8 * (7 - i)));
    put(bytes, 9);
}

// ---- errors ---------------------------------------------------------------------------------

std::string DecodeError::text() const {
    std::string out;
    switch (kind) {
        case ErrorKind::EndOfInput: out = "end of input bytes"; break;
        case ErrorKind::InvalidUtf8: out = "invalid utf-8"; break;
        case ErrorKind::Overflow: out = fmt::format("{} overflows target type", value); break;
        case ErrorKind::TypeMismatch: out = "unexpected type " + detail; break;
        case ErrorKind::TagMismatch: out = fmt::format("unexpected tag {}", value); break;
        case ErrorKind::Message: out = "decode error"; break;
    }
    if (position) out += fmt::format(" at position {}", *position);
    if (kind == ErrorKind::InvalidUtf8) {
        out += ": " + detail;
        if (!message.empty()) out += ", " + message;
    } else if (!message.empty()) {
        out += ": " + message;
    }
    return out;
}

std::string item_kind_name(ItemKind kind, uint8_t initial) {
    switch (kind) {
        case ItemKind::U8: return "u8";
        case ItemKind::U16: return "u16";
        case ItemKind::U32: return "u32";
        case ItemKind::U64: return "u64";
        case ItemKind::I8: return "i8";
        case ItemKind::I16: return "i16";
        case ItemKind::I32: return "i32";
        case ItemKind::I64: return "i64";
        case ItemKind::Int: return "int";
        case ItemKind::Bytes: return "bytes";
        case ItemKind::IndefiniteBytes: return "indefinite bytes";
        case ItemKind::String: return "string";
        case ItemKind::IndefiniteString: return "indefinite string";
        case ItemKind::Array: return "array";
        case ItemKind::IndefiniteArray: return "indefinite array";
        case ItemKind::Map: return "map";
        case ItemKind::IndefiniteMap: return "indefinite map";
        case ItemKind::Tag: return "tag";
        case ItemKind::Simple: return "simple";
        case ItemKind::Bool: return "bool";
        case ItemKind::Null: return "null";
        case ItemKind::Undefined: return "undefined";
        case ItemKind::F16: return "f16";
        case ItemKind::F32: return "f32";
        case ItemKind::F64: return "f64";
        case ItemKind::Break: return "break";
        case ItemKind::Reserved: break;
    }
    return fmt::format("0x{:02x}", initial);
}

DecodeResult<ItemKind> item_kind_at(std::span<const uint8_t> in, size_t pos) {
    if (pos >= in.size()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t b = in[pos];
    // The top bit of the first argument byte of a negative integer, when that byte is there.
    auto top_bit = [&] { return pos + 1 < in.size() && (in[pos + 1] & 0x80) != 0; };
    switch (b >> 5) {
        case 0:
            if (b <= 0x18) return ItemKind::U8;
            if (b == 0x19) return ItemKind::U16;
            if (b == 0x1A) return ItemKind::U32;
            if (b == 0x1B) return ItemKind::U64;
            return ItemKind::Reserved;
        case 1:
            if (b <= 0x37) return ItemKind::I8;
            if (b == 0x38) return top_bit() ? ItemKind::I16 : ItemKind::I8;
            if (b == 0x39) return top_bit() ? ItemKind::I32 : ItemKind::I16;
            if (b == 0x3A) return top_bit() ? ItemKind::I64 : ItemKind::I32;
            if (b == 0x3B) return top_bit() ? ItemKind::Int : ItemKind::I64;
            return ItemKind::Reserved;
        case 2:
            if (b <= 0x5B) return ItemKind::Bytes;
            if (b == 0x5F) return ItemKind::IndefiniteBytes;
            return ItemKind::Reserved;
        case 3:
            if (b <= 0x7B) return ItemKind::String;
            if (b == 0x7F) return ItemKind::IndefiniteString;
            return ItemKind::Reserved;
        case 4:
            if (b <= 0x9B) return ItemKind::Array;
            if (b == 0x9F) return ItemKind::IndefiniteArray;
            return ItemKind::Reserved;
        case 5:
            if (b <= 0xBB) return ItemKind::Map;
            if (b == 0xBF) return ItemKind::IndefiniteMap;
            return ItemKind::Reserved;
        case 6:
            if (b <= 0xDB) return ItemKind::Tag;
            return ItemKind::Reserved;
        default:
            if (b <= 0xF3 || b == 0xF8) return ItemKind::Simple;
            if (b == 0xF4 || b == 0xF5) return ItemKind::Bool;
            if (b == 0xF6) return ItemKind::Null;
            if (b == 0xF7) return ItemKind::Undefined;
            if (b == 0xF9) return ItemKind::F16;
            if (b == 0xFA) return ItemKind::F32;
            if (b == 0xFB) return ItemKind::F64;
            if (b == 0xFF) return ItemKind::Break;
            return ItemKind::Reserved;
    }
}

// UTF-8 validation: the first bad sequence's length is the maximal prefix of a valid sequence
// (at least one byte); a sequence cut short by the end is incomplete.
std::optional<Utf8Fault> utf8_fault(std::span<const uint8_t> s) {
    const size_t n = s.size();
    size_t i = 0;
    auto cont = [](uint8_t c) { return (c & 0xC0) == 0x80; };
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i >= n) break;
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const unsigned width = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (width == 0) return Utf8Fault{i, 1};
        if (i + 1 >= n) return Utf8Fault{i, std::nullopt};
        const uint8_t c1 = s[i + 1];
        bool ok1;
        if (width == 2)
            ok1 = cont(c1);
        else if (width == 3)
            ok1 = (c == 0xE0 && c1 >= 0xA0 && c1 <= 0xBF) || (c >= 0xE1 && c <= 0xEC && cont(c1)) ||
                  (c == 0xED && c1 >= 0x80 && c1 <= 0x9F) || (c >= 0xEE && cont(c1));
        else
            ok1 = (c == 0xF0 && c1 >= 0x90 && c1 <= 0xBF) || (c >= 0xF1 && c <= 0xF3 && cont(c1)) ||
                  (c == 0xF4 && c1 >= 0x80 && c1 <= 0x8F);
        if (!ok1) return Utf8Fault{i, 1};
        for (unsigned k = 2; k < width; ++k) {
            if (i + k >= n) return Utf8Fault{i, std::nullopt};
            if (!cont(s[i + k])) return Utf8Fault{i, k};
        }
        i += width;
    }
    return std::nullopt;
}

std::optional<std::string> utf8_error(std::span<const uint8_t> s) {
    auto fault = utf8_fault(s);
    if (!fault) return std::nullopt;
    if (fault->error_len)
        return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault->error_len, fault->valid_up_to);
    return fmt::format("incomplete utf-8 byte sequence from index {}", fault->valid_up_to);
}

// ---- reads ----------------------------------------------------------------------------------

DecodeError Decoder::type_error_at(size_t position, std::string_view message) const {
    auto kind = item_kind_at(in_, position);
    if (!kind) return kind.error();
    return {ErrorKind::TypeMismatch, position, std::string(message), item_kind_name(*kind, in_[position]), 0};
}

DecodeResult<ItemKind> Decoder::peek_kind() const { return item_kind_at(in_, pos_); }

DecodeResult<Decoder::Head> Decoder::read_head(bool& reserved) {
    reserved = false;
    if (pos_ >= in_.size()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    Head h{pos_, static_cast<Major>(initial >> 5), static_cast<uint8_t>(initial & 0x1F), 0, 0, false};
    if (h.info < 24) {
        h.argument = h.info;
    } else if (h.info <= 27) {
        h.width = static_cast<uint8_t>(1u << (h.info - 24));
    } else if (h.info == 31 && h.major != Major::Unsigned && h.major != Major::Negative && h.major != Major::Tag) {
        h.indefinite = true;
    } else {
        reserved = true;
        return h;
    }
    if (h.width >= in_.size() - pos_) return std::unexpected(DecodeError::end_of_input());
    for (size_t i = 0; i < h.width; ++i) h.argument = (h.argument << 8) | in_[pos_ + 1 + i];
    pos_ += 1 + h.width;
    return h;
}

namespace {

const char* width_name(uint8_t width) {
    switch (width) {
        case 0:
        case 1: return "u8";
        case 2: return "u16";
        case 4: return "u32";
        default: return "u64";
    }
}

DecodeError overflow(uint64_t value, size_t position, uint8_t width, char target_sign, unsigned bits) {
    return {ErrorKind::Overflow, position, fmt::format("when converting {} to {}{}", width_name(width), target_sign, bits),
            {}, value};
}

}  // namespace

DecodeResult<std::optional<uint64_t>> Decoder::read_container_header(Major major, std::string_view expected) {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    if ((in_[pos_] >> 5) != static_cast<uint8_t>(major)) return std::unexpected(type_error(expected));
    if (const uint8_t info = in_[pos_] & 0x1F; info < 24) {
        ++pos_;
        return std::optional<uint64_t>(info);
    }
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    if (reserved) return std::unexpected(type_error_at(start, "expected u64"));
    if (h->indefinite) return std::optional<uint64_t>();
    return std::optional<uint64_t>(h->argument);
}

DecodeResult<std::optional<uint64_t>> Decoder::read_map_header() {
    return read_container_header(Major::Map, "expected map");
}

DecodeResult<std::optional<uint64_t>> Decoder::read_array_header() {
    return read_container_header(Major::Array, "expected array");
}

DecodeResult<std::span<const uint8_t>> Decoder::read_string(Major major, std::string_view expected) {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) != static_cast<uint8_t>(major) || (initial & 0x1F) == 31)
        return std::unexpected(type_error(expected));
    if (const size_t length = initial & 0x1F; length < 24 && length < in_.size() - pos_) {
        auto content = in_.subspan(pos_ + 1, length);
        pos_ += 1 + length;
        return content;
    }
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    if (reserved) return std::unexpected(type_error_at(start, "expected u64"));
    if (h->argument > in_.size() - pos_) {
        pos_ = start;
        return std::unexpected(DecodeError::end_of_input());
    }
    auto content = in_.subspan(pos_, h->argument);
    pos_ += h->argument;
    return content;
}

DecodeResult<std::string_view> Decoder::read_text() {
    // The short ASCII text of keys and names, read at once.
    if (pos_ < in_.size()) {
        const size_t length = static_cast<size_t>(in_[pos_]) - 0x60;
        if (length < 24 && length < in_.size() - pos_) {
            const uint8_t* text = in_.data() + pos_ + 1;
            uint8_t high = 0;
            for (size_t i = 0; i < length; ++i) high |= text[i];
            if (high < 0x80) {
                pos_ += 1 + length;
                return std::string_view(reinterpret_cast<const char*>(text), length);
            }
        }
    }
    const size_t start = pos_;
    auto content = read_string(Major::Text, "expected text (definite length)");
    if (!content) return std::unexpected(content.error());
    // Keys and names are ASCII: the validator runs only where a byte is not.
    if (!std::all_of(content->begin(), content->end(), [](uint8_t c) { return c < 0x80; })) {
        if (auto bad = utf8_error(*content)) {
            pos_ = start;
            return std::unexpected(DecodeError{ErrorKind::InvalidUtf8, start, {}, std::move(*bad), 0});
        }
    }
    return std::string_view(reinterpret_cast<const char*>(content->data()), content->size());
}

DecodeResult<std::span<const uint8_t>> Decoder::read_bytes() {
    return read_string(Major::Bytes, "expected bytes (definite length)");
}

DecodeResult<bool> Decoder::read_bool() {
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    if (in_[pos_] == kFalse || in_[pos_] == kTrue) return in_[pos_++] == kTrue;
    return std::unexpected(type_error("expected bool"));
}

DecodeResult<uint64_t> Decoder::read_unsigned(unsigned bits, std::string_view expected) {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) != 0 || (initial & 0x1F) > 27) return std::unexpected(type_error(expected));
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    const uint64_t max = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    if (h->argument > max) {
        pos_ = start;
        return std::unexpected(overflow(h->argument, start, h->width, 'u', bits));
    }
    return h->argument;
}

DecodeResult<int64_t> Decoder::read_signed(unsigned bits, std::string_view expected) {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) > 1 || (initial & 0x1F) > 27) return std::unexpected(type_error(expected));
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    // The argument is checked before a negative item becomes -1 - n.
    const uint64_t max = (uint64_t{1} << (bits - 1)) - 1;
    if (h->argument > max) {
        pos_ = start;
        return std::unexpected(overflow(h->argument, start, h->width, 'i', bits));
    }
    const int64_t n = static_cast<int64_t>(h->argument);
    return h->major == Major::Unsigned ? n : -1 - n;
}

DecodeResult<uint8_t> Decoder::read_u8() {
    auto v = read_unsigned(8, "expected u8");
    if (!v) return std::unexpected(v.error());
    return static_cast<uint8_t>(*v);
}
DecodeResult<uint16_t> Decoder::read_u16() {
    auto v = read_unsigned(16, "expected u16");
    if (!v) return std::unexpected(v.error());
    return static_cast<uint16_t>(*v);
}
DecodeResult<uint32_t> Decoder::read_u32() {
    auto v = read_unsigned(32, "expected u32");
    if (!v) return std::unexpected(v.error());
    return static_cast<uint32_t>(*v);
}
DecodeResult<uint64_t> Decoder::read_u64() { return read_unsigned(64, "expected u64"); }
DecodeResult<int8_t> Decoder::read_i8() {
    auto v = read_signed(8, "expected i8");
    if (!v) return std::unexpected(v.error());
    return static_cast<int8_t>(*v);
}
DecodeResult<int16_t> Decoder::read_i16() {
    auto v = read_signed(16, "expected i16");
    if (!v) return std::unexpected(v.error());
    return static_cast<int16_t>(*v);
}
DecodeResult<int32_t> Decoder::read_i32() {
    auto v = read_signed(32, "expected i32");
    if (!v) return std::unexpected(v.error());
    return static_cast<int32_t>(*v);
}
DecodeResult<int64_t> Decoder::read_i64() { return read_signed(64, "expected i64"); }

DecodeResult<unsigned __int128> Decoder::read_u128() {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) == 0) {
        auto v = read_unsigned(64, "expected u128");
        if (!v) return std::unexpected(v.error());
        return *v;
    }
    if ((initial >> 5) != 6 || (initial & 0x1F) > 27) return std::unexpected(type_error("expected u128"));
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    if (h->argument != 2) {
        pos_ = start;
        return std::unexpected(DecodeError{ErrorKind::TagMismatch, start, "expected positive bignum tag (2)", {}, h->argument});
    }
    auto magnitude = read_bytes();
    if (!magnitude) return std::unexpected(magnitude.error());
    size_t first = 0;
    while (first < magnitude->size() && (*magnitude)[first] == 0) ++first;
    if (magnitude->size() - first > 16) {
        pos_ = start;
        return std::unexpected(DecodeError::make_message("bignum exceeds 128 bits", start));
    }
    unsigned __int128 v = 0;
    for (size_t i = first; i < magnitude->size(); ++i) v = (v << 8) | (*magnitude)[i];
    return v;
}

DecodeResult<float> Decoder::read_f32() {
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    if (in_[pos_] != 0xFA) return std::unexpected(type_error("expected f32"));
    if (remaining() < 5) return std::unexpected(DecodeError::end_of_input());
    uint32_t bits = 0;
    for (int i = 1; i <= 4; ++i) bits = (bits << 8) | in_[pos_ + i];
    pos_ += 5;
    return std::bit_cast<float>(bits);
}

DecodeResult<double> Decoder::read_f64() {
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if (initial == 0xFA) {
        if (remaining() < 5) return std::unexpected(DecodeError::end_of_input());
        uint32_t bits = 0;
        for (int i = 1; i <= 4; ++i) bits = (bits << 8) | in_[pos_ + i];
        pos_ += 5;
        return static_cast<double>(std::bit_cast<float>(bits));
    }
    if (initial != 0xFB) return std::unexpected(type_error("expected f64"));
    if (remaining() < 9) return std::unexpected(DecodeError::end_of_input());
    uint64_t bits = 0;
    for (int i = 1; i <= 8; ++i) bits = (bits << 8) | in_[pos_ + i];
    pos_ += 9;
    return std::bit_cast<double>(bits);
}

DecodeResult<Decoder::IntegerItem> Decoder::read_integer() {
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) > 1 || (initial & 0x1F) > 27) return std::unexpected(type_error("expected integer"));
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    return IntegerItem{h->major == Major::Negative, h->argument};
}

DecodeResult<uint64_t> Decoder::read_tag() {
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    if ((initial >> 5) != 6 || (initial & 0x1F) > 27) return std::unexpected(type_error("expected tag"));
    bool reserved;
    auto h = read_head(reserved);
    if (!h) return std::unexpected(h.error());
    return h->argument;
}

DecodeResult<void> Decoder::read_chunks(std::string& out) {
    const size_t start = pos_;
    if (at_end()) return std::unexpected(DecodeError::end_of_input());
    const uint8_t initial = in_[pos_];
    const Major major = static_cast<Major>(initial >> 5);
    if ((major != Major::Bytes && major != Major::Text) || (initial & 0x1F) != 31)
        return std::unexpected(type_error("expected indefinite string"));
    ++pos_;
    const std::string_view expected =
        major == Major::Bytes ? "expected bytes (definite length)" : "expected text (definite length)";
    for (;;) {
        if (at_end()) return std::unexpected(DecodeError::end_of_input());
        if (consume_break()) return {};
        const size_t chunk_start = pos_;
        auto chunk = read_string(major, expected);
        if (!chunk) return std::unexpected(chunk.error());
        if (major == Major::Text)
            if (auto bad = utf8_error(*chunk)) {
                pos_ = start;
                return std::unexpected(DecodeError{ErrorKind::InvalidUtf8, chunk_start, {}, std::move(*bad), 0});
            }
        out.append(reinterpret_cast<const char*>(chunk->data()), chunk->size());
    }
}

// Skipping keeps one count per open container: the items it still expects after the one being
// read (a map counts keys and values), or `kOpen` for an indefinite one. A definite container
// leaves the stack as its last item starts, so a chain of one-item containers costs no stack.
DecodeResult<void> Decoder::skip() {
    constexpr uint64_t kOpen = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> open;
    uint64_t top_level = 1;  // the one item asked for
    for (;;) {
        // Which container the next item belongs to, and whether one is due at all.
        if (open.empty()) {
            if (top_level == 0) return {};
            top_level = 0;
        } else if (open.back() == kOpen) {
            if (at_end()) return std::unexpected(DecodeError::end_of_input());
            if (consume_break()) {
                open.pop_back();
                continue;
            }
        } else if (--open.back() == 0) {
            open.pop_back();
        }

        const size_t start = pos_;
        if (at_end()) return std::unexpected(DecodeError::end_of_input());
        const uint8_t initial = in_[pos_];
        const Major major = static_cast<Major>(initial >> 5);
        if (initial == kBreak) return std::unexpected(type_error("unexpected break"));
        bool reserved;
        auto h = read_head(reserved);
        if (!h) return std::unexpected(h.error());
        if (reserved) {
            const bool sized = major == Major::Bytes || major == Major::Text || major == Major::Array || major == Major::Map;
            return std::unexpected(type_error_at(start, sized ? "expected u64" : "unknown type"));
        }
        switch (major) {
            case Major::Unsigned:
            case Major::Negative:
                break;
            case Major::Bytes:
            case Major::Text:
                if (!h->indefinite) {
                    if (h->argument > remaining()) return std::unexpected(DecodeError::end_of_input());
                    pos_ += h->argument;
                    break;
                }
                // Chunks of the same major type, each definite, up to the break byte.
                for (;;) {
                    if (at_end()) return std::unexpected(DecodeError::end_of_input());
                    if (consume_break()) break;
                    auto chunk = read_string(major, major == Major::Bytes ? "expected bytes (definite length)"
                                                                          : "expected text (definite length)");
                    if (!chunk) return std::unexpected(chunk.error());
                }
                break;
            case Major::Array:
            case Major::Map:
                if (h->indefinite) {
                    open.push_back(kOpen);
                } else if (h->argument != 0) {
                    // Every item takes at least one byte: more than the input holds cannot be there.
                    if (h->argument > remaining() || (major == Major::Map && h->argument > remaining() / 2))
                        return std::unexpected(DecodeError::end_of_input());
                    open.push_back(major == Major::Map ? h->argument * 2 : h->argument);
                }
                break;
            case Major::Tag:
                open.push_back(1);  // the tagged item
                break;
            case Major::Simple:  // a simple value's or a float's bytes were read as its argument
                break;
        }
    }
}

}  // namespace orvik::cbor

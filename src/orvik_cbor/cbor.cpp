#include "orvik_cbor/cbor.h"

#include <bit>
#include <cstring>
#include <limits>

namespace orvik::cbor {

void Encoder::head(Major major, uint64_t argument) {
    const uint8_t m = static_cast<uint8_t>(static_cast<uint8_t>(major) << 5);
    if (argument < 24) {
        out_.push_back(static_cast<uint8_t>(m | argument));
        return;
    }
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
    out_.push_back(static_cast<uint8_t>(m | code));
    for (int i = width - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(argument >> (8 * i)));
}

void Encoder::write_text(std::string_view text) {
    head(Major::Text, text.size());
    out_.insert(out_.end(), text.begin(), text.end());
}

void Encoder::write_bytes(std::span<const uint8_t> bytes) {
    head(Major::Bytes, bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void Encoder::write_f64(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    out_.push_back(0xFB);
    for (int i = 7; i >= 0; --i) out_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

namespace {

constexpr const char* kEndOfInput = "end of input bytes";

bool valid_utf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace

DecodeResult<Decoder::Head> Decoder::read_head() {
    const size_t start = pos_;
    if (pos_ >= in_.size()) return std::unexpected(error_at(start, kEndOfInput));
    const uint8_t initial = in_[pos_];
    Head h{start, static_cast<Major>(initial >> 5), static_cast<uint8_t>(initial & 0x1F), 0, false};
    size_t width = 0;
    if (h.additional < 24) {
        h.argument = h.additional;
    } else if (h.additional <= 27) {
        width = size_t{1} << (h.additional - 24);
    } else if (h.additional == 31 && h.major != Major::Unsigned && h.major != Major::Negative &&
               h.major != Major::Tag) {
        h.indefinite = true;
    } else {
        return std::unexpected(error_at(start, "invalid CBOR header"));
    }
    if (1 + width > in_.size() - pos_) return std::unexpected(error_at(start, kEndOfInput));
    for (size_t i = 0; i < width; ++i) h.argument = (h.argument << 8) | in_[pos_ + 1 + i];
    pos_ += 1 + width;
    return h;
}

DecodeResult<ItemInfo> Decoder::peek() const {
    Decoder probe = *this;
    auto h = probe.read_head();
    if (!h) return std::unexpected(h.error());
    return ItemInfo{h->major, h->additional, h->indefinite};
}

DecodeResult<std::optional<uint64_t>> Decoder::read_map_header() {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    if (h->major != Major::Map) {
        pos_ = start;
        return std::unexpected(error_at(start, "expected map"));
    }
    if (h->indefinite) return std::optional<uint64_t>();
    return std::optional<uint64_t>(h->argument);
}

DecodeResult<std::optional<uint64_t>> Decoder::read_array_header() {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    if (h->major != Major::Array) {
        pos_ = start;
        return std::unexpected(error_at(start, "expected array"));
    }
    if (h->indefinite) return std::optional<uint64_t>();
    return std::optional<uint64_t>(h->argument);
}

DecodeResult<std::string_view> Decoder::read_text() {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    if (h->major != Major::Text || h->indefinite) {
        pos_ = start;
        return std::unexpected(error_at(start, "expected text (definite length)"));
    }
    if (h->argument > in_.size() - pos_) {
        pos_ = start;
        return std::unexpected(error_at(start, kEndOfInput));
    }
    const uint8_t* p = in_.data() + pos_;
    if (!valid_utf8(p, h->argument)) {
        pos_ = start;
        return std::unexpected(error_at(start, "invalid UTF-8 in text"));
    }
    pos_ += h->argument;
    return std::string_view(reinterpret_cast<const char*>(p), h->argument);
}

DecodeResult<std::span<const uint8_t>> Decoder::read_bytes() {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    if (h->major != Major::Bytes || h->indefinite) {
        pos_ = start;
        return std::unexpected(error_at(start, "expected bytes (definite length)"));
    }
    if (h->argument > in_.size() - pos_) {
        pos_ = start;
        return std::unexpected(error_at(start, kEndOfInput));
    }
    std::span<const uint8_t> out = in_.subspan(pos_, h->argument);
    pos_ += h->argument;
    return out;
}

DecodeResult<bool> Decoder::read_bool() {
    if (pos_ >= in_.size()) return std::unexpected(error_at(pos_, kEndOfInput));
    const uint8_t b = in_[pos_];
    if (b != kFalse && b != kTrue) return std::unexpected(error_at(pos_, "expected bool"));
    ++pos_;
    return b == kTrue;
}

template <class T>
DecodeResult<T> Decoder::read_unsigned(const char* name) {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    if (h->major != Major::Unsigned) {
        pos_ = start;
        return std::unexpected(error_at(start, std::string("expected ") + name));
    }
    if (h->argument > std::numeric_limits<T>::max()) {
        pos_ = start;
        return std::unexpected(error_at(start, std::string("when converting u64 to ") + name));
    }
    return static_cast<T>(h->argument);
}

template <class T>
DecodeResult<T> Decoder::read_signed(const char* name) {
    const size_t start = pos_;
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    const auto fail = [&](std::string message) -> DecodeResult<T> {
        pos_ = start;
        return std::unexpected(error_at(start, std::move(message)));
    };
    if (h->major == Major::Unsigned) {
        if (h->argument > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return fail(std::string("when converting u64 to ") + name);
        return static_cast<T>(h->argument);
    }
    if (h->major == Major::Negative) {
        // The value is -1 - argument.
        if (h->argument > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return fail(std::string("when converting i128 to ") + name);
        return static_cast<T>(-1 - static_cast<T>(h->argument));
    }
    return fail(std::string("expected ") + name);
}

DecodeResult<uint8_t> Decoder::read_u8() { return read_unsigned<uint8_t>("u8"); }
DecodeResult<uint16_t> Decoder::read_u16() { return read_unsigned<uint16_t>("u16"); }
DecodeResult<uint32_t> Decoder::read_u32() { return read_unsigned<uint32_t>("u32"); }
DecodeResult<uint64_t> Decoder::read_u64() { return read_unsigned<uint64_t>("u64"); }
DecodeResult<int32_t> Decoder::read_i32() { return read_signed<int32_t>("i32"); }
DecodeResult<int64_t> Decoder::read_i64() { return read_signed<int64_t>("i64"); }

DecodeResult<double> Decoder::read_f64() {
    const size_t start = pos_;
    if (pos_ >= in_.size()) return std::unexpected(error_at(start, kEndOfInput));
    const uint8_t b = in_[pos_];
    const size_t width = b == 0xFB ? 8 : b == 0xFA ? 4 : 0;
    if (width == 0) return std::unexpected(error_at(start, "expected f64"));
    if (1 + width > in_.size() - pos_) return std::unexpected(error_at(start, kEndOfInput));
    uint64_t bits = 0;
    for (size_t i = 0; i < width; ++i) bits = (bits << 8) | in_[pos_ + 1 + i];
    pos_ += 1 + width;
    if (width == 8) return std::bit_cast<double>(bits);
    return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)));
}

DecodeResult<void> Decoder::skip() { return skip_at_depth(0); }

DecodeResult<void> Decoder::skip_at_depth(unsigned depth) {
    if (depth > kMaxDepth) return std::unexpected(error_at(pos_, "nesting too deep"));
    auto h = read_head();
    if (!h) return std::unexpected(h.error());
    auto skip_items = [&](uint64_t n) -> DecodeResult<void> {
        for (uint64_t i = 0; i < n; ++i)
            if (auto r = skip_at_depth(depth + 1); !r) return r;
        return {};
    };
    auto skip_until_break = [&](uint64_t per_entry) -> DecodeResult<void> {
        for (;;) {
            if (pos_ >= in_.size()) return std::unexpected(error_at(pos_, kEndOfInput));
            if (consume_break()) return {};
            if (auto r = skip_items(per_entry); !r) return r;
        }
    };
    switch (h->major) {
        case Major::Unsigned:
        case Major::Negative:
            return {};
        case Major::Bytes:
        case Major::Text:
            if (h->indefinite) {
                // Chunks of the same major type, each definite, until the break.
                for (;;) {
                    if (pos_ >= in_.size()) return std::unexpected(error_at(pos_, kEndOfInput));
                    if (consume_break()) return {};
                    const size_t chunk_start = pos_;
                    auto c = read_head();
                    if (!c) return std::unexpected(c.error());
                    if (c->major != h->major || c->indefinite)
                        return std::unexpected(error_at(chunk_start, "invalid CBOR header"));
                    if (c->argument > in_.size() - pos_) return std::unexpected(error_at(chunk_start, kEndOfInput));
                    pos_ += c->argument;
                }
            }
            if (h->argument > in_.size() - pos_) return std::unexpected(error_at(h->start, kEndOfInput));
            pos_ += h->argument;
            return {};
        case Major::Array:
            return h->indefinite ? skip_until_break(1) : skip_items(h->argument);
        case Major::Map:
            if (h->indefinite) return skip_until_break(2);
            if (h->argument > UINT64_MAX / 2) return std::unexpected(error_at(h->start, kEndOfInput));
            return skip_items(h->argument * 2);
        case Major::Tag:
            return skip_at_depth(depth + 1);
        case Major::Simple:
            if (h->indefinite) return std::unexpected(error_at(h->start, "unexpected break"));
            return {};
    }
    return {};
}

}  // namespace orvik::cbor

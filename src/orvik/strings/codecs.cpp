#include "orvik/strings/codecs.h"

#include <fmt/format.h>

#include "orvik/errors/exception_private.h"
#include "orvik/runtime/resource.h"
#include "orvik_platform/panic.h"
#include "orvik_types/unicode.h"
#include "ucd/ucd.h"
#include "yarl_unicode_names2/names.h"

namespace orvik {

namespace {

bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Letters and digits beyond ASCII keep a name's word together (they are not written).
bool kept_beyond_ascii(char32_t c) {
    using Cat = ucd::GeneralCategory;
    if (c <= 0xA9) return false;
    switch (ucd::latest().general_category(c)) {
        case Cat::Lu: case Cat::Ll: case Cat::Lt: case Cat::Lm: case Cat::Lo:
        case Cat::Nd: case Cat::Nl: case Cat::No:
            return true;
        default:
            return false;
    }
}

// "UTF-16" -> "utf_16", " latin 1 " -> "latin_1": punctuation runs become one '_' between kept
// characters, ASCII letters are lower-cased.
std::string normalise_encoding_name(std::string_view name) {
    std::string out;
    bool gap = false;
    size_t pos = 0;
    while (pos < name.size()) {
        const char32_t c = types::decode_utf8_valid(name, pos);
        const bool ascii_kept = is_ascii_alnum(c) || c == '.';
        if (!ascii_kept && !kept_beyond_ascii(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back('_');
        gap = false;
        if (ascii_kept) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
    }
    return out;
}

struct Alias {
    std::string_view name;
    CodecChoice codec;
};

constexpr Alias kAliases[] = {
    {"u8", {Encoding::Utf8}}, {"utf", {Encoding::Utf8}}, {"utf8", {Encoding::Utf8}}, {"utf_8", {Encoding::Utf8}},
    {"cp65001", {Encoding::Utf8}}, {"utf8_ucs2", {Encoding::Utf8}}, {"utf8_ucs4", {Encoding::Utf8}},
    {"us", {Encoding::Ascii}}, {"646", {Encoding::Ascii}}, {"ascii", {Encoding::Ascii}}, {"cp367", {Encoding::Ascii}},
    {"ibm367", {Encoding::Ascii}}, {"csascii", {Encoding::Ascii}}, {"us_ascii", {Encoding::Ascii}},
    {"iso_ir_6", {Encoding::Ascii}}, {"iso646_us", {Encoding::Ascii}}, {"ansi_x3.4_1968", {Encoding::Ascii}},
    {"ansi_x3_4_1968", {Encoding::Ascii}}, {"ansi_x3.4_1986", {Encoding::Ascii}}, {"iso_646.irv_1991", {Encoding::Ascii}},
    {"u16", {Encoding::Utf16}}, {"utf16", {Encoding::Utf16}}, {"utf_16", {Encoding::Utf16}},
    {"utf_16le", {Encoding::Utf16, ByteOrder::Little}}, {"utf_16_le", {Encoding::Utf16, ByteOrder::Little}},
    {"unicodelittleunmarked", {Encoding::Utf16, ByteOrder::Little}},
    {"utf_16be", {Encoding::Utf16, ByteOrder::Big}}, {"utf_16_be", {Encoding::Utf16, ByteOrder::Big}},
    {"unicodebigunmarked", {Encoding::Utf16, ByteOrder::Big}},
    {"u32", {Encoding::Utf32}}, {"utf32", {Encoding::Utf32}}, {"utf_32", {Encoding::Utf32}},
    {"utf_32le", {Encoding::Utf32, ByteOrder::Little}}, {"utf_32_le", {Encoding::Utf32, ByteOrder::Little}},
    {"utf_32be", {Encoding::Utf32, ByteOrder::Big}}, {"utf_32_be", {Encoding::Utf32, ByteOrder::Big}},
};

enum class Handler : uint8_t { Strict, Ignore, Replace, BackslashReplace, XmlCharRefReplace, NameReplace };

std::expected<Handler, RunError> parse_handler(std::string_view name) {
    if (name == "strict" || name == "surrogateescape" || name == "surrogatepass") return Handler::Strict;
    if (name == "ignore") return Handler::Ignore;
    if (name == "replace") return Handler::Replace;
    if (name == "backslashreplace") return Handler::BackslashReplace;
    if (name == "xmlcharrefreplace") return Handler::XmlCharRefReplace;
    if (name == "namereplace") return Handler::NameReplace;
    return std::unexpected(RunError::exc(ExcType::LookupError, fmt::format("unknown error handler name '{}'", name)));
}

std::string backslash_form(char32_t c) {
    const auto n = static_cast<uint32_t>(c);
    if (n <= 0xFF) return fmt::format("\\x{:02x}", n);
    if (n <= 0xFFFF) return fmt::format("\\u{:04x}", n);
    return fmt::format("\\U{:08x}", n);
}

// The text with every character beyond ASCII in its backslash form.
std::string escape_non_ascii(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = types::decode_utf8_valid(text, pos);
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else out += backslash_form(c);
    }
    return out;
}

std::optional<RunError> over_memory(const ResourceTracker& tracker, uint64_t size) {
    if (std::optional<ResourceError> e = tracker.check_memory(size)) return resource_error_into_exception(*e);
    return std::nullopt;
}

std::expected<std::string, RunError> encode_ascii(std::string_view text, std::string_view errors,
                                                  const ResourceTracker& tracker) {
    size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80) ++first;
    if (std::optional<RunError> e = over_memory(tracker, text.size())) return std::unexpected(std::move(*e));
    if (first == text.size()) return std::string(text);
    std::optional<Handler> handler;
    std::string out(text.substr(0, first));
    uint64_t position = first;  // in code points: everything before `first` is ASCII
    size_t pos = first;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t c = types::decode_utf8_valid(text, pos);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++position;
            continue;
        }
        if (!handler) {
            std::expected<Handler, RunError> h = parse_handler(errors);
            if (!h) return std::unexpected(std::move(h.error()));
            handler = *h;
        }
        switch (*handler) {
            case Handler::Strict: {
                // The run of characters beyond ASCII that starts here.
                uint64_t end = position + 1;
                size_t scan = pos;
                while (scan < text.size()) {
                    size_t next = scan;
                    if (types::decode_utf8_valid(text, next) < 0x80) break;
                    scan = next;
                    ++end;
                }
                constexpr std::string_view reason = "ordinal not in range(128)";
                std::string message =
                    end - position == 1
                        ? fmt::format("'ascii' codec can't encode character '{}' in position {}: {}",
                                      escape_non_ascii(text.substr(at, pos - at)), position, reason)
                        : fmt::format("'ascii' codec can't encode characters in position {}-{}: {}", position, end - 1,
                                      reason);
                return std::unexpected(unicode_encode_error(std::move(message), "ascii", text, position, end, reason));
            }
            case Handler::Ignore: break;
            case Handler::Replace: out.push_back('?'); break;
            case Handler::BackslashReplace: out += backslash_form(c); break;
            case Handler::XmlCharRefReplace: out += fmt::format("&#{};", static_cast<uint32_t>(c)); break;
            case Handler::NameReplace:
                if (std::optional<std::string> name = yarl::unicode_names2::character_name(c))
                    out += "\\N{" + *name + "}";
                else
                    out += backslash_form(c);
                break;
        }
        ++position;
        if (out.size() > text.size())
            if (std::optional<RunError> e = over_memory(tracker, out.size())) return std::unexpected(std::move(*e));
    }
    return out;
}

void put_unit(std::string& out, uint32_t unit, size_t width, bool big) {
    for (size_t i = 0; i < width; ++i) {
        const size_t shift = 8 * (big ? width - 1 - i : i);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

std::expected<std::string, RunError> encode_wide(CodecChoice codec, std::string_view text,
                                                 const ResourceTracker& tracker) {
    const bool utf16 = codec.encoding == Encoding::Utf16;
    const size_t width = utf16 ? 2 : 4;
    uint64_t size = codec.order == ByteOrder::Unspecified ? width : 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = types::decode_utf8_valid(text, pos);
        size += utf16 && c > 0xFFFF ? 4 : width;
    }
    if (std::optional<RunError> e = over_memory(tracker, size)) return std::unexpected(std::move(*e));
    const bool big = codec.order == ByteOrder::Big;
    std::string out;
    out.reserve(size);
    if (codec.order == ByteOrder::Unspecified) put_unit(out, 0xFEFF, width, false);
    pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<uint32_t>(types::decode_utf8_valid(text, pos));
        if (utf16 && c > 0xFFFF) {
            put_unit(out, 0xD800 + ((c - 0x10000) >> 10), 2, big);
            put_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, big);
        } else {
            put_unit(out, c, width, big);
        }
    }
    return out;
}


// ---- decoding ---------------------------------------------------------------------------------

enum class DecodeHandler : uint8_t { Strict, Ignore, Replace, BackslashReplace, NoDecoding, SurrogateEscape, SurrogatePass };

std::expected<DecodeHandler, RunError> parse_decode_handler(std::string_view name) {
    if (name == "strict") return DecodeHandler::Strict;
    if (name == "ignore") return DecodeHandler::Ignore;
    if (name == "replace") return DecodeHandler::Replace;
    if (name == "backslashreplace") return DecodeHandler::BackslashReplace;
    if (name == "xmlcharrefreplace" || name == "namereplace") return DecodeHandler::NoDecoding;
    if (name == "surrogateescape") return DecodeHandler::SurrogateEscape;
    if (name == "surrogatepass") return DecodeHandler::SurrogatePass;
    return std::unexpected(RunError::exc(ExcType::LookupError, fmt::format("unknown error handler name '{}'", name)));
}

// One decoder run: the output, the data, and the handler parsed at the first error.
struct Decoder {
    std::string_view data;
    std::string_view errors;
    std::string out;
    std::optional<DecodeHandler> handler;

    // Handles the bad span [start, end); `surrogate` when the span is an encoded surrogate (only
    // surrogatepass tells it from other errors).
    std::optional<RunError> bad(std::string_view codec, size_t start, size_t end, std::string_view reason,
                                bool surrogate = false) {
        if (!handler) {
            std::expected<DecodeHandler, RunError> h = parse_decode_handler(errors);
            if (!h) return std::move(h.error());
            handler = *h;
        }
        switch (*handler) {
            case DecodeHandler::Strict:
                return unicode_decode_error(codec, data, start, end, reason);
            case DecodeHandler::Ignore:
                return std::nullopt;
            case DecodeHandler::Replace:
                out += "\xEF\xBF\xBD";
                return std::nullopt;
            case DecodeHandler::BackslashReplace:
                for (size_t i = start; i < end; ++i) out += fmt::format("\\x{:02x}", static_cast<unsigned char>(data[i]));
                return std::nullopt;
            case DecodeHandler::NoDecoding:
                return RunError::exc(ExcType::TypeError, "don't know how to handle UnicodeDecodeError in error callback");
            case DecodeHandler::SurrogateEscape:
                return decode_error_handler_unsupported(errors);
            case DecodeHandler::SurrogatePass:
                if (surrogate) return decode_error_handler_unsupported(errors);
                return unicode_decode_error(codec, data, start, end, reason);
        }
        ORVIK_UNREACHABLE("every decode handler");
    }

    void append(char32_t c) {
        char buf[4];
        out.append(buf, types::encode_utf8(c, buf));
    }
};

// The continuation bytes a UTF-8 lead byte allows second (the ranges that rule out overlong
// forms, surrogates and code points above U+10FFFF), and the sequence length.
bool utf8_lead(uint8_t b0, size_t& len, uint8_t& lo, uint8_t& hi) {
    lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else
        return false;
    return true;
}

std::expected<std::string, RunError> decode_utf8_with(Decoder& d) {
    const std::string_view data = d.data;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t start = pos;
        // The valid run from here, in one piece.
        while (pos < data.size()) {
            if (static_cast<unsigned char>(data[pos]) < 0x80) {
                ++pos;
                continue;
            }
            size_t next = pos;
            if (!types::decode_utf8(data, next)) break;
            pos = next;
        }
        d.out.append(data.substr(start, pos - start));
        if (pos == data.size()) break;
        // The maximal invalid part at `pos`.
        const uint8_t b0 = static_cast<unsigned char>(data[pos]);
        size_t len = 0;
        uint8_t lo = 0, hi = 0;
        size_t end = pos + 1;
        std::string_view reason = "invalid start byte";
        bool surrogate = false;
        if (utf8_lead(b0, len, lo, hi)) {
            reason = "invalid continuation byte";
            for (size_t i = 1; i < len && end < data.size(); ++i) {
                const uint8_t b = static_cast<unsigned char>(data[end]);
                if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
                ++end;
            }
            if (end == data.size() && end - pos < len) reason = "unexpected end of data";
            surrogate = b0 == 0xED && data.size() - pos >= 3 && static_cast<unsigned char>(data[pos + 1]) >= 0xA0 &&
                        (static_cast<unsigned char>(data[pos + 2]) & 0xC0) == 0x80;
        }
        if (std::optional<RunError> e = d.bad("utf-8", pos, end, reason, surrogate)) return std::unexpected(std::move(*e));
        pos = end;
    }
    return std::move(d.out);
}

std::expected<std::string, RunError> decode_ascii_with(Decoder& d) {
    for (size_t i = 0; i < d.data.size(); ++i) {
        const char b = d.data[i];
        if (static_cast<unsigned char>(b) < 0x80) {
            d.out.push_back(b);
            continue;
        }
        if (std::optional<RunError> e = d.bad("ascii", i, i + 1, "ordinal not in range(128)"))
            return std::unexpected(std::move(*e));
    }
    return std::move(d.out);
}

uint32_t read_unit(std::string_view data, size_t at, size_t width, bool big) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        const uint32_t b = static_cast<unsigned char>(data[at + i]);
        v |= big ? b << (8 * (width - 1 - i)) : b << (8 * i);
    }
    return v;
}

std::expected<std::string, RunError> decode_utf16_with(Decoder& d, size_t pos, bool big) {
    const std::string_view data = d.data;
    const std::string_view codec = big ? "utf-16-be" : "utf-16-le";
    while (pos < data.size()) {
        if (data.size() - pos == 1) {
            if (std::optional<RunError> e = d.bad(codec, pos, pos + 1, "truncated data")) return std::unexpected(std::move(*e));
            break;
        }
        const uint32_t unit = read_unit(data, pos, 2, big);
        if (unit < 0xD800 || unit > 0xDFFF) {
            d.append(static_cast<char32_t>(unit));
            pos += 2;
            continue;
        }
        if (unit <= 0xDBFF) {
            if (data.size() - pos < 4) {
                if (std::optional<RunError> e = d.bad(codec, pos, data.size(), "unexpected end of data", true))
                    return std::unexpected(std::move(*e));
                break;
            }
            const uint32_t low = read_unit(data, pos + 2, 2, big);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                d.append(static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                pos += 4;
                continue;
            }
            if (std::optional<RunError> e = d.bad(codec, pos, pos + 2, "illegal UTF-16 surrogate", true))
                return std::unexpected(std::move(*e));
            pos += 2;
            continue;
        }
        if (std::optional<RunError> e = d.bad(codec, pos, pos + 2, "illegal encoding", true)) return std::unexpected(std::move(*e));
        pos += 2;
    }
    return std::move(d.out);
}

std::expected<std::string, RunError> decode_utf32_with(Decoder& d, size_t pos, bool big) {
    const std::string_view data = d.data;
    const std::string_view codec = big ? "utf-32-be" : "utf-32-le";
    while (pos < data.size()) {
        if (data.size() - pos < 4) {
            if (std::optional<RunError> e = d.bad(codec, pos, data.size(), "truncated data")) return std::unexpected(std::move(*e));
            break;
        }
        const uint32_t v = read_unit(data, pos, 4, big);
        if (v < 0x110000 && (v < 0xD800 || v > 0xDFFF)) {
            d.append(static_cast<char32_t>(v));
        } else {
            const bool surrogate = v < 0x110000;
            const std::string_view reason = surrogate ? "code point in surrogate code point range(0xd800, 0xe000)"
                                                      : "code point not in range(0x110000)";
            if (std::optional<RunError> e = d.bad(codec, pos, pos + 4, reason, surrogate)) return std::unexpected(std::move(*e));
        }
        pos += 4;
    }
    return std::move(d.out);
}

}  // namespace

std::optional<CodecChoice> lookup_encoding(std::string_view name) {
    if (name == "utf-8" || name == "utf8") return CodecChoice{Encoding::Utf8};
    if (name == "ascii") return CodecChoice{Encoding::Ascii};
    if (name == "utf-16") return CodecChoice{Encoding::Utf16};
    if (name == "utf-32") return CodecChoice{Encoding::Utf32};
    if (name.empty()) return std::nullopt;
    const std::string normal = normalise_encoding_name(name);
    for (const Alias& a : kAliases)
        if (a.name == normal) return a.codec;
    return std::nullopt;
}

std::expected<std::string, RunError> encode_str(CodecChoice codec, std::string_view text, std::string_view errors,
                                                const ResourceTracker& tracker) {
    switch (codec.encoding) {
        case Encoding::Utf8:
            if (std::optional<RunError> e = over_memory(tracker, text.size())) return std::unexpected(std::move(*e));
            return std::string(text);
        case Encoding::Ascii:
            return encode_ascii(text, errors, tracker);
        case Encoding::Utf16:
        case Encoding::Utf32:
            return encode_wide(codec, text, tracker);
    }
    ORVIK_UNREACHABLE("every codec encodes");
}


std::expected<std::string, RunError> decode_bytes(CodecChoice codec, std::string_view data, std::string_view errors,
                                                  const ResourceTracker& tracker) {
    if (std::optional<RunError> e = over_memory(tracker, data.size())) return std::unexpected(std::move(*e));
    Decoder d{data, errors, {}, std::nullopt};
    d.out.reserve(data.size());
    switch (codec.encoding) {
        case Encoding::Utf8:
            if (types::is_valid_utf8(data)) return std::string(data);
            return decode_utf8_with(d);
        case Encoding::Ascii:
            return decode_ascii_with(d);
        case Encoding::Utf16: {
            bool big = codec.order == ByteOrder::Big;
            size_t start = 0;
            if (codec.order == ByteOrder::Unspecified && data.size() >= 2) {
                if (data.starts_with("\xFF\xFE")) start = 2;
                else if (data.starts_with("\xFE\xFF")) start = 2, big = true;
            }
            return decode_utf16_with(d, start, big);
        }
        case Encoding::Utf32: {
            bool big = codec.order == ByteOrder::Big;
            size_t start = 0;
            if (codec.order == ByteOrder::Unspecified && data.size() >= 4) {
                if (data.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) start = 4;
                else if (data.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) start = 4, big = true;
            }
            return decode_utf32_with(d, start, big);
        }
    }
    ORVIK_UNREACHABLE("every codec decodes");
}

}  // namespace orvik

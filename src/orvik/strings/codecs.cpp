#include "orvik/strings/codecs.h"

#include <fmt/format.h>

#include "orvik/exception_private.h"
#include "orvik/resource.h"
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

}  // namespace orvik

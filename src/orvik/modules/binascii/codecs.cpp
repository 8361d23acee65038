#include "orvik/modules/binascii/codecs.h"

#include <fmt/format.h>

#include <array>

#include "orvik/errors/exception_private.h"

namespace orvik::codecs {

namespace {

constexpr char kB64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

constexpr std::array<int8_t, 256> b64_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kB64Alphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr std::array<int8_t, 256> kB64Table = b64_table();

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

RunError lone_character_error(size_t produced) {
    return binascii_error(fmt::format(
        "Invalid base64-encoded string: number of data characters ({}) cannot be 1 more than a multiple of 4",
        produced / 3 * 4 + 1));
}

}  // namespace

RunError binascii_error(std::string message) { return RunError::exc(ExcType::BinasciiError, std::move(message)); }

// ---- Base64 ---------------------------------------------------------------------------------

std::string b64_encode(std::string_view data, size_t extra_room) {
    std::string out;
    out.reserve(b64_encoded_size(data.size()) + extra_room);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
        const char quad[4] = {kB64Alphabet[v >> 18], kB64Alphabet[(v >> 12) & 63], kB64Alphabet[(v >> 6) & 63],
                              kB64Alphabet[v & 63]};
        out.append(quad, 4);
    }
    const size_t rest = data.size() - i;
    if (rest == 1) {
        const uint32_t v = uint32_t{p[i]} << 16;
        out += kB64Alphabet[v >> 18];
        out += kB64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8;
        out += kB64Alphabet[v >> 18];
        out += kB64Alphabet[(v >> 12) & 63];
        out += kB64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Bytes b64_decode(std::string_view data, bool strict) {
    std::string out;
    out.reserve((data.size() + 3) / 4 * 3);
    if (strict && !data.empty() && data[0] == '=') return std::unexpected(binascii_error("Leading padding not allowed"));
    int position = 0;
    uint32_t previous = 0;
    int pads = 0;
    bool complete = false;
    bool started = false;
    for (const char ch : data) {
        const auto c = static_cast<uint8_t>(ch);
        const int8_t v = kB64Table[c];
        if (v >= 0) {
            if (strict && complete) return std::unexpected(binascii_error("Excess data after padding"));
            if (strict && started) return std::unexpected(binascii_error("Discontinuous padding not allowed"));
            pads = 0;
            complete = false;
            const auto value = static_cast<uint32_t>(v);
            if (position == 1) {
                out += static_cast<char>(((previous << 2) | (value >> 4)) & 0xFF);
            } else if (position == 2) {
                out += static_cast<char>((((previous & 15) << 4) | (value >> 2)) & 0xFF);
            } else if (position == 3) {
                out += static_cast<char>((((previous & 3) << 6) | value) & 0xFF);
            }
            previous = value;
            position = (position + 1) % 4;
        } else if (c == '=') {
            if (strict) {
                if (position == 0 || complete) return std::unexpected(binascii_error("Excess padding not allowed"));
                if (position == 1) return std::unexpected(lone_character_error(out.size()));
            }
            if (position >= 2 && !complete) {
                ++pads;
                if (position + pads >= 4) {
                    complete = true;
                    // A completed padding ends the data; whatever follows is ignored.
                    if (!strict) return out;
                }
            }
            started = true;
        } else if (strict) {
            return std::unexpected(binascii_error("Only base64 data is allowed"));
        }
    }
    if (position == 0 || complete) return out;
    if (position == 1) return std::unexpected(lone_character_error(out.size()));
    return std::unexpected(binascii_error("Incorrect padding"));
}

// ---- Base32 and Base16 ------------------------------------------------------------------------

std::string b32_encode(std::string_view data, std::string_view alphabet) {
    std::string out;
    out.reserve(b32_encoded_size(data.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t i = 0; i < data.size(); i += 5) {
        const size_t n = std::min<size_t>(5, data.size() - i);
        uint64_t v = 0;
        for (size_t k = 0; k < 5; ++k) v = v << 8 | (k < n ? p[i + k] : 0);
        static constexpr size_t kChars[6] = {0, 2, 4, 5, 7, 8};
        for (size_t k = 0; k < 8; ++k) out += k < kChars[n] ? alphabet[(v >> (35 - 5 * k)) & 31] : '=';
    }
    return out;
}

Bytes b32_decode(std::string_view data, std::string_view alphabet, bool casefold) {
    std::array<int8_t, 256> table{};
    for (auto& t : table) t = -1;
    for (size_t i = 0; i < 32; ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    size_t end = data.size();
    while (end > 0 && data[end - 1] == '=') --end;
    const size_t pads = data.size() - end;
    std::string out;
    out.reserve(end / 8 * 5 + 5);
    uint64_t last = 0;
    for (size_t i = 0; i < end; i += 8) {
        uint64_t v = 0;
        for (size_t k = i; k < std::min(end, i + 8); ++k) {
            uint8_t c = static_cast<uint8_t>(data[k]);
            if (casefold) c = upper(c);
            const int8_t d = table[c];
            if (d < 0) return std::unexpected(binascii_error("Non-base32 digit found"));
            v = v * 32 + static_cast<uint64_t>(d);
        }
        for (int k = 4; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
        last = v;
    }
    if (pads != 0 && pads != 1 && pads != 3 && pads != 4 && pads != 6)
        return std::unexpected(binascii_error("Incorrect padding"));
    if (pads != 0 && !out.empty()) {
        const uint64_t shifted = last << (5 * pads);
        out.resize(out.size() - 5);
        const size_t keep = (43 - 5 * pads) / 8;
        for (size_t k = 0; k < keep; ++k) out += static_cast<char>((shifted >> (8 * (4 - k))) & 0xFF);
    }
    return out;
}

std::string b16_encode(std::string_view data) {
    std::string out(data.size() * 2, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        out[2 * i] = kUpperHex[c >> 4];
        out[2 * i + 1] = kUpperHex[c & 15];
    }
    return out;
}

Bytes b16_decode(std::string_view data, bool casefold) {
    for (const char ch : data) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (casefold) c = upper(c);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::unexpected(binascii_error("Non-base16 digit found"));
    }
    if (data.size() % 2 != 0) return std::unexpected(binascii_error("Odd-length string"));
    std::string out(data.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(hex_value(upper(static_cast<uint8_t>(data[2 * i]))) << 4 |
                                   hex_value(upper(static_cast<uint8_t>(data[2 * i + 1]))));
    return out;
}

// ---- Ascii85, base85, Z85 ---------------------------------------------------------------------

std::string a85_encode(std::string_view data, bool pad, bool foldspaces, size_t extra_room) {
    std::string out;
    out.reserve(a85_encoded_size(data.size()) + extra_room);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    bool last_was_z = false;
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (i + k < data.size() ? p[i + k] : 0);
        last_was_z = false;
        if (v == 0) {
            out += 'z';
            last_was_z = true;
        } else if (foldspaces && v == 0x20202020) {
            out += 'y';
        } else {
            char digits[5];
            for (int k = 4; k >= 0; --k) {
                digits[k] = static_cast<char>(v % 85 + 33);
                v /= 85;
            }
            out.append(digits, 5);
        }
    }
    const size_t rest = data.size() % 4;
    if (rest != 0 && !pad) {
        if (last_was_z) {
            out.pop_back();
            out += "!!!!!";
        }
        out.resize(out.size() - (4 - rest));
    }
    return out;
}

uint64_t a85_decoded_size(std::string_view data, bool foldspaces) {
    uint64_t digits = 0, abbreviations = 0;
    for (const char ch : data) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= '!' && c <= 'u') {
            ++digits;
        } else if (c == 'z' || (foldspaces && c == 'y')) {
            ++abbreviations;
        }
    }
    return 4 * (abbreviations + (digits + 4) / 5);
}

Bytes a85_decode(std::string_view data, bool foldspaces, const std::function<std::expected<bool, RunError>(uint8_t)>& skip) {
    std::string out;
    out.reserve(a85_decoded_size(data, foldspaces));
    uint64_t group = 0;
    int pending = 0;
    auto digit = [&](uint32_t d) -> std::optional<RunError> {
        group = group * 85 + d;
        if (++pending == 5) {
            if (group > 0xFFFFFFFFu) return value_error("Ascii85 overflow");
            for (int k = 3; k >= 0; --k) out += static_cast<char>((group >> (8 * k)) & 0xFF);
            group = 0;
            pending = 0;
        }
        return std::nullopt;
    };
    for (const char ch : data) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= '!' && c <= 'u') {
            if (auto e = digit(c - 33u)) return std::unexpected(std::move(*e));
        } else if (c == 'z') {
            if (pending != 0) return std::unexpected(value_error("z inside Ascii85 5-tuple"));
            out.append(4, '\0');
        } else if (c == 'y' && foldspaces) {
            if (pending != 0) return std::unexpected(value_error("y inside Ascii85 5-tuple"));
            out.append(4, ' ');
        } else {
            std::expected<bool, RunError> skipped = skip(c);
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            if (!*skipped) {
                std::string shown;
                if (c < 0x80) {
                    shown += static_cast<char>(c);
                } else {
                    shown += static_cast<char>(0xC0 | (c >> 6));
                    shown += static_cast<char>(0x80 | (c & 0x3F));
                }
                return std::unexpected(value_error("Non-Ascii85 digit found: " + shown));
            }
        }
    }
    // Four virtual "u" digits complete a short last group; its padding bytes are then dropped.
    for (int k = 0; k < 4; ++k)
        if (auto e = digit(84)) return std::unexpected(std::move(*e));
    out.resize(out.size() - static_cast<size_t>(4 - pending));
    return out;
}

uint64_t wrapped_size(uint64_t n, uint64_t column, bool adobe) { return n + 2 * (adobe ? 1 : 0) + n / column + 1; }

std::string wrap_lines(std::string_view text, uint64_t column, bool adobe) {
    std::string out;
    out.reserve(wrapped_size(text.size(), column, adobe));
    size_t at = 0;
    size_t last_line = 0;
    while (at < text.size()) {
        if (at > 0) out += '\n';
        const size_t n = static_cast<size_t>(std::min<uint64_t>(column, text.size() - at));
        out.append(text.substr(at, n));
        last_line = n;
        at += n;
    }
    if (adobe && last_line + 2 > column) out += '\n';
    return out;
}

std::string b85_encode(std::string_view data, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve(a85_encoded_size(data.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (i + k < data.size() ? p[i + k] : 0);
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = alphabet[v % 85];
            v /= 85;
        }
        out.append(digits, 5);
    }
    const size_t rest = data.size() % 4;
    if (rest != 0 && !pad) out.resize(out.size() - (4 - rest));
    return out;
}

Bytes b85_decode(std::string_view data, std::string_view alphabet, std::string_view codec_name) {
    std::array<int8_t, 256> table{};
    for (auto& t : table) t = -1;
    for (size_t i = 0; i < 85; ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    std::string out;
    out.reserve((data.size() + 4) / 5 * 4);
    for (size_t i = 0; i < data.size(); i += 5) {
        uint64_t v = 0;
        for (size_t k = i; k < i + 5; ++k) {
            uint64_t d = 84;
            if (k < data.size()) {
                const int8_t t = table[static_cast<uint8_t>(data[k])];
                if (t < 0) return std::unexpected(value_error(fmt::format("bad {} character at position {}", codec_name, k)));
                d = static_cast<uint64_t>(t);
            }
            v = v * 85 + d;
        }
        if (v > 0xFFFFFFFFu)
            return std::unexpected(value_error(fmt::format("{} overflow in hunk starting at byte {}", codec_name, i)));
        for (int k = 3; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    if (data.size() % 5 != 0) out.resize(out.size() - (5 - data.size() % 5));
    return out;
}

// ---- quoted-printable -------------------------------------------------------------------------

std::string qp_decode(std::string_view data, bool header) {
    std::string out;
    out.reserve(data.size());
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<uint8_t>(data[i]);
        if (c == '=') {
            if (i + 1 >= n) break;
            const auto next = static_cast<uint8_t>(data[i + 1]);
            if (next == '\n') {
                i += 2;
                continue;
            }
            if (next == '\r') {
                const size_t lf = data.find('\n', i + 2);
                if (lf == std::string_view::npos) break;
                i = lf + 1;
                continue;
            }
            if (next == '=') {
                out += '=';
                i += 2;
                continue;
            }
            if (i + 2 < n) {
                const int hi = hex_value(next), lo = hex_value(static_cast<uint8_t>(data[i + 2]));
                if (hi >= 0 && lo >= 0) {
                    out += static_cast<char>(hi << 4 | lo);
                    i += 3;
                    continue;
                }
            }
            out += '=';
            ++i;
            continue;
        }
        out += (c == '_' && header) ? ' ' : static_cast<char>(c);
        ++i;
    }
    return out;
}

namespace {

bool crlf_mode(std::string_view data) {
    const size_t lf = data.find('\n');
    return lf != std::string_view::npos && lf > 0 && data[lf - 1] == '\r';
}

// Whether the encoder writes `c` (at index i) escaped by the general rule.
bool qp_needs_escape(std::string_view data, size_t i, bool quotetabs, bool istext, bool header) {
    const auto c = static_cast<uint8_t>(data[i]);
    if (c > '~' || c == '=' || (c == '_' && header)) return true;
    if ((c == '\r' || c == '\n') && !istext) return true;
    if (c < '!' && c != '\r' && c != '\n') return quotetabs || (c != ' ' && c != '\t') || i + 1 == data.size();
    return false;
}

bool qp_dot_escape(std::string_view data, size_t i) {
    if (data[i] != '.') return false;
    if (i + 1 == data.size()) return true;
    const char next = data[i + 1];
    return next == '\0' || next == '\n' || next == '\r';
}

}  // namespace

uint64_t qp_encoded_estimate(std::string_view data, bool quotetabs, bool istext, bool header) {
    const bool crlf = crlf_mode(data);
    uint64_t e = 0;
    const size_t n = data.size();
    if (n > 0 && (data[n - 1] == ' ' || data[n - 1] == '\t')) e = 2;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        if (c > '~' || c == '=' || (c == '_' && header) || ((c == '\r' || c == '\n') && !istext) ||
            (c < '!' && c != ' ' && c != '\t' && c != '\r' && c != '\n') || ((c == ' ' || c == '\t') && quotetabs) ||
            qp_dot_escape(data, i)) {
            e = saturating_add(e, 2);
        }
        if (istext && c == '\n') {
            const bool after_cr = i > 0 && data[i - 1] == '\r';
            if (crlf && !after_cr) e = saturating_add(e, 1);
            size_t before = after_cr ? i - 1 : i;
            if (before > 0 && (data[before - 1] == ' ' || data[before - 1] == '\t')) e = saturating_add(e, 2);
        }
    }
    const uint64_t t = saturating_add(n, e);
    return saturating_add(saturating_add(t, t / 73 > UINT64_MAX / 3 ? UINT64_MAX : t / 73 * 3), 3);
}

std::string qp_encode(std::string_view data, bool quotetabs, bool istext, bool header) {
    const bool crlf = crlf_mode(data);
    const std::string_view line_break = crlf ? "\r\n" : "\n";
    std::string out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(qp_encoded_estimate(data, quotetabs, istext, header), 1u << 30)));
    auto escape = [&](uint8_t c) {
        out += '=';
        out += kUpperHex[c >> 4];
        out += kUpperHex[c & 15];
    };
    auto soft_break = [&] {
        out += '=';
        out += line_break;
    };
    size_t line = 0;
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<uint8_t>(data[i]);
        const bool has_next = i + 1 < n;
        const auto c2 = has_next ? static_cast<uint8_t>(data[i + 1]) : 0;
        if (line == 0 && qp_dot_escape(data, i)) {
            escape(c);
            line += 3;
            ++i;
        } else if (qp_needs_escape(data, i, quotetabs, istext, header)) {
            if (line >= 73) {
                soft_break();
                line = 0;
            }
            escape(c);
            line += 3;
            ++i;
        } else if ((istext && c == '\n') || (istext && c == '\r' && has_next && c2 == '\n')) {
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                const auto last = static_cast<uint8_t>(out.back());
                out.pop_back();
                escape(last);
            }
            out += line_break;
            line = 0;
            i += c == '\r' ? 2 : 1;
        } else {
            if (has_next && c2 != '\n' && line >= 75) {
                soft_break();
                line = 0;
            }
            out += (c == ' ' && header) ? '_' : static_cast<char>(c);
            line += 1;
            ++i;
        }
    }
    return out;
}

// ---- uuencode, hexadecimal, CRC-CCITT ---------------------------------------------------------

Bytes uu_encode_line(std::string_view data, bool backtick) {
    if (data.size() > 45) return std::unexpected(binascii_error("At most 45 bytes at once"));
    auto sym = [&](uint32_t v) { return v == 0 ? (backtick ? '`' : ' ') : static_cast<char>(0x20 + v); };
    std::string out;
    out.reserve(2 + 4 * ((data.size() + 2) / 3));
    out += sym(static_cast<uint32_t>(data.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (i + k < data.size() ? p[i + k] : 0);
        for (int shift : {18, 12, 6, 0}) out += sym((v >> shift) & 63);
    }
    out += '\n';
    return out;
}

Bytes uu_decode_line(std::string_view data) {
    if (data.empty()) return std::unexpected(binascii_error("Missing length byte"));
    const size_t m = static_cast<size_t>((static_cast<uint8_t>(data[0]) - 0x20) & 63);
    std::string out;
    out.reserve(m);
    uint32_t bits = 0;
    int nbits = 0;
    size_t i = 1;
    while (out.size() < m) {
        uint32_t v = 0;
        if (i < data.size()) {
            const auto c = static_cast<uint8_t>(data[i++]);
            if (c == '\n' || c == '\r' || c == ' ' || c == '`') {
                v = 0;
            } else if (c >= 0x21 && c <= 0x5F) {
                v = c - 0x20u;
            } else {
                return std::unexpected(binascii_error("Illegal char"));
            }
        }
        bits = (bits << 6) | v;
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            out += static_cast<char>((bits >> nbits) & 0xFF);
            bits &= (1u << nbits) - 1;
        }
    }
    for (; i < data.size(); ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        if (c != '\n' && c != '\r' && c != ' ' && c != '`') return std::unexpected(binascii_error("Trailing garbage"));
    }
    return out;
}

namespace {

// The group size and the first group's length of a separated hex text.
std::pair<uint64_t, uint64_t> hex_groups(uint64_t n, bool has_sep, int32_t bytes_per_sep) {
    const uint32_t magnitude = bytes_per_sep < 0 ? 0u - static_cast<uint32_t>(bytes_per_sep) : static_cast<uint32_t>(bytes_per_sep);
    const uint64_t g = has_sep && bytes_per_sep != 0 && n != 0 ? std::min<uint64_t>(n, magnitude) : std::max<uint64_t>(n, 1);
    uint64_t f = g;
    if (bytes_per_sep > 0) {
        f = n % g;
        if (f == 0) f = g;
    }
    return {g, f};
}

}  // namespace

uint64_t hexlify_size(uint64_t n, bool has_sep, int32_t bytes_per_sep) {
    const auto [g, f] = hex_groups(n, has_sep, bytes_per_sep);
    (void)f;
    return 2 * n + n / g;
}

std::string hexlify(std::string_view data, std::optional<char> sep, int32_t bytes_per_sep) {
    const uint64_t n = data.size();
    const auto [g, f] = hex_groups(n, sep.has_value(), bytes_per_sep);
    std::string out;
    out.reserve(2 * n + (sep ? n / g : 0));
    for (size_t i = 0; i < n; ++i) {
        if (sep && (i == f || (i > f && (i - f) % g == 0))) out += *sep;
        const auto c = static_cast<uint8_t>(data[i]);
        out += kLowerHex[c >> 4];
        out += kLowerHex[c & 15];
    }
    return out;
}

Bytes unhexlify(std::string_view data) {
    if (data.size() % 2 != 0) return std::unexpected(binascii_error("Odd-length string"));
    std::string out(data.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_value(static_cast<uint8_t>(data[2 * i])), lo = hex_value(static_cast<uint8_t>(data[2 * i + 1]));
        if (hi < 0 || lo < 0) return std::unexpected(binascii_error("Non-hexadecimal digit found"));
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

uint32_t crc_hqx(std::string_view data, uint32_t start) {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 8;
            for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
            t[i] = static_cast<uint16_t>(r);
        }
        return t;
    }();
    uint32_t r = start & 0xFFFF;
    for (const char ch : data) r = ((r << 8) ^ table[((r >> 8) ^ static_cast<uint8_t>(ch)) & 0xFF]) & 0xFFFF;
    return r;
}

}  // namespace orvik::codecs

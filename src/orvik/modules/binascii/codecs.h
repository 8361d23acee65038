// The byte-to-text codecs that base64 and binascii share, over plain byte strings: Base64,
// Base32 (either alphabet), Base16, Ascii85, base85 and Z85, quoted-printable, uuencode lines,
// hexadecimal with separators and CRC-CCITT. The decoders' errors are the modules' own
// exceptions (binascii.Error or ValueError with their texts); the callers check large outputs
// against the memory limit before they call an encoder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik::codecs {

using Bytes = std::expected<std::string, RunError>;

RunError binascii_error(std::string message);

// ---- Base64 (RFC 4648) ----------------------------------------------------------------------
inline uint64_t b64_encoded_size(uint64_t n) { return (n + 2) / 3 * 4; }
// `extra_room` bytes are reserved beyond the text (the caller's newline).
std::string b64_encode(std::string_view data, size_t extra_room = 0);
// Lenient mode skips bytes outside the alphabet and ends at the first completed padding;
// strict mode refuses anything but data followed by its padding.
Bytes b64_decode(std::string_view data, bool strict);

// ---- Base32 and Base16 ------------------------------------------------------------------------
inline constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
inline constexpr std::string_view kBase32HexAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
inline uint64_t b32_encoded_size(uint64_t n) { return (n + 4) / 5 * 8; }
std::string b32_encode(std::string_view data, std::string_view alphabet);
// The caller has refused a length that is not a multiple of 8.
Bytes b32_decode(std::string_view data, std::string_view alphabet, bool casefold);
std::string b16_encode(std::string_view data);
Bytes b16_decode(std::string_view data, bool casefold);

// ---- Ascii85, base85, Z85 ---------------------------------------------------------------------
inline uint64_t a85_encoded_size(uint64_t n) { return (n + 3) / 4 * 5; }
std::string a85_encode(std::string_view data, bool pad, bool foldspaces, size_t extra_room);
// The output size a85_decode predicts: 4 x (abbreviations + ceil(digits / 5)).
uint64_t a85_decoded_size(std::string_view data, bool foldspaces);
// `skip(byte)` decides a byte that is no digit and no abbreviation (its error ends the call).
Bytes a85_decode(std::string_view data, bool foldspaces, const std::function<std::expected<bool, RunError>(uint8_t)>& skip);
// Cuts `text` into lines of `column` characters; with `adobe`, a last line too long for the
// closing "~>" is followed by one more line feed.
uint64_t wrapped_size(uint64_t n, uint64_t column, bool adobe);
std::string wrap_lines(std::string_view text, uint64_t column, bool adobe);
inline constexpr std::string_view kBase85Alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
std::string b85_encode(std::string_view data, std::string_view alphabet, bool pad);
Bytes b85_decode(std::string_view data, std::string_view alphabet, std::string_view codec_name);

// ---- quoted-printable -------------------------------------------------------------------------
std::string qp_decode(std::string_view data, bool header);
// The buffer size the encoder reserves (saturating).
uint64_t qp_encoded_estimate(std::string_view data, bool quotetabs, bool istext, bool header);
std::string qp_encode(std::string_view data, bool quotetabs, bool istext, bool header);

// ---- uuencode, hexadecimal, CRC-CCITT ---------------------------------------------------------
Bytes uu_encode_line(std::string_view data, bool backtick);
Bytes uu_decode_line(std::string_view data);
// With a separator byte, groups of |bytes_per_sep| bytes are counted from the right end when
// bytes_per_sep is positive and from the left when it is negative; 0 writes no separator.
uint64_t hexlify_size(uint64_t n, bool has_sep, int32_t bytes_per_sep);
std::string hexlify(std::string_view data, std::optional<char> sep, int32_t bytes_per_sep);
Bytes unhexlify(std::string_view data);
uint32_t crc_hqx(std::string_view data, uint32_t start);

}  // namespace orvik::codecs

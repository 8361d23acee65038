// The codecs of str.encode, bytes.decode, str(bytes, ...) and bytes(str, ...): UTF-8, ASCII, UTF-16 and UTF-32 (the last two in either byte order,
// or little-endian after a byte-order mark). Encoding names are matched as Python matches them:
// normalised (punctuation runs become '_', ASCII letters lower-cased), then looked up in the
// alias table. Error handlers matter only for ASCII, the one codec that can meet a character it
// cannot write; the handler name is read at the first such character.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik {

class ResourceTracker;

enum class Encoding : uint8_t { Utf8, Ascii, Utf16, Utf32 };
// Unspecified: a byte-order mark, then little-endian (UTF-16 and UTF-32 only).
enum class ByteOrder : uint8_t { Little, Big, Unspecified };

struct CodecChoice {
    Encoding encoding;
    ByteOrder order = ByteOrder::Unspecified;
};

// The codec of an encoding name; nothing for a name this build does not know (latin-1 among
// them): the caller raises LookupError "unknown encoding: {}" with the name as written.
std::optional<CodecChoice> lookup_encoding(std::string_view name);

// The bytes of `text` in the codec. Errors: UnicodeEncodeError (strict ASCII), LookupError for an
// unknown handler name, MemoryError when the output would pass the run's memory limit.
std::expected<std::string, RunError> encode_str(CodecChoice codec, std::string_view text, std::string_view errors,
                                                const ResourceTracker& tracker);

// The text of `data` in the codec (a byte-order mark of UTF-16 or UTF-32 chosen when the order
// is unspecified). Errors: UnicodeDecodeError (strict), LookupError for an unknown handler name at
// the first error, NotImplementedError for the handlers that would make lone surrogates, TypeError
// for the handlers that only encode, MemoryError past the run's memory limit.
std::expected<std::string, RunError> decode_bytes(CodecChoice codec, std::string_view data, std::string_view errors,
                                                  const ResourceTracker& tracker);

}  // namespace orvik

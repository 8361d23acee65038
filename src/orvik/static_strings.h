// The static strings: 1129 texts the interpreter knows by a 16-bit id. Ids 0-127 are the
// one-character ASCII texts, 128 the empty text, 129-1128 the names and fixed values listed in
// gen/static_strings.txt (generated into static_strings.inc by gen/static_strings.py).
#pragma once

#include <cstdint>
#include <string_view>

namespace orvik {

inline constexpr uint16_t kStaticStringCount = 1129;
// A text that is not a static string.
inline constexpr uint16_t kNoStaticId = 0xFFFF;

// The ids of the static strings the interpreter's start-up names.
namespace static_id {
inline constexpr uint16_t kEmptyString = 128;
inline constexpr uint16_t kDunderDoc = 360;
inline constexpr uint16_t kDunderMain = 370;
inline constexpr uint16_t kEllipsisRepr = 386;
inline constexpr uint16_t kFalseRepr = 434;
inline constexpr uint16_t kModule = 714;
inline constexpr uint16_t kImplementationName = 720;
inline constexpr uint16_t kCopyright = 721;
inline constexpr uint16_t kVersion = 722;
inline constexpr uint16_t kNoneRepr = 743;
inline constexpr uint16_t kNotImplementedRepr = 748;
inline constexpr uint16_t kTrueRepr = 1052;
}  // namespace static_id

// The text of a static id (0 to 1128). Constant time, no allocation.
std::string_view static_string_text(uint16_t id);

// The static id whose text equals `text` byte for byte, or kNoStaticId. One hash, one probe.
uint16_t static_string_lookup(std::string_view text);

}  // namespace orvik

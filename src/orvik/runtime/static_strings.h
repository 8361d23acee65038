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

// The static strings by member name ("__init__" is `StaticStrings::DunderInit`, 368). Code that
// needs one of these texts names it by its id: native parameters, attribute and method dispatch
// and the interner compare ids, not texts.
enum class StaticStrings : uint16_t {
#define ORVIK_STATIC_STRING_MEMBERS
#include "orvik/runtime/static_string_ids.inc"
#undef ORVIK_STATIC_STRING_MEMBERS
};
constexpr uint16_t sid(StaticStrings s) { return static_cast<uint16_t>(s); }

namespace detail {
inline constexpr uint8_t kStaticStringLengths[kStaticStringCount] = {
#define ORVIK_STATIC_STRING_LENGTHS
#include "orvik/runtime/static_string_ids.inc"
#undef ORVIK_STATIC_STRING_LENGTHS
};
}  // namespace detail

// The byte length of a static string's text, known at compile time.
constexpr size_t static_string_length(StaticStrings s) { return detail::kStaticStringLengths[sid(s)]; }

// The ids of the static strings the interpreter's start-up names.
namespace static_id {
inline constexpr uint16_t kEmptyString = sid(StaticStrings::EmptyString);
inline constexpr uint16_t kDunderDoc = sid(StaticStrings::DunderDoc);
inline constexpr uint16_t kDunderMain = sid(StaticStrings::DunderMain);
inline constexpr uint16_t kEllipsisRepr = sid(StaticStrings::EllipsisRepr);
inline constexpr uint16_t kFalseRepr = sid(StaticStrings::FalseRepr);
inline constexpr uint16_t kModule = sid(StaticStrings::ModuleFrame);
inline constexpr uint16_t kImplementationName = sid(StaticStrings::Orvik);
inline constexpr uint16_t kCopyright = sid(StaticStrings::OrvikCopyright);
inline constexpr uint16_t kVersion = sid(StaticStrings::OrvikVersionString);
inline constexpr uint16_t kNoneRepr = sid(StaticStrings::NoneRepr);
inline constexpr uint16_t kNotImplementedRepr = sid(StaticStrings::NotImplementedRepr);
inline constexpr uint16_t kTrueRepr = sid(StaticStrings::TrueRepr);
}  // namespace static_id

// The text of a static id (0 to 1128). Constant time, no allocation.
std::string_view static_string_text(uint16_t id);
inline std::string_view static_string_text(StaticStrings s) { return static_string_text(sid(s)); }

// The member name of a static id ("DunderInit"), for debug forms.
std::string_view static_string_member_name(uint16_t id);

// The static id whose text equals `text` byte for byte, or kNoStaticId. One hash, one probe.
uint16_t static_string_lookup(std::string_view text);

}  // namespace orvik

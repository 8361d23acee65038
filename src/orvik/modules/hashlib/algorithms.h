// The digest algorithms of hashlib by number, their names and digest sizes: the table behind
// hashlib.new's lookup by name and the digest objects' sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvik {

inline constexpr uint8_t kHashAlgorithmCount = 14;

// The canonical name of algorithm `number` (0 md5 ... 13 blake2s).
std::string_view hash_algorithm_name(uint8_t number);

// The algorithm a name asks for, or none: in number order, an algorithm's canonical name
// matches exactly, its other accepted names with ASCII letters compared without regard to
// case; a name of 16 bytes or more never matches.
std::optional<uint8_t> hash_algorithm_by_name(std::string_view name);

// The digest size in bytes; 0 for the variable-length SHAKE algorithms.
uint32_t digest_size(uint8_t number);

}  // namespace orvik

// SHA-512 (FIPS 180-4): the 64-byte digest of a byte string, in one call, over the running state
// of `sha.h`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "orvik_hash/sha.h"

namespace orvik::hash {

using Sha512Digest = std::array<uint8_t, 64>;

inline Sha512Digest sha512(std::span<const uint8_t> bytes) {
    Sha512State state = Sha512State::sha512();
    state.update(bytes.data(), bytes.size());
    return state.digest();
}
inline Sha512Digest sha512(std::string_view bytes) {
    return sha512(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orvik::hash

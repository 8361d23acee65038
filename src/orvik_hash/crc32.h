// CRC-32 as zip archives, PNG and zlib use it: the reflected polynomial 0xEDB88320, an initial
// value of all ones and a final complement.
//
// The streaming `Crc32` gives the same result as the one-shot function over the concatenation of
// everything written; `crc32(bytes, previous)` continues a running value the way zlib's `crc32`
// does, so `crc32(b, crc32(a)) == crc32(a ‖ b)`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvik::hash {

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t previous = 0);
inline uint32_t crc32(std::string_view bytes, uint32_t previous = 0) {
    return crc32(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), previous);
}

class Crc32 {
  public:
    void write(std::span<const uint8_t> bytes) { value_ = crc32(bytes, value_); }
    void write(std::string_view bytes) { value_ = crc32(bytes, value_); }
    uint32_t finish() const { return value_; }

  private:
    uint32_t value_ = 0;
};

}  // namespace orvik::hash

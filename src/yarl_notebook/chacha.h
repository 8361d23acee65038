// The ChaCha stream cipher as a pseudo-random generator: a 32-byte key, a 64-bit block counter
// and a 64-bit stream number (both from 0), each block's sixteen 32-bit words used in order.
// Notebook cell ids draw from ChaCha with 12 rounds under a fixed key, so that they are the
// same on every read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace yarl::notebook {

// The block function over a whole 16-word state: `rounds` (even) rounds, then the input added.
std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int rounds);

class ChaChaGenerator {
public:
    ChaChaGenerator(const std::array<uint8_t, 32>& key, int rounds);
    uint32_t next_u32();

private:
    std::array<uint32_t, 16> state_;
    std::array<uint32_t, 16> block_{};
    int rounds_;
    size_t used_ = 16;
};

// The generator of cell ids: ChaCha12 under the fixed key.
ChaChaGenerator cell_id_generator();

}  // namespace yarl::notebook

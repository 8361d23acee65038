#include "yarl_notebook/chacha.h"

#include <bit>

namespace yarl::notebook {

namespace {

void quarter_round(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 7);
}

// The fixed key of cell ids (any fixed value keeps them stable from run to run).
constexpr std::array<uint8_t, 32> kCellIdKey = {'o', 'r', 'v', 'i', 'k', ' ', 'n', 'o', 't', 'e', 'b',
                                                'o', 'o', 'k', ' ', 'c', 'e', 'l', 'l', ' ', 'i', 'd',
                                                's', ' ', 'v', '1', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int rounds) {
    std::array<uint32_t, 16> x = input;
    for (int i = 0; i < rounds; i += 2) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (size_t i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

ChaChaGenerator::ChaChaGenerator(const std::array<uint8_t, 32>& key, int rounds) : rounds_(rounds) {
    // "expand 32-byte k", the key as eight little-endian words, counter and stream at 0.
    state_ = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (size_t i = 0; i < 8; ++i)
        state_[4 + i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 | uint32_t(key[4 * i + 2]) << 16 |
                        uint32_t(key[4 * i + 3]) << 24;
}

uint32_t ChaChaGenerator::next_u32() {
    if (used_ == 16) {
        block_ = chacha_block(state_, rounds_);
        // The 64-bit block counter in words 12 and 13.
        if (++state_[12] == 0) ++state_[13];
        used_ = 0;
    }
    return block_[used_++];
}

ChaChaGenerator cell_id_generator() { return ChaChaGenerator(kCellIdKey, 12); }

}  // namespace yarl::notebook

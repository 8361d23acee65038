// The Keccak sponge of SHA-3 and SHAKE (FIPS 202): Keccak-f[1600] with 24 rounds, a pending
// block that keeps a full block until more input arrives or the state is finalised, the
// domain-separation suffix (0x06 for SHA-3, 0x1F for SHAKE) and squeezing of any length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvik::hash {

using KeccakLanes = std::array<uint64_t, 25>;

void keccak_f1600(KeccakLanes& lanes);

// Appends min(wanted - out.size(), rate) bytes of the lanes to `out`; when more are still
// wanted, permutes the lanes and answers true.
bool keccak_squeeze(KeccakLanes& lanes, size_t rate, size_t wanted, std::string& out);

struct KeccakState {
    KeccakLanes lanes{};
    std::array<uint8_t, 168> pending{};
    uint8_t pending_len = 0;
    uint8_t rate = 136;  // 72 to 168 bytes
    uint8_t suffix = 0x06;

    static KeccakState make(uint8_t rate, uint8_t suffix);
    void update(const uint8_t* data, size_t size);
    // The lanes after the padded last block: the start of squeezing; the state is not changed.
    KeccakLanes finalize() const;
};

}  // namespace orvik::hash

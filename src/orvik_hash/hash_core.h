// The running state of one digest algorithm, by the algorithm numbers of hashlib: 0 md5, 1 sha1,
// 2 sha224, 3 sha256, 4 sha384, 5 sha512, 6-9 sha3_224 ... sha3_512, 10 shake_128, 11 shake_256,
// 12 blake2b, 13 blake2s. Copies are independent; digests never change the state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "orvik_hash/blake2.h"
#include "orvik_hash/keccak.h"
#include "orvik_hash/md5.h"
#include "orvik_hash/sha.h"

namespace orvik::hash {

inline constexpr uint8_t kDigestAlgorithmCount = 14;

// A fixed digest: the first `size` bytes are meaningful.
struct DigestBytes {
    std::array<uint8_t, 64> bytes{};
    uint8_t size = 0;

    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), size}; }
};

// The block size of an algorithm (the HMAC block size: 64 to 168 bytes).
uint32_t algorithm_block_size(uint8_t algorithm);
// Whether the algorithm is SHAKE (output of any length).
inline bool algorithm_is_xof(uint8_t algorithm) { return algorithm == 10 || algorithm == 11; }

class HashCore {
public:
    using State = std::variant<Md5State, Sha1State, Sha256State, Sha512State, KeccakState, Blake2bState, Blake2sState>;

    // A fresh state; BLAKE2 with its default parameters.
    static HashCore make(uint8_t algorithm);
    // BLAKE2b (12) or BLAKE2s (13) with the given parameters.
    static HashCore make_blake2(uint8_t algorithm, const Blake2Params& params);

    // A state as a snapshot carries it; the caller has checked that it is the algorithm's kind
    // of state and that its counts lie within its buffers.
    static HashCore from_state(uint8_t algorithm, State state) {
        HashCore core;
        core.algorithm_ = algorithm;
        core.state_ = state;
        return core;
    }

    uint8_t algorithm() const { return algorithm_; }
    const State& state() const { return state_; }
    // 0 for SHAKE; BLAKE2's configured size.
    uint32_t digest_size() const;

    void update(const uint8_t* data, size_t size);
    void update(std::string_view data) { update(reinterpret_cast<const uint8_t*>(data.data()), data.size()); }
    DigestBytes digest() const;
    // SHAKE only: the first `length` output bytes. `keep_going` is asked before the 64th, 128th,
    // ... squeeze step; when it answers false the output is dropped and none is returned.
    std::optional<std::string> digest_xof(size_t length, const std::function<bool()>& keep_going) const;

private:
    uint8_t algorithm_ = 0;
    State state_;
};

// HMAC (RFC 2104) over two prepared states: `inner` has absorbed the key block XOR 0x36 and
// `outer` the key block XOR 0x5c. Neither is changed.
DigestBytes hmac_digest(const HashCore& inner, const HashCore& outer, std::string_view message);

}  // namespace orvik::hash

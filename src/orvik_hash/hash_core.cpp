#include "orvik_hash/hash_core.h"

#include <cstring>

namespace orvik::hash {

namespace {

constexpr uint8_t kKeccakRates[6] = {144, 136, 104, 72, 168, 136};

template <size_t N>
DigestBytes digest_of(const std::array<uint8_t, N>& bytes, size_t size) {
    DigestBytes d;
    std::memcpy(d.bytes.data(), bytes.data(), size);
    d.size = static_cast<uint8_t>(size);
    return d;
}

}  // namespace

uint32_t algorithm_block_size(uint8_t algorithm) {
    static constexpr uint32_t kSizes[kDigestAlgorithmCount] = {64, 64, 64, 64, 128, 128, 144, 136, 104, 72, 168, 136, 128, 64};
    return kSizes[algorithm];
}

HashCore HashCore::make(uint8_t algorithm) {
    HashCore core;
    core.algorithm_ = algorithm;
    switch (algorithm) {
        case 0: core.state_ = Md5State{}; break;
        case 1: core.state_ = Sha1State{}; break;
        case 2: core.state_ = Sha256State::sha224(); break;
        case 3: core.state_ = Sha256State::sha256(); break;
        case 4: core.state_ = Sha512State::sha384(); break;
        case 5: core.state_ = Sha512State::sha512(); break;
        case 6: case 7: case 8: case 9:
            core.state_ = KeccakState::make(kKeccakRates[algorithm - 6], 0x06);
            break;
        case 10: case 11:
            core.state_ = KeccakState::make(kKeccakRates[algorithm - 6], 0x1F);
            break;
        default:
            return make_blake2(algorithm, Blake2Params{});
    }
    return core;
}

HashCore HashCore::make_blake2(uint8_t algorithm, const Blake2Params& params) {
    HashCore core;
    core.algorithm_ = algorithm;
    if (algorithm == 12) {
        core.state_ = Blake2bState::make(params);
    } else {
        core.state_ = Blake2sState::make(params);
    }
    return core;
}

uint32_t HashCore::digest_size() const {
    static constexpr uint32_t kSizes[12] = {16, 20, 28, 32, 48, 64, 28, 32, 48, 64, 0, 0};
    if (const auto* b = std::get_if<Blake2bState>(&state_)) return b->digest_size;
    if (const auto* s = std::get_if<Blake2sState>(&state_)) return s->digest_size;
    return kSizes[algorithm_];
}

void HashCore::update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::visit([&](auto& s) { s.update(data, size); }, state_);
}

DigestBytes HashCore::digest() const {
    const uint32_t size = digest_size();
    return std::visit(
        [&](const auto& s) -> DigestBytes {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, KeccakState>) {
                KeccakLanes lanes = s.finalize();
                std::array<uint8_t, 200> bytes{};
                for (int i = 0; i < 25; ++i) std::memcpy(bytes.data() + 8 * i, &lanes[i], 8);
                return digest_of(bytes, size);
            } else {
                return digest_of(s.digest(), size);
            }
        },
        state_);
}

std::optional<std::string> HashCore::digest_xof(size_t length, const std::function<bool()>& keep_going) const {
    const auto& keccak = std::get<KeccakState>(state_);
    KeccakLanes lanes = keccak.finalize();
    std::string out;
    out.reserve(length);
    if (length == 0) return out;
    for (uint64_t step = 1;; ++step) {
        if (step % 64 == 0 && !keep_going()) return std::nullopt;
        if (!keccak_squeeze(lanes, keccak.rate, length, out)) break;
    }
    return out;
}

DigestBytes hmac_digest(const HashCore& inner, const HashCore& outer, std::string_view message) {
    HashCore in = inner;
    in.update(message);
    const DigestBytes inner_digest = in.digest();
    HashCore out = outer;
    out.update(inner_digest.view());
    return out.digest();
}

}  // namespace orvik::hash

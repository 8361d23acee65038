#include "orvik/modules/hashlib/algorithms.h"

#include <array>

#include "orvik_platform/panic.h"

namespace orvik {

namespace {

struct Algorithm {
    std::string_view canonical;
    std::array<std::string_view, 3> accepted;
    uint32_t digest_size;
};

constexpr std::array<Algorithm, kHashAlgorithmCount> kAlgorithms = {{
    {"md5", {"md5", "ssl3-md5"}, 16},
    {"sha1", {"sha1", "sha-1", "ssl3-sha1"}, 20},
    {"sha224", {"sha224", "sha-224", "sha2-224"}, 28},
    {"sha256", {"sha256", "sha-256", "sha2-256"}, 32},
    {"sha384", {"sha384", "sha-384", "sha2-384"}, 48},
    {"sha512", {"sha512", "sha-512", "sha2-512"}, 64},
    {"sha3_224", {"sha3-224"}, 28},
    {"sha3_256", {"sha3-256"}, 32},
    {"sha3_384", {"sha3-384"}, 48},
    {"sha3_512", {"sha3-512"}, 64},
    {"shake_128", {"shake128", "shake-128"}, 0},
    {"shake_256", {"shake256", "shake-256"}, 0},
    {"blake2b", {"blake2b512", "blake2b-512"}, 64},
    {"blake2s", {"blake2s256", "blake2s-256"}, 32},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

const Algorithm& algorithm(uint8_t number) {
    ORVIK_ASSERT(number < kHashAlgorithmCount);
    return kAlgorithms[number];
}

}  // namespace

std::string_view hash_algorithm_name(uint8_t number) { return algorithm(number).canonical; }

std::optional<uint8_t> hash_algorithm_by_name(std::string_view name) {
    if (name.size() >= 16) return std::nullopt;
    for (uint8_t n = 0; n < kHashAlgorithmCount; ++n) {
        const Algorithm& a = kAlgorithms[n];
        if (name == a.canonical) return n;
        for (std::string_view accepted : a.accepted)
            if (!accepted.empty() && equal_ignoring_ascii_case(name, accepted)) return n;
    }
    return std::nullopt;
}

uint32_t digest_size(uint8_t number) { return algorithm(number).digest_size; }

}  // namespace orvik

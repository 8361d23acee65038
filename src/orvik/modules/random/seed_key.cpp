#include "orvik/modules/random/seed_key.h"

#include <gmp.h>

#include <cmath>
#include <limits>

#include "orvik_hash/sha512.h"
#include "orvik_hash/siphash.h"

namespace orvik {

int64_t cpython_float_hash(double x) {
    if (std::isnan(x)) return 0;
    if (std::isinf(x)) return x > 0 ? 314159 : -314159;
    constexpr uint64_t kModulus = (uint64_t{1} << 61) - 1;
    int e = 0;
    double m = std::frexp(x, &e);
    const bool negative = m < 0;
    if (negative) m = -m;
    uint64_t h = 0;
    while (m != 0.0) {
        h = ((h << 28) & kModulus) | (h >> (61 - 28));
        m *= 268435456.0;
        e -= 28;
        const double y = std::floor(m);
        m -= y;
        h += static_cast<uint64_t>(y);
        if (h >= kModulus) h -= kModulus;
    }
    const int shift = e >= 0 ? e % 61 : 60 - ((-1 - e) % 61);
    h = ((h << shift) & kModulus) | (h >> (61 - shift));
    const int64_t out = negative ? -static_cast<int64_t>(h) : static_cast<int64_t>(h);
    return out == -1 ? -2 : out;
}

SeedKey seed_key_from_u64(uint64_t magnitude) {
    if (magnitude >> 32) return {static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32)};
    return {static_cast<uint32_t>(magnitude)};
}

SeedKey seed_key_from_magnitude(const types::BigInt& value) {
    const size_t bits = mpz_sgn(value.raw()) == 0 ? 0 : mpz_sizeinbase(value.raw(), 2);
    if (bits == 0) return {0};
    SeedKey words((bits + 31) / 32);
    size_t count = 0;
    mpz_export(words.data(), &count, -1, sizeof(uint32_t), 0, 0, value.raw());
    words.resize(count);
    return words;
}

SeedKey seed_key_from_hash(int64_t hash) {
    if (hash == -1) hash = -2;
    return seed_key_from_u64(static_cast<uint64_t>(hash));
}

namespace {

// The code points of UTF-8 text (the text is well formed).
std::vector<uint32_t> code_points(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

}  // namespace

SeedKey seed_key_from_text(std::string_view data, bool is_text, int64_t version) {
    if (version == 1) {
        std::vector<uint32_t> elements;
        if (is_text) elements = code_points(data);
        else
            for (char c : data) elements.push_back(static_cast<unsigned char>(c));
        uint64_t x = elements.empty() ? 0 : uint64_t{elements[0]} << 7;
        for (uint32_t c : elements) x = (x * 1000003u) ^ c;
        x ^= elements.size();
        return seed_key_from_u64(x);
    }
    if (version == 2) {
        const hash::Sha512Digest digest = hash::sha512(data);
        std::string all(data);
        all.append(reinterpret_cast<const char*>(digest.data()), digest.size());
        // The big-endian integer of `all`, as words from its least significant end.
        SeedKey words;
        words.reserve(all.size() / 4 + 1);
        for (size_t end = all.size(); end > 0;) {
            const size_t begin = end >= 4 ? end - 4 : 0;
            uint32_t w = 0;
            for (size_t i = begin; i < end; ++i) w = (w << 8) | static_cast<unsigned char>(all[i]);
            words.push_back(w);
            end = begin;
        }
        while (words.size() > 1 && words.back() == 0) words.pop_back();
        return words;
    }
    hash::SipHasher13 hasher;
    if (is_text) {
        hasher.write_str(data);
    } else {
        hasher.write_u64(data.size());
        hasher.write(data);
    }
    return seed_key_from_hash(static_cast<int64_t>(hasher.finish()));
}

SeedKey seed_key_from_setting(const types::RandomSeed& seed) {
    return std::visit(
        [](const auto& s) -> SeedKey {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, types::seed::Int>) return seed_key_from_magnitude(s.value);
            else if constexpr (std::is_same_v<S, types::seed::Float>) return seed_key_from_float(s.value);
            else if constexpr (std::is_same_v<S, types::seed::Str>) return seed_key_from_text(s.text, true, 2);
            else return seed_key_from_text(s.data, false, 2);
        },
        seed);
}

}  // namespace orvik

// Hashing of record fields for the interned tables and tracked identities: a fast
// multiply-rotate hasher over 64-bit words. Types join in through an overload
//   void hash_append(yarl::query::Hasher&, const T&)
// found by argument-dependent lookup; integers, enumerations, texts, optionals, vectors,
// pairs, tuples and record handles are covered here.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace yarl::query {

class Hasher {
public:
    void write_u64(uint64_t v) { h_ = (std::rotl(h_, 5) ^ v) * 0x51'7c'c1'b7'27'22'0a'95ull; }
    void write_bytes(std::string_view bytes) {
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes.data() + i, 8);
            write_u64(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
        write_u64(tail ^ (uint64_t(bytes.size()) << 56));
    }
    uint64_t finish() const { return h_ ^ (h_ >> 29); }

private:
    uint64_t h_ = 0;
};

template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
void hash_append(Hasher& h, T v) {
    if constexpr (std::is_enum_v<T>) {
        h.write_u64(uint64_t(std::underlying_type_t<T>(v)));
    } else {
        h.write_u64(uint64_t(v));
    }
}
inline void hash_append(Hasher& h, std::string_view s) { h.write_bytes(s); }
inline void hash_append(Hasher& h, const std::string& s) { h.write_bytes(s); }
inline void hash_append(Hasher& h, unsigned __int128 v) {
    h.write_u64(uint64_t(v));
    h.write_u64(uint64_t(v >> 64));
}

template <class T>
void hash_append(Hasher& h, const std::optional<T>& v);
template <class T>
void hash_append(Hasher& h, const std::vector<T>& v);
template <class A, class B>
void hash_append(Hasher& h, const std::pair<A, B>& v);
template <class... T>
void hash_append(Hasher& h, const std::tuple<T...>& v);

// Records handles and other types with their own overload.
template <class T>
    requires requires(Hasher& h, const T& v) { v.hash_into(h); }
void hash_append(Hasher& h, const T& v) {
    v.hash_into(h);
}

template <class T>
void hash_append(Hasher& h, const std::optional<T>& v) {
    h.write_u64(v.has_value());
    if (v) hash_append(h, *v);
}
template <class T>
void hash_append(Hasher& h, const std::vector<T>& v) {
    h.write_u64(v.size());
    for (const T& x : v) hash_append(h, x);
}
template <class A, class B>
void hash_append(Hasher& h, const std::pair<A, B>& v) {
    hash_append(h, v.first);
    hash_append(h, v.second);
}
template <class... T>
void hash_append(Hasher& h, const std::tuple<T...>& v) {
    std::apply([&](const T&... x) { (hash_append(h, x), ...); }, v);
}

template <class... T>
uint64_t hash_values(const T&... v) {
    Hasher h;
    (hash_append(h, v), ...);
    return h.finish();
}

}  // namespace yarl::query

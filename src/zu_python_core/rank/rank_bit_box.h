// A frozen bit set with a rank index: the number of set bits below any position in constant
// time. Sparse tables store their surviving entries densely and find the entry of id i at
// rank(i).
//
// Bit i is bit 63 - (i mod 64) of word i / 64 (the lowest index is a word's most significant
// bit). `chunk_ranks[k]` counts the set bits of words 0 to k - 1; the total is kept beside
// them, so rank(length) needs no word past the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zu::core {

// A growable bit vector in the same layout, from which a `RankBitBox` is frozen.
class BitVec {
public:
    size_t size() const { return length_; }
    void push(bool bit);
    void set(size_t i);
    bool test(size_t i) const { return (words_[i / 64] >> (63 - i % 64)) & 1; }
    bool all() const;
    const std::vector<uint64_t>& words() const { return words_; }

private:
    friend class RankBitBox;
    std::vector<uint64_t> words_;
    size_t length_ = 0;
};

class RankBitBox {
public:
    RankBitBox() = default;
    static RankBitBox from_bits(BitVec bits);
    // From raw words and a bit length (bits past the length must be clear).
    static RankBitBox from_words(std::vector<uint64_t> words, size_t length);

    size_t size() const { return length_; }
    uint32_t total() const { return total_; }
    bool test(size_t i) const;
    // The number of set bits below i, for i up to the length (rank(length) is the total);
    // beyond the length the worker stops.
    uint32_t rank(size_t i) const;

    const std::vector<uint64_t>& words() const { return bits_; }
    const std::vector<uint32_t>& chunk_ranks() const { return chunk_ranks_; }
    size_t heap_bytes() const { return bits_.capacity() * 8 + chunk_ranks_.capacity() * 4; }
    bool operator==(const RankBitBox& other) const { return length_ == other.length_ && bits_ == other.bits_; }

private:
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> chunk_ranks_;
    size_t length_ = 0;
    uint32_t total_ = 0;
};

}  // namespace zu::core

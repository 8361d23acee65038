#include "zu_python_core/rank/rank_bit_box.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace zu::core {

void BitVec::push(bool bit) {
    if (length_ % 64 == 0) words_.push_back(0);
    ++length_;
    if (bit) set(length_ - 1);
}

void BitVec::set(size_t i) {
    ORVIK_ASSERT(i < length_);
    words_[i / 64] |= uint64_t(1) << (63 - i % 64);
}

bool BitVec::all() const {
    for (size_t k = 0; k < words_.size(); ++k) {
        const size_t bits = std::min<size_t>(64, length_ - k * 64);
        const uint64_t full = bits == 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> bits);
        if ((words_[k] & full) != full) return false;
    }
    return true;
}

RankBitBox RankBitBox::from_bits(BitVec bits) { return from_words(std::move(bits.words_), bits.length_); }

RankBitBox RankBitBox::from_words(std::vector<uint64_t> words, size_t length) {
    RankBitBox box;
    box.length_ = length;
    words.resize((length + 63) / 64);
    words.shrink_to_fit();
    box.bits_ = std::move(words);
    box.chunk_ranks_.reserve(box.bits_.size());
    uint64_t running = 0;
    for (uint64_t w : box.bits_) {
        box.chunk_ranks_.push_back(uint32_t(running));
        running += std::popcount(w);
    }
    box.total_ = uint32_t(running);
    return box;
}

bool RankBitBox::test(size_t i) const {
    ORVIK_ASSERT(i < length_);
    return (bits_[i / 64] >> (63 - i % 64)) & 1;
}

uint32_t RankBitBox::rank(size_t i) const {
    if (i > length_) orvik::platform::panic("rank position past the end of the bit set");
    if (i == length_) return total_;
    const size_t k = i / 64;
    uint32_t r = chunk_ranks_[k];
    if (i % 64 != 0) r += uint32_t(std::popcount(bits_[k] & ~(~uint64_t(0) >> (i % 64))));
    return r;
}

}  // namespace zu::core

// A short list of owned values, the first few held in place: the positional arguments of a str
// method or of a printf-style format, taken without allocating for the common counts.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/value/value.h"

namespace orvik {

template <size_t InPlace>
class HeldValues {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Value& operator[](size_t i) const { return i < InPlace ? first_[i] : rest_[i - InPlace]; }
    void push(Value v) {
        if (count_ < InPlace) first_[count_] = v;
        else rest_.push_back(v);
        ++count_;
    }
    // Releases every value held.
    friend void drop_with_heap(HeldValues&& values, Heap& heap) {
        for (size_t i = 0; i < values.count_; ++i) heap.release(values[i]);
        values.count_ = 0;
        values.rest_.clear();
    }

private:
    std::array<Value, InPlace> first_ = [] {
        std::array<Value, InPlace> a;
        a.fill(Value::absent());
        return a;
    }();
    std::vector<Value> rest_;
    size_t count_ = 0;
};

}  // namespace orvik

// A shared immutable text with a non-atomic count. The interpreter is single-threaded, so
// sharing a name or a path costs one increment, not an atomic operation.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace orvik {

class RcStr {
public:
    RcStr() = default;
    explicit RcStr(std::string_view text) {
        rep_ = static_cast<Rep*>(::operator new(sizeof(Rep) + text.size()));
        rep_->refs = 1;
        rep_->size = text.size();
        if (!text.empty()) std::memcpy(rep_->data(), text.data(), text.size());
    }
    RcStr(const RcStr& o) noexcept : rep_(o.rep_) {
        if (rep_) ++rep_->refs;
    }
    RcStr(RcStr&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
    RcStr& operator=(RcStr o) noexcept {
        std::swap(rep_, o.rep_);
        return *this;
    }
    ~RcStr() {
        if (rep_ && --rep_->refs == 0) ::operator delete(rep_);
    }

    std::string_view view() const { return rep_ ? std::string_view(rep_->data(), rep_->size) : std::string_view(); }
    operator std::string_view() const { return view(); }
    size_t size() const { return rep_ ? rep_->size : 0; }
    bool empty() const { return size() == 0; }
    // The number of holders of this text (0 for the empty default).
    uint64_t holders() const { return rep_ ? rep_->refs : 0; }
    bool shares_with(const RcStr& o) const { return rep_ == o.rep_; }

    friend bool operator==(const RcStr& a, const RcStr& b) { return a.view() == b.view(); }
    friend auto operator<=>(const RcStr& a, const RcStr& b) { return a.view() <=> b.view(); }

private:
    struct Rep {
        uint64_t refs;
        uint64_t size;
        char* data() { return reinterpret_cast<char*>(this + 1); }
    };
    Rep* rep_ = nullptr;
};

}  // namespace orvik

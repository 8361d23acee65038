// The interpreter's stable merge sort: a timsort (natural runs, a minimum run length, binary
// insertion, galloping merges) whose run stack is kept balanced by the powersort rule.
//
// It is written for comparisons that can fail. The comparer's `lt(a, b)` answers whether a sorts
// strictly before b, or `Lt::Abort` after it has kept the error that stopped it; an abort stops
// the sort at once. Reversals and rotations are never left halfway and a merge that stops copies
// its scratch back into the gap, so the slice always holds every element exactly once.
//
// Elements are moved bitwise (indices into a separate key slice, or `Value`s): they must be
// trivially copyable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace orvik::sorting {

enum class Lt : uint8_t { Less, NotLess, Abort };

// Slices shorter than this are one run, finished by binary insertion.
inline constexpr size_t kMinMerge = 64;
// The gallop threshold every sort starts with, and the streak that keeps a merge galloping.
inline constexpr size_t kMinGallop = 7;

// The minimum run length for a slice of n elements: n itself below 64, else between 32 and 64,
// so that n / minimum run is a power of two or a little below one.
constexpr size_t min_run_length(size_t n) {
    size_t r = 0;
    while (n >= kMinMerge) {
        r |= n & 1;
        n >>= 1;
    }
    return n + r;
}

// The powersort power of the boundary between the run [sa, sa + la) and the run that follows
// it, of length lb, in a slice of n: the first binary digit in which the midpoints of the two
// runs, as fractions of n, differ.
constexpr uint32_t run_boundary_power(uint64_t sa, uint64_t la, uint64_t lb, uint64_t n) {
    uint64_t a = 2 * sa + la;
    uint64_t b = a + la + lb;
    uint32_t p = 0;
    for (;;) {
        ++p;
        if (a >= n) {
            a -= n;
            b -= n;
        } else if (b >= n) {
            break;
        }
        a *= 2;
        b *= 2;
    }
    return p;
}

template <class Elem, class Cmp>
class TimSort {
    static_assert(std::is_trivially_copyable_v<Elem>);

public:
    TimSort(std::span<Elem> s, Cmp& cmp) : s_(s), cmp_(cmp) {}

    // True when sorted; false when the comparer aborted (its error is kept by the comparer).
    bool run() {
        const size_t n = s_.size();
        if (n < 2) return true;
        const size_t min_run = min_run_length(n);
        for (size_t lo = 0; lo < n;) {
            const size_t found = count_run(lo, n - lo);
            if (found == kAborted) return false;
            size_t len = found;
            if (len < min_run) {
                const size_t forced = std::min(min_run, n - lo);
                if (!binary_insertion(lo, len, forced)) return false;
                len = forced;
            }
            if (!register_run(lo, len)) return false;
            lo += len;
        }
        while (runs_.size() > 1) {
            size_t i = runs_.size() - 2;
            if (runs_.size() > 2 && runs_[i - 1].length < runs_[i + 1].length) --i;
            if (!merge_at(i)) return false;
        }
        return true;
    }

private:
    struct SortRun {
        uint64_t start;
        uint64_t length;
        uint32_t power;  // of the boundary with the run above; 0 while topmost
    };
    static constexpr size_t kAborted = SIZE_MAX;

    Lt lt(const Elem& a, const Elem& b) { return cmp_.lt(a, b); }

    // Tells the comparer which elements the next comparison may read (`coming`) and the one
    // after it (`soon`), so that it can start bringing them to the cache while this one runs.
    void coming(const Elem& x) {
        if constexpr (requires { cmp_.coming(x); }) cmp_.coming(x);
    }
    void soon(const Elem& x) {
        if constexpr (requires { cmp_.soon(x); }) cmp_.soon(x);
    }

    void reverse(size_t lo, size_t hi) { std::reverse(s_.begin() + lo, s_.begin() + hi); }

    void move_elems(size_t dst, const Elem* src, size_t count) {
        if (count) std::memmove(static_cast<void*>(&s_[dst]), static_cast<const void*>(src), count * sizeof(Elem));
    }

    // The length of the run at lo (L elements remain), made non-descending in place: a strictly
    // descending stretch is reversed, and groups of equal elements inside it keep their order.
    size_t count_run(size_t lo, size_t L) {
        Elem* s = s_.data() + lo;
        size_t n = 1;
        for (; n < L; ++n) {
            const Lt r = lt(s[n], s[n - 1]);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) break;
        }
        if (n == L) return n;
        if (n >= 2) {
            const Lt r = lt(s[0], s[n - 1]);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) return n;
            // All n are equal: reversed now, and back in order with the final reversal.
            reverse(lo, lo + n);
        }
        ++n;
        size_t equal = 0;
        while (n < L) {
            const Lt r = lt(s[n], s[n - 1]);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) {
                if (equal > 0) {
                    reverse(lo + n - equal - 1, lo + n);
                    equal = 0;
                }
            } else {
                const Lt up = lt(s[n - 1], s[n]);
                if (up == Lt::Abort) return kAborted;
                if (up == Lt::Less) break;
                ++equal;
            }
            ++n;
        }
        if (equal > 0) reverse(lo + n - equal - 1, lo + n);
        reverse(lo, lo + n);
        for (; n < L; ++n) {
            const Lt r = lt(s[n], s[n - 1]);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) break;
        }
        return n;
    }

    // Extends the sorted run s[lo, lo + sorted) to s[lo, lo + forced) by binary insertion; an
    // element equal to earlier ones lands after them.
    bool binary_insertion(size_t lo, size_t sorted, size_t forced) {
        Elem* s = s_.data() + lo;
        for (size_t i = sorted; i < forced; ++i) {
            const Elem pivot = s[i];
            size_t l = 0, h = i;
            while (l < h) {
                const size_t mid = l + (h - l) / 2;
                const Lt r = lt(pivot, s[mid]);
                if (r == Lt::Abort) return false;
                if (r == Lt::Less) {
                    h = mid;
                } else {
                    l = mid + 1;
                }
            }
            std::memmove(static_cast<void*>(s + l + 1), static_cast<const void*>(s + l), (i - l) * sizeof(Elem));
            s[l] = pivot;
        }
        return true;
    }

    bool register_run(size_t start, size_t length) {
        if (runs_.empty()) {
            runs_.push_back(SortRun{start, length, 0});
            return true;
        }
        const SortRun& top = runs_.back();
        const uint32_t p = run_boundary_power(top.start, top.length, length, s_.size());
        while (runs_.size() >= 2 && runs_[runs_.size() - 2].power > p) {
            if (!merge_at(runs_.size() - 2)) return false;
        }
        runs_.back().power = p;
        runs_.push_back(SortRun{start, length, 0});
        return true;
    }

    // Merges runs i and i + 1 (i is the second or third from the top).
    bool merge_at(size_t i) {
        size_t sa = runs_[i].start, la = runs_[i].length;
        const size_t sb = runs_[i + 1].start;
        size_t lb = runs_[i + 1].length;
        runs_[i].length = la + lb;
        runs_[i].power = runs_[i + 1].power;
        if (i + 3 == runs_.size()) runs_[i + 1] = runs_[i + 2];
        runs_.pop_back();

        // Elements of A not greater than B's first are already in place.
        const size_t k = gallop_right(s_[sb], s_.data() + sa, la, 0);
        if (k == kAborted) return false;
        sa += k;
        la -= k;
        if (la == 0) return true;
        // Elements of B not less than A's last are already in place.
        const size_t kb = gallop_left(s_[sa + la - 1], s_.data() + sb, lb, lb - 1);
        if (kb == kAborted) return false;
        lb = kb;
        if (lb == 0) return true;
        return la <= lb ? merge_lo(sa, la, sb, lb) : merge_hi(sa, la, sb, lb);
    }

    // The number of elements of base[0, L) strictly less than key, searched from hint h.
    size_t gallop_left(const Elem key, const Elem* base, size_t L, size_t h) {
        int64_t last = 0, ofs = 1;
        const Lt first = lt(base[h], key);
        if (first == Lt::Abort) return kAborted;
        if (first == Lt::Less) {
            const int64_t max_ofs = static_cast<int64_t>(L - h);
            while (ofs < max_ofs) {
                const Lt r = lt(base[h + ofs], key);
                if (r == Lt::Abort) return kAborted;
                if (r != Lt::Less) break;
                last = ofs;
                ofs = 2 * ofs + 1;
            }
            ofs = std::min(ofs, max_ofs);
            last += static_cast<int64_t>(h);
            ofs += static_cast<int64_t>(h);
        } else {
            const int64_t max_ofs = static_cast<int64_t>(h) + 1;
            while (ofs < max_ofs) {
                const Lt r = lt(base[h - ofs], key);
                if (r == Lt::Abort) return kAborted;
                if (r == Lt::Less) break;
                last = ofs;
                ofs = 2 * ofs + 1;
            }
            ofs = std::min(ofs, max_ofs);
            const int64_t tmp = last;
            last = static_cast<int64_t>(h) - ofs;
            ofs = static_cast<int64_t>(h) - tmp;
        }
        // The answer lies in (last, ofs].
        int64_t lo = last + 1, hi = ofs;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            const Lt r = lt(base[mid], key);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return static_cast<size_t>(hi);
    }

    // The number of elements of base[0, L) not greater than key, searched from hint h.
    size_t gallop_right(const Elem key, const Elem* base, size_t L, size_t h) {
        int64_t last = 0, ofs = 1;
        const Lt first = lt(key, base[h]);
        if (first == Lt::Abort) return kAborted;
        if (first == Lt::Less) {
            const int64_t max_ofs = static_cast<int64_t>(h) + 1;
            while (ofs < max_ofs) {
                const Lt r = lt(key, base[h - ofs]);
                if (r == Lt::Abort) return kAborted;
                if (r != Lt::Less) break;
                last = ofs;
                ofs = 2 * ofs + 1;
            }
            ofs = std::min(ofs, max_ofs);
            const int64_t tmp = last;
            last = static_cast<int64_t>(h) - ofs;
            ofs = static_cast<int64_t>(h) - tmp;
        } else {
            const int64_t max_ofs = static_cast<int64_t>(L - h);
            while (ofs < max_ofs) {
                const Lt r = lt(key, base[h + ofs]);
                if (r == Lt::Abort) return kAborted;
                if (r == Lt::Less) break;
                last = ofs;
                ofs = 2 * ofs + 1;
            }
            ofs = std::min(ofs, max_ofs);
            last += static_cast<int64_t>(h);
            ofs += static_cast<int64_t>(h);
        }
        int64_t lo = last + 1, hi = ofs;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            const Lt r = lt(key, base[mid]);
            if (r == Lt::Abort) return kAborted;
            if (r == Lt::Less) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return static_cast<size_t>(hi);
    }

    // A (at sa, la elements) is not longer than B (at sb = sa + la); A's first is greater than
    // B's first, A's last greater than B's last. A goes to the scratch; the gap left in the
    // slice is always as long as what remains of A.
    bool merge_lo(size_t sa, size_t la, size_t sb, size_t lb) {
        scratch_.resize(std::max(scratch_.size(), la));
        std::memcpy(static_cast<void*>(scratch_.data()), static_cast<const void*>(&s_[sa]), la * sizeof(Elem));
        Elem* s = s_.data();
        const Elem* a = scratch_.data();
        size_t dest = sa, b = sb;
        bool ok = true;
        s[dest++] = s[b++];
        --lb;
        if (lb == 0) goto finish;
        if (la == 1) goto last_of_a;
        for (size_t min_gallop = gallop_;;) {
            size_t acount = 0, bcount = 0;
            for (;;) {
                if (lb > 2) soon(s[b + 2]);
                if (la > 2) soon(a[2]);
                if (lb > 1) coming(s[b + 1]);
                coming(a[1]);
                const Lt r = lt(s[b], *a);
                if (r == Lt::Abort) {
                    ok = false;
                    goto finish;
                }
                if (r == Lt::Less) {
                    s[dest++] = s[b++];
                    --lb;
                    ++bcount;
                    acount = 0;
                    if (lb == 0) goto finish;
                    if (bcount >= min_gallop) break;
                } else {
                    s[dest++] = *a++;
                    --la;
                    ++acount;
                    bcount = 0;
                    if (la == 1) goto last_of_a;
                    if (acount >= min_gallop) break;
                }
            }
            ++min_gallop;
            do {
                min_gallop -= min_gallop > 1;
                gallop_ = min_gallop;
                size_t k = gallop_right(s[b], a, la, 0);
                if (k == kAborted) {
                    ok = false;
                    goto finish;
                }
                acount = k;
                if (k) {
                    move_elems(dest, a, k);
                    dest += k;
                    a += k;
                    la -= k;
                    if (la == 1) goto last_of_a;
                    if (la == 0) goto finish;
                }
                s[dest++] = s[b++];
                --lb;
                if (lb == 0) goto finish;
                k = gallop_left(*a, s + b, lb, 0);
                if (k == kAborted) {
                    ok = false;
                    goto finish;
                }
                bcount = k;
                if (k) {
                    move_elems(dest, s + b, k);
                    dest += k;
                    b += k;
                    lb -= k;
                    if (lb == 0) goto finish;
                }
                s[dest++] = *a++;
                --la;
                if (la == 1) goto last_of_a;
            } while (acount >= kMinGallop || bcount >= kMinGallop);
            ++min_gallop;
            gallop_ = min_gallop;
        }
    finish:
        move_elems(dest, a, la);
        return ok;
    last_of_a:
        // One element of A is left, greater than all that remains of B.
        move_elems(dest, s + b, lb);
        s[dest + lb] = *a;
        return true;
    }

    // The mirror image: A (at sa, la elements) is longer than B (at sb, lb elements). B goes to
    // the scratch; the slice is filled from the top down, and the gap below `dest` is as long as
    // what remains of B.
    bool merge_hi(size_t sa, size_t la, size_t sb, size_t lb) {
        scratch_.resize(std::max(scratch_.size(), lb));
        std::memcpy(static_cast<void*>(scratch_.data()), static_cast<const void*>(&s_[sb]), lb * sizeof(Elem));
        Elem* s = s_.data();
        const Elem* bs = scratch_.data();
        // Indices one past the last remaining element of A (in the slice) and of B (in the scratch)
        // and of the destination.
        size_t pa = sa + la, pb = lb, dest = sb + lb;
        bool ok = true;
        s[--dest] = s[--pa];
        --la;
        if (la == 0) goto finish;
        if (lb == 1) goto first_of_b;
        for (size_t min_gallop = gallop_;;) {
            size_t acount = 0, bcount = 0;
            for (;;) {
                if (pa > sa + 2) soon(s[pa - 3]);
                if (pb > 2) soon(bs[pb - 3]);
                if (pa > sa + 1) coming(s[pa - 2]);
                coming(bs[pb - 2]);
                const Lt r = lt(bs[pb - 1], s[pa - 1]);
                if (r == Lt::Abort) {
                    ok = false;
                    goto finish;
                }
                if (r == Lt::Less) {
                    s[--dest] = s[--pa];
                    --la;
                    ++acount;
                    bcount = 0;
                    if (la == 0) goto finish;
                    if (acount >= min_gallop) break;
                } else {
                    s[--dest] = bs[--pb];
                    --lb;
                    ++bcount;
                    acount = 0;
                    if (lb == 1) goto first_of_b;
                    if (bcount >= min_gallop) break;
                }
            }
            ++min_gallop;
            do {
                min_gallop -= min_gallop > 1;
                gallop_ = min_gallop;
                size_t k = gallop_right(bs[pb - 1], s + sa, la, la - 1);
                if (k == kAborted) {
                    ok = false;
                    goto finish;
                }
                k = la - k;
                acount = k;
                if (k) {
                    dest -= k;
                    pa -= k;
                    move_elems(dest, s + pa, k);
                    la -= k;
                    if (la == 0) goto finish;
                }
                s[--dest] = bs[--pb];
                --lb;
                if (lb == 1) goto first_of_b;
                k = gallop_left(s[pa - 1], bs, lb, lb - 1);
                if (k == kAborted) {
                    ok = false;
                    goto finish;
                }
                k = lb - k;
                bcount = k;
                if (k) {
                    dest -= k;
                    pb -= k;
                    move_elems(dest, bs + pb, k);
                    lb -= k;
                    if (lb == 1) goto first_of_b;
                    if (lb == 0) goto finish;
                }
                s[--dest] = s[--pa];
                --la;
                if (la == 0) goto finish;
            } while (acount >= kMinGallop || bcount >= kMinGallop);
            ++min_gallop;
            gallop_ = min_gallop;
        }
    finish:
        move_elems(dest - lb, bs, lb);
        return ok;
    first_of_b:
        // One element of B is left, less than all that remains of A.
        dest -= la;
        pa -= la;
        move_elems(dest, s + pa, la);
        s[dest - 1] = bs[0];
        return true;
    }

    std::span<Elem> s_;
    Cmp& cmp_;
    std::vector<Elem> scratch_;
    std::vector<SortRun> runs_;
    size_t gallop_ = kMinGallop;
};

// Sorts `s` stably with `cmp`; false when the comparer aborted.
template <class Elem, class Cmp>
bool timsort(std::span<Elem> s, Cmp& cmp) {
    return TimSort<Elem, Cmp>(s, cmp).run();
}

}  // namespace orvik::sorting

// Numbers that do not fit in a value: big integers, complex numbers, decimals and their
// contexts, and the random generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik_types/big_int.h"

namespace orvik {

// An integer that does not fit in 64 bits.
struct LongInt {
    static constexpr HeapKind kKind = HeapKind::LongInt;
    types::BigInt value;

    template <class V>
    void visit_refs(V&) {}
};

struct Complex {
    static constexpr HeapKind kKind = HeapKind::Complex;
    double real = 0.0;
    double imag = 0.0;

    template <class V>
    void visit_refs(V&) {}
};

struct Decimal {
    static constexpr HeapKind kKind = HeapKind::Decimal;
    enum class Special : uint8_t { Finite, Infinity, Nan, SignalingNan };
    bool negative = false;
    Special special = Special::Finite;
    std::string digits;  // the coefficient's decimal digits
    int64_t exponent = 0;

    template <class V>
    void visit_refs(V&) {}
};

struct DecimalContext {
    static constexpr HeapKind kKind = HeapKind::DecimalContext;
    uint64_t prec = 28;
    uint8_t rounding = 0;
    int64_t emin = -999999;
    int64_t emax = 999999;
    uint8_t capitals = 1;
    uint8_t clamp = 0;
    uint32_t flags = 0;  // the 13 signal conditions, one bit each
    uint32_t traps = 0;

    template <class V>
    void visit_refs(V&) {}
};

// context.flags or context.traps: a mapping view onto its context.
struct DecimalSignalDict {
    static constexpr HeapKind kKind = HeapKind::DecimalSignalDict;
    HeapId context;
    bool traps = false;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, context);
    }
};

// decimal.localcontext(): the context it installs and the one it saved.
struct DecimalContextManager {
    static constexpr HeapKind kKind = HeapKind::DecimalContextManager;
    HeapId local;
    std::optional<HeapId> saved;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, local);
        visit_id(v, saved);
    }
};

struct Random {
    static constexpr HeapKind kKind = HeapKind::Random;
    std::array<uint32_t, 624> state{};
    uint32_t index = 624;
    std::optional<double> gauss_next;

    template <class V>
    void visit_refs(V&) {}
};

}  // namespace orvik

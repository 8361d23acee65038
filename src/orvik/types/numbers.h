// Numbers that do not fit in a value: big integers, complex numbers, decimals and their
// contexts, and the random generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/modules/decimal/decimal_number.h"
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

// A decimal number: the number core's record (coefficient words, exponent, kind, sign).
using Decimal = decimal::Decimal;

// A decimal context: the number core's context record.
struct DecimalContext : decimal::Context {
    static constexpr HeapKind kKind = HeapKind::DecimalContext;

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

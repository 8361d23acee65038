// A symbol of a scope: a bare name and what the scope does with it.
#pragma once

#include <cstdint>

#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

struct SymbolFlags {
    static constexpr uint8_t USED = 0x01;             // read in the scope
    static constexpr uint8_t BOUND = 0x02;            // bound in the scope
    static constexpr uint8_t DECLARED = 0x04;         // declared (annotated) in the scope
    static constexpr uint8_t MARKED_GLOBAL = 0x08;    // named by a `global` statement
    static constexpr uint8_t MARKED_NONLOCAL = 0x10;  // named by a `nonlocal` statement
    static constexpr uint8_t REASSIGNED = 0x20;       // bound again after a use or a binding
    static constexpr uint8_t PARAMETER = 0x40;        // a parameter of the scope's function or lambda
};

struct Symbol {
    CompactName name;
    uint8_t flags = 0;

    bool is_used() const { return flags & SymbolFlags::USED; }
    bool is_bound() const { return flags & SymbolFlags::BOUND; }
    bool is_declared() const { return flags & SymbolFlags::DECLARED; }
    bool is_marked_global() const { return flags & SymbolFlags::MARKED_GLOBAL; }
    bool is_marked_nonlocal() const { return flags & SymbolFlags::MARKED_NONLOCAL; }
    bool is_reassigned() const { return flags & SymbolFlags::REASSIGNED; }
    bool is_parameter() const { return flags & SymbolFlags::PARAMETER; }

    bool operator==(const Symbol&) const = default;
};

struct MemberFlags {
    static constexpr uint8_t BOUND = 0x01;
    static constexpr uint8_t DECLARED = 0x02;
    // An attribute of the first parameter of a method (`self.x`).
    static constexpr uint8_t INSTANCE_ATTRIBUTE = 0x04;
};

}  // namespace zu::core

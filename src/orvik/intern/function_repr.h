// The repr of a function: "<function NAME at 0xADDRESS>".
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "orvik/bytecode/function_record.h"
#include "orvik/intern/interns.h"
#include "orvik/repr/repr_sink.h"
#include "orvik_types/big_int.h"

namespace orvik {

// The name a compiled function shows in its repr (and its coroutines in theirs): the name its
// definition gave it, "f" also for a method or a nested function.
inline std::string_view function_name(const Interns& interns, FunctionId id) {
    return interns.get_str(interns.get_function(id).name);
}

// What `__qualname__` answers for a compiled function: its qualified name ("outer.<locals>.f",
// "C.m"). Reprs do not show it.
inline std::string_view function_qualname(const Interns& interns, FunctionId id) {
    const FunctionRecord& r = interns.get_function(id);
    return r.qualified_name(interns.get_str(r.name));
}

// The form of a defined-function value: the address is its identity number (what id() gives),
// in lowercase hexadecimal without leading zeros. Returns the sink's status.
template <class Sink>
bool write_function_repr(std::string_view name, Sink& out, uint64_t address) {
    return sink_write(out, "<function ") && sink_write(out, name) && sink_write(out, " at 0x") &&
           sink_write(out, fmt::format("{:x}", address)) && sink_write(out, ">");
}
template <class Sink>
bool write_function_repr(StringId name, Sink& out, const Interns& interns, uint64_t address) {
    return write_function_repr(interns.get_str(name), out, address);
}

// An identity number too large for 64 bits.
template <class Sink>
bool write_function_repr(StringId name, Sink& out, const Interns& interns, const types::BigInt& address) {
    std::string hex(mpz_sizeinbase(address.raw(), 16) + 2, '\0');
    mpz_get_str(hex.data(), 16, address.raw());
    hex.resize(std::char_traits<char>::length(hex.c_str()));
    return sink_write(out, "<function ") && sink_write(out, interns.get_str(name)) && sink_write(out, " at 0x") &&
           sink_write(out, hex) && sink_write(out, ">");
}

// The form the repr of heap function objects uses: the address is always the digit 0.
template <class Sink>
bool write_function_repr_zero(StringId name, Sink& out, const Interns& interns) {
    return write_function_repr(name, out, interns, uint64_t{0});
}
template <class Sink>
bool write_function_repr_zero(FunctionId function, Sink& out, const Interns& interns) {
    return write_function_repr(function_name(interns, function), out, uint64_t{0});
}

}  // namespace orvik

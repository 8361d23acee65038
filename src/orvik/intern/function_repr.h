// The repr of a function: "<function NAME at 0xADDRESS>".
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "orvik/intern/interns.h"
#include "orvik/repr/repr_sink.h"
#include "orvik_types/big_int.h"

namespace orvik {

// The form of a defined-function value: the address is its identity number (what id() gives),
// in lowercase hexadecimal without leading zeros. Returns the sink's status.
template <class Sink>
bool write_function_repr(StringId name, Sink& out, const Interns& interns, uint64_t address) {
    return sink_write(out, "<function ") && sink_write(out, interns.get_str(name)) && sink_write(out, " at 0x") &&
           sink_write(out, fmt::format("{:x}", address)) && sink_write(out, ">");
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

}  // namespace orvik

// A readable listing of a code object: its instructions, constants, names, location table and
// exception table. Used by the orvik-dis tool and by golden tests of compiler output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/op.h"

namespace orvik {

// Gives the text of a string id, when known; the listing shows it beside operands that are name
// ids and in the names table.
using StringIdText = std::function<std::optional<std::string>(uint32_t id)>;

std::string disassemble(const Code& code, const StringIdText& text = {});

// The instructions only, one per line ("   0  LoadConst 1"). Bytes that are not an instruction
// are listed as "<bad byte N>" and the listing goes on with the next byte.
std::string disassemble_instructions(std::span<const uint8_t> bytecode,
                                     const StringIdText& text = {});

}  // namespace orvik

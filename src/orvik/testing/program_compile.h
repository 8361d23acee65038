// Compiles a Python source for the in-process program runner (program_runner.h): the runner
// sees only the compiled code, not the interpreter's tree.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orvik/bytecode/code.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"

namespace orvik::testing {

// Parses, converts, prepares and compiles `source` as the module "main.py"; the module's global
// names go into `names` and what the compilation interned into `interns`. The error is the
// failing stage and its message.
std::expected<Code, std::string> compile_source(std::string_view source, Interns& interns, NameMap& names);

}  // namespace orvik::testing

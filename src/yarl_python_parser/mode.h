// What a parse's source holds and which Python version it targets.
#pragma once

#include <cstdint>

#include "yarl_python_ast/python_version.h"

namespace yarl::parser {

enum class Mode : uint8_t {
    Module = 0,                   // a sequence of statements
    Expression = 1,               // one expression
    ParenthesizedExpression = 2,  // one expression read as if inside parentheses
    Ipython = 3,                  // a module that may hold IPython escape commands
};

// Read by the lexer (the mode) and the parser (both); fixed for the whole parse. The target
// version decides which version-dependent constructs the parser reports as unsupported.
struct ParseOptions {
    Mode mode = Mode::Module;
    ast::PythonVersion target_version{3, 11};

    constexpr bool operator==(const ParseOptions&) const = default;
};

}  // namespace yarl::parser

// What a parse's source holds.
#pragma once

#include <cstdint>

namespace yarl::parser {

enum class Mode : uint8_t {
    Module = 0,                   // a sequence of statements
    Expression = 1,               // one expression
    ParenthesizedExpression = 2,  // one expression read as if inside parentheses
    Ipython = 3,                  // a module that may hold IPython escape commands
};

}  // namespace yarl::parser

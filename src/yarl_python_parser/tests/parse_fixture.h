// Helpers of the parser tests: parse a text and show the tree (as CPython's ast.dump shows
// it) and the errors ("message @start..end").
#pragma once

#include <string>
#include <vector>

#include "yarl_python_parser/parser.h"

namespace yarl::parser::testing {

struct ParseOutcome {
    std::string dump;                  // the expression, or the statements one per line (an
                                       // expression statement as its expression)
    std::vector<std::string> errors;   // syntax errors, lexical included
    std::vector<std::string> unsupported;
};

ParseOutcome parse_text(std::string_view source, Mode mode = Mode::Expression,
                        ast::PythonVersion target = {3, 14});

std::string error_text(const ParseError& error);

}  // namespace yarl::parser::testing

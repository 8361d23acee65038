// The imports of an interactive snippet: its import statements as normalised lines (later
// snippets are checked behind them) and the top-level modules they name (the host is asked for
// the stubs of those the archive does not cover).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yarl_text_size/text_size.h"

namespace orvik::type_checking {

struct ImportScan {
    std::string text;  // one line per statement, each ended by "\n"
    std::vector<std::pair<std::string, yarl::TextRange>> modules;  // each once, with its first statement's range
};

// Empty for a snippet that does not parse. Imports inside functions and classes, relative
// imports and imports from `__future__` are not collected.
ImportScan collect_imports(std::string_view source);

}  // namespace orvik::type_checking

// Why a host value graph did not come into the heap.
#pragma once

#include <optional>
#include <string>

#include "orvik/errors/run_error.h"

namespace orvik {

// The failure of an import: the message of the refused input (its display is the message), or
// an uncatchable limit (time, memory) met while hashing keys, which goes on unchanged (its text
// is then the message too).
struct GraphImportError {
    std::string message;
    std::optional<RunError> limit;
};

}  // namespace orvik

// Checks shared by the methods of open file objects.
#pragma once

#include <optional>

#include "orvik/errors/run_error.h"

namespace orvik {

// ValueError "I/O operation on closed file." when `closed` is set, else none.
std::optional<RunError> check_file_open(bool closed);

}  // namespace orvik

#include "orvik/modules/os/open_file.h"

namespace orvik {

std::optional<RunError> check_file_open(bool closed) {
    if (!closed) return std::nullopt;
    return RunError::exc(ExcType::ValueError, "I/O operation on closed file.");
}

}  // namespace orvik

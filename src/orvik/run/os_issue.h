// The checks every operating-system call passes before it leaves the machine, whether a native
// operation asks for it or the reply to an earlier call does: a NUL in a path raises the kind's
// ValueError, an empty path FileNotFoundError (the four path predicates answer False instead,
// without asking the host), and every relative path is joined to the run's current directory,
// so the host only ever sees absolute paths.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"
#include "orvik_types/os_call.h"

namespace orvik {

// An error to raise at the call; a value the call gives at once (False); or nothing: the call
// (with its paths made absolute) goes to the host.
using OsIssueCheck = std::expected<std::optional<Value>, RunError>;
OsIssueCheck prepare_os_call(types::OsFunction& call, std::string_view cwd);

// `path` joined to `cwd` when it is relative: `cwd`, a "/" unless `cwd` ends with one, then
// `path`; an absolute or empty path as it is. Nothing is normalised.
std::string absolutize_path(std::string_view cwd, std::string_view path);

}  // namespace orvik

// The operating-system calls the runner answers from the real machine, where that is safe:
// reading files and directories under the current directory (resolving their paths and opening
// them for reading included), the environment and the clock.
// Every other call is answered as not handled, and the program sees the interpreter's own
// refusal. The answers are the reference host's (OsAnswers in tools/orvik_host.py), value for
// value: the same paths let through, the same errors, the same refusals.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvik_run/host_wire.h"

namespace orvik_run {

struct OsAnswer {
    wire::ExtFunctionResult result;
    std::optional<wire::Arena> values;
};

class OsAnswers {
  public:
    // root: the directory whose contents may be read (made canonical here).
    explicit OsAnswers(std::string_view root);

    // The canonical root: the feed's working directory.
    const std::string& root() const { return root_; }

    OsAnswer answer(const wire::OsCall& call) const;

  private:
    // Whether the path, taken against the root with its links resolved, stays inside it;
    // nullopt where the path cannot be resolved (a NUL byte).
    std::optional<bool> inside(std::string_view path) const;
    OsAnswer path_call(const wire::OsCall& call) const;
    OsAnswer module_file(const wire::OsCall& call) const;
    OsAnswer scan_answer(const wire::OsCall& call, const std::string& full) const;

    std::string root_;
};

// The process's environment as Python's os.environ reads it at start-up: "KEY=VALUE" entries
// in order, the first of a repeated key kept, entries without "=" left out.
const std::vector<std::pair<std::string, std::string>>& environment();

// The locale coercion CPython performs at start-up (LC_CTYPE set to a UTF-8 locale when the
// C locale is in force and LC_ALL does not fix it): done here too, so that the program and the
// worker see the environment the reference host gives them.
void coerce_c_locale();

}  // namespace orvik_run

// Replies to operating-system calls whose pending effect checks them first: the reply is
// replaced by the value the operation returns, refused with the operation's error, or followed
// by a second call (lexists, samefile, ...). Pure: no heap, no machine; the current directory
// is read and, for os.chdir, written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvik/errors/run_error.h"
#include "orvik/runtime/resource.h"
#include "orvik/run/pending_effect.h"
#include "orvik/strings/rc_str.h"
#include "orvik_types/graph.h"
#include "orvik_types/os_call.h"

namespace orvik {

namespace pre_outcome {
// The value the operation returns, as a one-node graph (a copy of the reply's subgraph for a
// stat field).
struct Reply {
    types::GraphValue value;
};
// A second call to the host, with its own effect (none for a plain call).
struct FollowUp {
    types::OsFunction call;
    std::optional<PendingEffect> effect;
};
}  // namespace pre_outcome
using PreOutcome = std::variant<pre_outcome::Reply, pre_outcome::FollowUp, RunError>;

// Whether the effect is one that `apply_pre_effect` handles.
bool is_pre_effect(const PendingEffect& effect);

// Applies a checking effect to the host's reply. `cwd` is the run's current directory; a
// successful os.chdir replaces it. `tracker`, when given, holds results that grow (expandvars)
// against the run's memory limit.
PreOutcome apply_pre_effect(PendingEffect effect, const types::GraphValue& reply, RcStr& cwd,
                            const ResourceTracker* tracker = nullptr);

// RuntimeError "invalid return type: {} requires the host to return {}, got {}".
RunError invalid_return_type_error(std::string_view operation, std::string_view required,
                                   std::string_view got);

// The POSIX normal form of a path: repeated and trailing slashes folded, "." dropped, ".."
// taken back (never above the root of an absolute path); "." for an empty result.
std::string posix_normpath(std::string_view path);
// `path` joined to `cwd` when it is relative, then normalised.
std::string absolute_normpath(std::string_view path, std::string_view cwd);

// os.path.expandvars over an environment: `$name` and `${name}` replaced when the name is set;
// an unclosed `${` leaves the rest of the text as it is. With a tracker, the memory-limit error
// when the result would pass the limit.
std::expected<std::string, ResourceError> expand_vars(
    std::string_view text, const std::vector<std::pair<std::string, std::string>>& environment,
    const ResourceTracker* tracker = nullptr);

}  // namespace orvik

// The checks a native operation attaches to its operating-system call: what the host's reply
// still has to go through before the operation returns (os_results.h applies them). Plain data,
// so the call outcome of the machine can carry one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "orvik_types/names.h"

namespace orvik {

using types::ExcType;

namespace effect {
// os.path.lexists: an Exists reply of false is followed by an IsSymlink call.
struct Lexists {
    std::string path;
};
// An error kept for later: raised only once the host has answered the call before it.
struct DeferredError {
    ExcType type = ExcType::TypeError;
    std::string message;
};
// os.path.samefile, first stat: followed by the stat of `second`, or, when the second argument
// was no path, by its conversion error.
struct SamefileFirst {
    std::string first;
    std::string second;
    std::optional<DeferredError> second_error = std::nullopt;
};
// os.path.samefile, second stat: compared with the first (inode, device) pair, kept as decimal
// texts.
struct SamefileSecond {
    std::pair<std::string, std::string> first_identity{"0", "0"};
    std::string first;
    std::string second;
};
// os.urandom(size): the reply must be exactly `size` bytes.
struct UrandomLength {
    uint64_t size = 0;
};
// os.chdir: the reply is the stat of the target; `spelled` is the path as the program wrote it.
struct Chdir {
    std::string spelled;
};
// os.path.expanduser: the reply is the home directory (or None); `tail` follows it.
struct ExpandUser {
    std::string tail;
    bool is_bytes = false;
};
// os.path.expandvars: the reply is the environment.
struct ExpandVars {
    std::string text;
    bool is_bytes = false;
};
// Path.unlink: whatever the reply, None; a FileNotFoundError is dropped when `missing_ok`.
struct Unlink {
    bool missing_ok = false;
};
// os.path.getsize / getmtime / getatime / getctime: one field of a stat reply.
struct StatField {
    enum class Field : uint8_t { Size, Mtime, Atime, Ctime };
    Field field = Field::Size;
};
}  // namespace effect

// The effects a native operation can hand over with its call.
using OsEffect = std::variant<effect::Lexists, effect::SamefileFirst, effect::SamefileSecond,
                              effect::UrandomLength, effect::Chdir, effect::ExpandUser,
                              effect::ExpandVars, effect::Unlink, effect::StatField>;

}  // namespace orvik

// The path arguments of the os and os.path functions: a str, a Path object or bytes turned into
// the text the function works on, with the wording of each function's refusal. The sandbox has
// no file descriptors: an integer where a descriptor would be accepted is recognised and
// range-checked, then refused as a bad descriptor by the caller.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/run/os_effects.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Which arguments a signature admits: a path; also an integer (a descriptor); also None.
enum class PathArgMode : uint8_t { PathOnly, PathOrFd, PathFdOrNone };

// A refused path argument, rendered by the caller under its own function and parameter names.
struct PathArgError {
    enum class Kind : uint8_t { Type, BadFd, FdOverflow };
    Kind kind = Kind::Type;
    std::string accepted;               // Type: the kinds the mode accepts
    std::string type_name;              // Type: the refused value's type
    std::optional<std::string> fd;      // BadFd: the descriptor's decimal text
    bool above = false;                 // FdOverflow: above the descriptor range
};

// Whether `value` is an int or a bool (a descriptor where one is admitted).
bool is_descriptor_value(const Value& value);

// The path text of a str or a Path object (read only, not consumed), or the refusal.
std::expected<std::string, PathArgError> path_arg_from_value(VM& vm, const Value& value, PathArgMode mode);

// TypeError "{function}: {parameter} should be {accepted}, not {type}", OSError "[Errno 9] Bad
// file descriptor[: {fd}]" or OverflowError "fd is greater than maximum" / "fd is less than
// minimum".
RunError path_arg_error_into_run_error(const PathArgError& error, std::string_view function,
                                       std::string_view parameter);
// The same error as its type and message, to be raised later.
effect::DeferredError path_arg_error_parts(const PathArgError& error, std::string_view function,
                                           std::string_view parameter);

// A path of the os.path functions: its bytes, and whether it was given as bytes.
struct PathBytes {
    std::string bytes;
    bool is_bytes = false;
};
// A str or a Path object (its text) or a bytes object (its bytes); TypeError "expected str,
// bytes or os.PathLike object, not {type}" for anything else.
std::expected<PathBytes, RunError> path_arg_bytes(VM& vm, const Value& value);
// The same conversion with the refusal worded "{function}: path should be string, bytes or
// os.PathLike, not {type}" (normpath's and splitroot's).
std::expected<PathBytes, RunError> path_arg_bytes_named(VM& vm, const Value& value, std::string_view function);

// A result path as the argument was given: bytes for bytes, else a str.
Value path_value_from_bytes(VM& vm, std::string bytes, bool is_bytes);

}  // namespace orvik

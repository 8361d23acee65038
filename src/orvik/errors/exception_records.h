// Small builders shared by many operations: plain exception records, the exception of a regular
// expression engine error, the default file-opening mode and the time-zone name of a broken-down
// time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/exception.h"
#include "orvik_types/sandbox_time.h"

namespace orvik {

// A record of `type` whose message is `message`, moved in.
SimpleException exc_with_message(ExcType type, std::string message);
// A record of `type` with a copy of `message` (an empty text is a message, not an absent one).
SimpleException exc_with_str(ExcType type, std::string_view message);

// An error of the backtracking regular-expression engine.
struct RegexEngineError {
    enum class Kind : uint8_t { Parse, Compile, Runtime };
    Kind kind = Kind::Parse;
    uint64_t position = 0;  // byte position, for a parse error
    std::string description;
};
// The `re.PatternError` record for an engine error: "Parsing error at position N: ...",
// "Error compiling regex: ..." or "Error executing regex: ...".
SimpleException regex_error_to_exception(RegexEngineError error);

// The mode argument of open(): "r" when absent, else the text of the str the argument
// conversion guaranteed.
std::string open_mode_arg(const std::optional<Value>& mode, Heap& heap, const Interns& interns);

// The given name when present; else the zone's abbreviation in `year` (the daylight-saving one
// when `is_dst` is 1, else the standard one); none when the zone has none.
std::optional<std::string> zone_name_or_abbreviation(std::optional<std::string> name, const types::SandboxTimeZone& zone,
                                                     int64_t year, int is_dst);

}  // namespace orvik

// A raised exception printed as CPython 3.11 prints an uncaught one: the traceback with its
// source lines and carets (the wide "~~~^^^~~~" form under a binary operation or a subscript),
// runs of one repeated frame shortened, then "Type: message"; a syntax error in CPython's own
// layout. The same text as the reference host's format_exception (tools/orvik_host.py), which
// hands the frames to CPython's traceback module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_run/host_wire.h"

namespace orvik_run {

// The lines a traceback shows: the run file's own text for its feed's frames (the host knows it
// better than the wire's previews), the frame's preview otherwise.
class SourceLines {
  public:
    SourceLines() = default;
    // display_name: the name shown for the feed's frames; source: the feed's code (UTF-8).
    SourceLines(std::string display_name, std::string_view source);

    std::string file_name(const wire::StackFrame& frame) const;
    std::optional<std::u32string> line(const wire::StackFrame& frame, uint32_t number) const;

  private:
    std::optional<std::string> display_name_;
    std::optional<std::vector<std::u32string>> lines_;
};

// The whole text, without the final line break.
std::string format_exception(const wire::RaisedException& exception, const SourceLines& sources);

// The carets' anchors of a one-line segment: the ends, in characters, of the part under "~"
// before and after the "^" of the operator or subscript; nullopt when the segment is not a
// single expression of a binary operation or a subscript (as CPython 3.11 decides).
struct CaretAnchors {
    size_t left_end;
    size_t right_start;
};
std::optional<CaretAnchors> caret_anchors(std::u32string_view segment);

}  // namespace orvik_run

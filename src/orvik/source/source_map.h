// The line table of a source text: byte offsets to 1-based lines and character columns, and
// the preview text of a range as tracebacks show it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik/source/code_range.h"
#include "orvik_types/exception.h"

namespace orvik {

using types::CodeLoc;

// What a range becomes in a frame: its start and end positions and the preview of its lines.
struct RangeInfo {
    CodeLoc start;
    CodeLoc end;
    std::shared_ptr<const std::string> preview;
};

class SourceMap {
public:
    // One pass over the bytes. The map borrows the text; it must not outlive it.
    explicit SourceMap(std::string_view source);

    struct Location {
        uint64_t line_index;  // 0-based
        CodeLoc loc;          // 1-based line and character column
    };
    // An offset past the end counts as the end; one inside a character as that character's
    // first byte.
    Location locate(uint32_t offset) const;

    // Start, end and preview of a range (its file name is not looked at). A range within one
    // line previews that line (made once per line and shared); a longer one the common
    // indentation removed from each line, and past three lines only the first and the last
    // with "...<n lines>..." between them.
    RangeInfo range_info(CodeRange range);

    size_t line_count() const { return line_starts_.size(); }
    // The text of a line without its line break (and without a final carriage return).
    std::string_view line_text(uint64_t line_index) const;

private:
    std::vector<uint32_t> line_starts_;
    std::string_view source_;
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> line_cache_;
};

// The traceback frame of a range of the map's source in `file_name` (no frame name).
types::StackFrame frame_at(SourceMap& map, CodeRange range, std::string_view file_name, bool hide_caret = false,
                           bool hide_frame_name = false);

}  // namespace orvik

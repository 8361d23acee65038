// A raised Python exception as the host sees it and as the host hands one back: its type, its
// message, structured data of Unicode and JSON errors, and its traceback as ready-made frames.
// The interpreter produces this record for an uncaught exception of a feed and takes it to raise
// a host exception inside a waiting run; the wire conversions live in orvik_proto.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik_types/names.h"

namespace orvik::types {

// A position in a source: a line and a column counted in characters (code points) of the line.
struct CodeLoc {
    uint32_t line = 0;
    uint32_t column = 0;
    friend bool operator==(const CodeLoc&, const CodeLoc&) = default;
};

// One traceback frame.
struct StackFrame {
    std::string filename;
    CodeLoc start;
    CodeLoc end;
    std::optional<std::string> frame_name;
    // The source line shown under the frame; shared, because every frame of one line shows the
    // same text. Null when the frame shows none.
    std::shared_ptr<const std::string> preview_line;
    bool hide_caret = false;
    bool hide_frame_name = false;

    // Preview lines compare by their text.
    friend bool operator==(const StackFrame& a, const StackFrame& b) {
        const bool same_preview = a.preview_line && b.preview_line
                                      ? *a.preview_line == *b.preview_line
                                      : a.preview_line == b.preview_line;
        return same_preview && a.filename == b.filename && a.start == b.start && a.end == b.end &&
               a.frame_name == b.frame_name && a.hide_caret == b.hide_caret &&
               a.hide_frame_name == b.hide_frame_name;
    }
};

// The attributes of UnicodeDecodeError (the object is bytes) and UnicodeEncodeError (text).
struct UnicodeErrorData {
    enum class Object : uint8_t { Bytes, Str };
    std::string encoding;
    Object object_kind = Object::Bytes;
    std::string object;
    uint64_t start = 0;  // bytes: a byte index; text: a character index
    uint64_t end = 0;    // exclusive, same unit
    std::string reason;
    friend bool operator==(const UnicodeErrorData&, const UnicodeErrorData&) = default;
};

// The attributes of json.JSONDecodeError.
struct JsonErrorData {
    std::string msg;
    std::optional<std::string> doc;
    uint64_t pos = 0;  // a character index into doc
    uint64_t lineno = 0;
    uint64_t colno = 0;
    friend bool operator==(const JsonErrorData&, const JsonErrorData&) = default;
};

// No data, Unicode error data or JSON error data, in that order.
using ExcData = std::variant<std::monostate, UnicodeErrorData, JsonErrorData>;

struct RaisedException {
    ExcType exc_type = ExcType::Exception;
    std::optional<std::string> message;
    ExcData data;
    std::vector<StackFrame> frames;  // outermost call first
    friend bool operator==(const RaisedException&, const RaisedException&) = default;
};

}  // namespace orvik::types

// Raised exceptions on the wire, in both directions: the host hands them to the worker (an
// external call that raised, a failed name lookup, an aborted feed) and the worker reports the
// uncaught exception of a feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik_proto/wire/codec.h"

namespace orvik::proto::wire {

struct CodeLoc {
    uint32_t line = 0;
    uint32_t column = 0;  // in characters of the line

    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, line);
        s.uint32(2, column);
    }
};

struct StackFrame {
    std::string filename;
    std::optional<CodeLoc> start;  // required by the conversion from the wire
    std::optional<CodeLoc> end;    // required by the conversion from the wire
    std::optional<std::string> frame_name;
    std::optional<std::string> preview_line;
    bool hide_caret = false;
    bool hide_frame_name = false;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, filename);
        if (start) s.message(2, *start);
        if (end) s.message(3, *end);
        s.optional_string(4, frame_name);
        s.optional_string(5, preview_line);
        s.boolean(6, hide_caret);
        s.boolean(7, hide_frame_name);
    }
};

// Attributes of UnicodeDecodeError and UnicodeEncodeError.
struct UnicodeErrorData {
    std::string encoding;
    // oneof object: 1 object_bytes (field 2), 2 object_str (field 3)
    std::variant<std::monostate, Bytes, std::string> object;
    uint64_t start = 0;
    uint64_t end = 0;
    std::string reason;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, encoding);
        if (object.index() == 1) s.present_bytes(2, std::get<1>(object));
        if (object.index() == 2) s.present_string(3, std::get<2>(object));
        s.uint64(4, start);
        s.uint64(5, end);
        s.string(6, reason);
    }
};

// Attributes of json.JSONDecodeError.
struct JsonErrorData {
    std::string msg;
    std::optional<std::string> doc;
    uint64_t pos = 0;
    uint64_t lineno = 0;
    uint64_t colno = 0;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, msg);
        s.optional_string(2, doc);
        s.uint64(3, pos);
        s.uint64(4, lineno);
        s.uint64(5, colno);
    }
};

struct ExcData {
    // oneof kind: 1 unicode_error (field 1), 2 json_error (field 2); unset is the same as no data
    std::variant<std::monostate, UnicodeErrorData, JsonErrorData> kind;

    template <class Sink>
    void fields(Sink& s) const {
        if (kind.index() == 1) s.message(1, std::get<1>(kind));
        if (kind.index() == 2) s.message(2, std::get<2>(kind));
    }
};

struct RaisedException {
    std::string exc_type;  // the exception type's wire name, such as "KeyError"
    std::optional<std::string> message;
    std::vector<StackFrame> traceback;
    std::optional<ExcData> data;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, exc_type);
        s.optional_string(2, message);
        s.repeated_message(3, traceback);
        if (data) s.message(4, *data);
    }
};

DecodeStatus merge_field(CodeLoc& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(StackFrame& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(UnicodeErrorData& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(JsonErrorData& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(ExcData& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(RaisedException& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);

}  // namespace orvik::proto::wire

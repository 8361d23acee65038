#include "orvik_proto/wire/exception.h"

namespace orvik::proto::wire {

DecodeStatus merge_field(CodeLoc& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.line, r, wire_type), "CodeLoc", "line");
        case 2:
            return labelled(merge_uint32(m.column, r, wire_type), "CodeLoc", "column");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(StackFrame& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.filename, r, wire_type), "StackFrame", "filename");
        case 2:
            return labelled(merge_message(m.start, r, wire_type, depth), "StackFrame", "start");
        case 3:
            return labelled(merge_message(m.end, r, wire_type, depth), "StackFrame", "end");
        case 4:
            return labelled(merge_optional_string(m.frame_name, r, wire_type), "StackFrame",
                            "frame_name");
        case 5:
            return labelled(merge_optional_string(m.preview_line, r, wire_type), "StackFrame",
                            "preview_line");
        case 6:
            return labelled(merge_bool(m.hide_caret, r, wire_type), "StackFrame", "hide_caret");
        case 7:
            return labelled(merge_bool(m.hide_frame_name, r, wire_type), "StackFrame",
                            "hide_frame_name");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(UnicodeErrorData& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.encoding, r, wire_type), "UnicodeErrorData", "encoding");
        case 2:
            return labelled(
                merge_oneof<1>(m.object, [&](Bytes& v) { return merge_bytes(v, r, wire_type); }),
                "UnicodeErrorData", "object");
        case 3:
            return labelled(
                merge_oneof<2>(m.object,
                               [&](std::string& v) { return merge_string(v, r, wire_type); }),
                "UnicodeErrorData", "object");
        case 4:
            return labelled(merge_uint64(m.start, r, wire_type), "UnicodeErrorData", "start");
        case 5:
            return labelled(merge_uint64(m.end, r, wire_type), "UnicodeErrorData", "end");
        case 6:
            return labelled(merge_string(m.reason, r, wire_type), "UnicodeErrorData", "reason");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(JsonErrorData& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.msg, r, wire_type), "JsonErrorData", "msg");
        case 2:
            return labelled(merge_optional_string(m.doc, r, wire_type), "JsonErrorData", "doc");
        case 3:
            return labelled(merge_uint64(m.pos, r, wire_type), "JsonErrorData", "pos");
        case 4:
            return labelled(merge_uint64(m.lineno, r, wire_type), "JsonErrorData", "lineno");
        case 5:
            return labelled(merge_uint64(m.colno, r, wire_type), "JsonErrorData", "colno");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(ExcData& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_oneof_message<1>(m.kind, r, wire_type, depth), "ExcData", "kind");
        case 2:
            return labelled(merge_oneof_message<2>(m.kind, r, wire_type, depth), "ExcData", "kind");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(RaisedException& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.exc_type, r, wire_type), "RaisedException", "exc_type");
        case 2:
            return labelled(merge_optional_string(m.message, r, wire_type), "RaisedException",
                            "message");
        case 3:
            return labelled(merge_repeated_message(m.traceback, r, wire_type, depth),
                            "RaisedException", "traceback");
        case 4:
            return labelled(merge_message(m.data, r, wire_type, depth), "RaisedException", "data");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

}  // namespace orvik::proto::wire

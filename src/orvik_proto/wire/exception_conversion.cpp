#include "orvik_proto/wire/exception_conversion.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace orvik::proto::wire {

namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();

// Characters (code points) of valid UTF-8: the bytes that do not continue a character.
uint64_t char_count(std::string_view text) {
    return static_cast<uint64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string folded_text(std::string_view name, const std::optional<std::string>& message) {
    if (!message) return std::string(name);
    std::string text;
    text.reserve(name.size() + 2 + message->size());
    text.append(name).append(": ").append(*message);
    return text;
}

bool unicode_data_holds(const UnicodeErrorData& data) {
    if (data.encoding.size() > MAX_EXC_DATA_TEXT || data.reason.size() > MAX_EXC_DATA_TEXT)
        return false;
    uint64_t length = 0;
    switch (data.object.index()) {
    case 0: return false;
    case 1: {
        const Bytes& object = std::get<1>(data.object);
        if (object.size() > MAX_EXC_DATA_TEXT) return false;
        length = object.size();
        break;
    }
    default: {
        const std::string& object = std::get<2>(data.object);
        if (object.size() > MAX_EXC_DATA_TEXT) return false;
        length = char_count(object);
        break;
    }
    }
    return data.start < data.end && data.end <= length;
}

bool json_data_holds(const JsonErrorData& data, const std::optional<std::string>& message) {
    const size_t longest_msg = message ? message->size() : MAX_EXC_DATA_TEXT;
    if (data.msg.size() > longest_msg) return false;
    if (data.lineno < 1 || data.colno < 1) return false;
    if (data.doc) {
        if (data.doc->size() > MAX_EXC_DATA_TEXT) return false;
        if (data.pos > char_count(*data.doc) + 1) return false;
    }
    return true;
}

// The data that survives the rules; anything else is dropped silently.
types::ExcData exc_data_from_wire(std::optional<ExcData> data,
                                  const std::optional<std::string>& message) {
    if (!data) return std::monostate{};
    switch (data->kind.index()) {
    case 1: {
        UnicodeErrorData& unicode = std::get<1>(data->kind);
        if (!unicode_data_holds(unicode)) return std::monostate{};
        types::UnicodeErrorData out;
        out.encoding = std::move(unicode.encoding);
        if (unicode.object.index() == 1) {
            const Bytes& object = std::get<1>(unicode.object);
            out.object_kind = types::UnicodeErrorData::Object::Bytes;
            out.object.assign(object.begin(), object.end());
        } else {
            out.object_kind = types::UnicodeErrorData::Object::Str;
            out.object = std::move(std::get<2>(unicode.object));
        }
        out.start = unicode.start;
        out.end = unicode.end;
        out.reason = std::move(unicode.reason);
        return out;
    }
    case 2: {
        JsonErrorData& json = std::get<2>(data->kind);
        if (!json_data_holds(json, message)) return std::monostate{};
        return types::JsonErrorData{std::move(json.msg), std::move(json.doc), json.pos,
                                    json.lineno, json.colno};
    }
    default: return std::monostate{};
    }
}

ExcData exc_data_to_wire(types::ExcData data) {
    ExcData out;
    if (auto* unicode = std::get_if<types::UnicodeErrorData>(&data)) {
        UnicodeErrorData wire;
        wire.encoding = std::move(unicode->encoding);
        if (unicode->object_kind == types::UnicodeErrorData::Object::Bytes)
            wire.object.emplace<1>(unicode->object.begin(), unicode->object.end());
        else
            wire.object.emplace<2>(std::move(unicode->object));
        wire.start = unicode->start;
        wire.end = unicode->end;
        wire.reason = std::move(unicode->reason);
        out.kind.emplace<1>(std::move(wire));
    } else {
        auto& json = std::get<types::JsonErrorData>(data);
        out.kind.emplace<2>(JsonErrorData{std::move(json.msg), std::move(json.doc), json.pos,
                                          json.lineno, json.colno});
    }
    return out;
}

}  // namespace

ResolvedExcType resolve_exc_type(std::string_view name, std::optional<std::string> message) {
    if (auto type = types::exc_type_from_name(name)) return {*type, std::move(message)};
    return {types::ExcType::Exception, folded_text(name, message)};
}

std::expected<types::StackFrame, WireError> stack_frame_from_wire(StackFrame frame) {
    if (!frame.start) return std::unexpected(WireError::missing_field("StackFrame.start"));
    if (!frame.end) return std::unexpected(WireError::missing_field("StackFrame.end"));
    const CodeLoc start = *frame.start;
    const CodeLoc end = *frame.end;
    if (frame.preview_line && start.line == end.line) {
        if (end.column < start.column)
            return std::unexpected(WireError::invalid_value(
                "StackFrame.end.column",
                fmt::format("{} is before start column {}", end.column, start.column)));
        const uint64_t chars = std::min(char_count(*frame.preview_line), kU32Max);
        const uint64_t bound = std::min(chars + 2, kU32Max);
        if (end.column > bound)
            return std::unexpected(WireError::invalid_value(
                "StackFrame.end.column", fmt::format("{} is beyond the {}-character preview line",
                                                     end.column, chars)));
    }
    types::StackFrame out;
    out.filename = std::move(frame.filename);
    out.start = {start.line, start.column};
    out.end = {end.line, end.column};
    out.frame_name = std::move(frame.frame_name);
    if (frame.preview_line)
        out.preview_line = std::make_shared<const std::string>(std::move(*frame.preview_line));
    out.hide_caret = frame.hide_caret;
    out.hide_frame_name = frame.hide_frame_name;
    return out;
}

std::expected<types::RaisedException, WireError> raised_exception_from_wire(
    RaisedException exception) {
    ResolvedExcType resolved = resolve_exc_type(exception.exc_type, std::move(exception.message));
    types::RaisedException out;
    out.exc_type = resolved.exc_type;
    out.frames.reserve(exception.traceback.size());
    for (StackFrame& frame : exception.traceback) {
        auto converted = stack_frame_from_wire(std::move(frame));
        if (!converted) return std::unexpected(std::move(converted.error()));
        out.frames.push_back(std::move(*converted));
    }
    out.data = exc_data_from_wire(std::move(exception.data), resolved.message);
    out.message = std::move(resolved.message);
    return out;
}

RaisedException exception_to_wire(types::RaisedException exception) {
    RaisedException out;
    out.exc_type = std::string(types::exc_type_name(exception.exc_type));
    out.message = std::move(exception.message);
    out.traceback.reserve(exception.frames.size());
    for (types::StackFrame& frame : exception.frames) {
        StackFrame wire;
        wire.filename = std::move(frame.filename);
        wire.start = CodeLoc{frame.start.line, frame.start.column};
        wire.end = CodeLoc{frame.end.line, frame.end.column};
        wire.frame_name = std::move(frame.frame_name);
        if (frame.preview_line) wire.preview_line = *frame.preview_line;
        wire.hide_caret = frame.hide_caret;
        wire.hide_frame_name = frame.hide_frame_name;
        out.traceback.push_back(std::move(wire));
    }
    if (!std::holds_alternative<std::monostate>(exception.data))
        out.data = exc_data_to_wire(std::move(exception.data));
    return out;
}

}  // namespace orvik::proto::wire

#include "orvik/parse/parse_error.h"

#include <fmt/format.h>

#include "orvik/source/source_map.h"

namespace orvik {

namespace {

std::string take_text(std::variant<std::string_view, std::string>& text) {
    if (auto* owned = std::get_if<std::string>(&text)) return std::move(*owned);
    return std::string(std::get<std::string_view>(text));
}

}  // namespace

std::string ParseError::message() const {
    if (kind_ == Kind::NotImplemented) return fmt::format("{}{}", kNotSupportedPrefix, text());
    return std::string(text());
}

ParseError::Exception ParseError::into_exception(std::string_view file_name,
                                                 std::string_view source) && {
    SourceMap map(source);
    switch (kind_) {
        case Kind::Syntax:
            return {types::ExcType::SyntaxError, take_text(text_),
                    frame_at(map, position_, file_name, false, true)};
        case Kind::NotImplemented:
            return {types::ExcType::NotImplementedError, message(),
                    frame_at(map, position_, file_name, false, false)};
        case Kind::Import:
            return {types::ExcType::ImportError, take_text(text_),
                    frame_at(map, position_, file_name, true, false)};
    }
    ORVIK_UNREACHABLE("parse error kind");
}

types::RaisedException ParseError::into_host_exception(std::string_view file_name,
                                                       std::string_view source) && {
    Exception e = std::move(*this).into_exception(file_name, source);
    types::RaisedException out;
    out.exc_type = e.exc_type;
    out.message = std::move(e.message);
    out.frames.push_back(std::move(e.frame));
    return out;
}

RunError ParseError::into_run_error(std::string_view source) && {
    SimpleException exc;
    switch (kind_) {
        case Kind::Syntax: {
            const SourceMap map(source);
            exc.exc_type = types::ExcType::SyntaxError;
            exc.arg = fmt::format("{} (<string>, line {})", text(),
                                  map.locate(position_.start_byte).loc.line);
            return RunError::exc(std::move(exc));
        }
        case Kind::NotImplemented:
            exc.exc_type = types::ExcType::NotImplementedError;
            exc.arg = message();
            break;
        case Kind::Import:
            exc.exc_type = types::ExcType::ImportError;
            exc.arg = take_text(text_);
            break;
    }
    return exception_with_snippet_frame(std::move(exc), position_.start_byte, position_.end_byte,
                                        source);
}

RunError exception_with_snippet_frame(SimpleException exc, uint32_t start_byte, uint32_t end_byte,
                                      std::string_view source) {
    SourceMap map(source);
    const bool hide_caret = exc.exc_type == types::ExcType::ImportError ||
                            exc.exc_type == types::ExcType::ModuleNotFoundError;
    types::StackFrame frame = frame_at(map, CodeRange{0, start_byte, end_byte}, "<string>", hide_caret);
    RunError error = RunError::exc(std::move(exc));
    error.raise().snippet_frame = std::make_unique<types::StackFrame>(std::move(frame));
    return error;
}

}  // namespace orvik

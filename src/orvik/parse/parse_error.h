// The error of parsing, conversion and scope preparation, and the exceptions it becomes.
//
// A `ParseError` is a syntax error, an unsupported construct (a feature text, shown after
// "The orvik syntax parser does not yet support ") or an import error, each with the range of
// the offending source and a static or owned text. Every conversion step returns its result or
// the first `ParseError`; the first one ends the whole compilation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orvik/errors/run_error.h"
#include "orvik/source/code_range.h"
#include "orvik_types/exception.h"

namespace orvik {

inline constexpr std::string_view kNotSupportedPrefix =
    "The orvik syntax parser does not yet support ";
inline constexpr std::string_view kTooDeeplyNested = "Source is too deeply nested";

class ParseError {
public:
    enum class Kind : uint32_t { Syntax = 0, NotImplemented = 1, Import = 2 };

    // A static text must outlive every copy of the error (a literal).
    static ParseError syntax(CodeRange position, std::string_view static_text) {
        return ParseError(Kind::Syntax, position, static_text);
    }
    static ParseError syntax(CodeRange position, std::string text) {
        return ParseError(Kind::Syntax, position, std::move(text));
    }
    static ParseError not_implemented(CodeRange position, std::string_view static_feature) {
        return ParseError(Kind::NotImplemented, position, static_feature);
    }
    static ParseError not_implemented(CodeRange position, std::string feature) {
        return ParseError(Kind::NotImplemented, position, std::move(feature));
    }
    static ParseError import(CodeRange position, std::string_view static_text) {
        return ParseError(Kind::Import, position, static_text);
    }
    // A literal is kept as a static text.
    template <size_t N>
    static ParseError syntax(CodeRange position, const char (&static_text)[N]) {
        return syntax(position, std::string_view(static_text, N - 1));
    }
    template <size_t N>
    static ParseError not_implemented(CodeRange position, const char (&static_feature)[N]) {
        return not_implemented(position, std::string_view(static_feature, N - 1));
    }
    template <size_t N>
    static ParseError import(CodeRange position, const char (&static_text)[N]) {
        return import(position, std::string_view(static_text, N - 1));
    }
    static ParseError import(CodeRange position, std::string text) {
        return ParseError(Kind::Import, position, std::move(text));
    }
    static ParseError too_deeply_nested(CodeRange position) { return syntax(position, kTooDeeplyNested); }

    Kind kind() const { return kind_; }
    const CodeRange& position() const { return position_; }
    // The message, or for NotImplemented the feature text.
    std::string_view text() const {
        return std::visit([](const auto& t) { return std::string_view(t); }, text_);
    }
    bool text_is_static() const { return std::holds_alternative<std::string_view>(text_); }
    // The message the exception carries: for NotImplemented the prefix and the feature.
    std::string message() const;

    // The exception for the host: SyntaxError (frame name hidden), NotImplementedError or
    // ImportError (caret hidden), with one frame into `file_name` built from `source`.
    struct Exception {
        types::ExcType exc_type;
        std::string message;
        types::StackFrame frame;
    };
    Exception into_exception(std::string_view file_name, std::string_view source) &&;
    // The same with the frame as a one-frame traceback.
    types::RaisedException into_host_exception(std::string_view file_name, std::string_view source) &&;
    // For source compiled inside a run (frozen modules, exec and eval of strings): a SyntaxError
    // with " (<string>, line N)" after the message and no frame; the other two with a
    // "<string>" frame.
    RunError into_run_error(std::string_view source) &&;

    bool operator==(const ParseError& other) const {
        return kind_ == other.kind_ && position_ == other.position_ && text() == other.text();
    }

private:
    ParseError(Kind kind, CodeRange position, std::string_view text)
        : kind_(kind), position_(position), text_(text) {}
    ParseError(Kind kind, CodeRange position, std::string text)
        : kind_(kind), position_(position), text_(std::move(text)) {}

    Kind kind_;
    CodeRange position_;
    std::variant<std::string_view, std::string> text_;
};

// A catchable error for a compile-time error of source given as text: the exception with a
// "<string>" frame at the range (with its preview; the caret hidden for ImportError and
// ModuleNotFoundError), kept as the error's snippet frame.
RunError exception_with_snippet_frame(SimpleException exc, uint32_t start_byte, uint32_t end_byte,
                                      std::string_view source);

}  // namespace orvik

#include "orvik_run/traceback.h"

#include "orvik_run/py_text.h"
#include "yarl_python_parser/parser.h"

namespace orvik_run {

namespace {

constexpr std::string_view kInputPrefix = "<python-input-";

std::u32string repeat(char32_t c, int64_t n) {
    return n > 0 ? std::u32string(static_cast<size_t>(n), c) : std::u32string();
}

// Python's s[start:stop] for non-negative bounds.
std::u32string_view slice(std::u32string_view s, int64_t start, int64_t stop) {
    size_t a = static_cast<size_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(s.size())));
    size_t b = static_cast<size_t>(std::clamp<int64_t>(stop, 0, static_cast<int64_t>(s.size())));
    return b > a ? s.substr(a, b - a) : std::u32string_view();
}

// The UTF-8 byte offset of the first `column - 1` characters of the line.
int64_t byte_column(std::u32string_view line, uint32_t column) {
    size_t chars = std::min<size_t>(column > 0 ? column - 1 : 0, line.size());
    return static_cast<int64_t>(u32_to_utf8(line.substr(0, chars)).size());
}

// One frame as the traceback module summarises it.
struct FrameSummary {
    std::string filename;
    uint32_t lineno = 0;
    std::string name;
    std::u32string line;  // with its line break, or empty
    std::optional<uint32_t> end_lineno;
    std::optional<int64_t> colno;      // UTF-8 byte offsets
    std::optional<int64_t> end_colno;
};

std::string format_frame_summary(const FrameSummary& frame) {
    std::string row = "  File \"" + frame.filename + "\", line " + std::to_string(frame.lineno) +
                      ", in " + frame.name + "\n";
    std::u32string_view stripped = py_strip(frame.line);
    if (stripped.empty()) return row;
    row += "    " + u32_to_utf8(stripped) + "\n";
    const std::u32string_view original = frame.line;
    const int64_t stripped_len = static_cast<int64_t>(stripped.size());
    const int64_t stripped_characters = static_cast<int64_t>(original.size()) - stripped_len;
    if (!frame.colno || !frame.end_colno) return row;
    int64_t start_offset =
        static_cast<int64_t>(byte_offset_to_character_offset(original, *frame.colno)) + 1;
    int64_t end_offset =
        static_cast<int64_t>(byte_offset_to_character_offset(original, *frame.end_colno)) + 1;
    std::optional<CaretAnchors> anchors;
    if (frame.end_lineno && frame.lineno == *frame.end_lineno)
        anchors = caret_anchors(slice(original, start_offset - 1, end_offset - 1));
    else
        end_offset = stripped_characters + stripped_len;
    const int64_t left = anchors ? static_cast<int64_t>(anchors->left_end) : 0;
    const int64_t right = anchors ? static_cast<int64_t>(anchors->right_start) : 0;
    if (end_offset - start_offset < stripped_len || (anchors && right - left > 0)) {
        std::u32string carets = U"    " + repeat(U' ', start_offset - stripped_characters);
        if (anchors) {
            carets += repeat(U'~', left);
            carets += repeat(U'^', right - left);
            carets += repeat(U'~', end_offset - start_offset - right);
        } else {
            carets += repeat(U'^', end_offset - start_offset);
        }
        row += u32_to_utf8(carets) + "\n";
    }
    return row;
}

// StackSummary.format: a frame repeated more than three times in a row is shown three times,
// then counted.
std::string format_stack(const std::vector<FrameSummary>& frames) {
    constexpr int kRecursiveCutoff = 3;
    std::string out;
    const FrameSummary* last = nullptr;
    int count = 0;
    auto repeated_line = [&] {
        if (count <= kRecursiveCutoff) return;
        int more = count - kRecursiveCutoff;
        out += "  [Previous line repeated " + std::to_string(more) + " more time" +
               (more > 1 ? "s" : "") + "]\n";
    };
    for (const FrameSummary& frame : frames) {
        std::string formatted = format_frame_summary(frame);
        if (!last || last->filename != frame.filename || last->lineno != frame.lineno ||
            last->name != frame.name) {
            repeated_line();
            last = &frame;
            count = 0;
        }
        ++count;
        if (count > kRecursiveCutoff) continue;
        out += formatted;
    }
    repeated_line();
    return out;
}

// TracebackException's form of a syntax error: where, the line and its carets, then the
// message.
std::string format_syntax_error(std::string_view type, std::optional<std::string> message,
                                const std::string& filename, uint32_t lineno,
                                const std::optional<std::u32string>& text, int64_t offset,
                                int64_t end_offset) {
    std::string out = "  File \"" + (filename.empty() ? std::string("<string>") : filename) +
                      "\", line " + std::to_string(lineno) + "\n";
    if (text) {
        std::u32string_view rtext = *text;
        while (!rtext.empty() && rtext.back() == U'\n')
            rtext.remove_suffix(1);
        std::u32string_view ltext = rtext;
        while (!ltext.empty() && (ltext.front() == U' ' || ltext.front() == U'\n' ||
                                  ltext.front() == U'\f'))
            ltext.remove_prefix(1);
        const int64_t spaces = static_cast<int64_t>(rtext.size() - ltext.size());
        out += "    " + u32_to_utf8(ltext) + "\n";
        if (end_offset == 0) end_offset = offset;
        if (offset == end_offset || end_offset == -1) end_offset = offset + 1;
        const int64_t colno = offset - 1 - spaces;
        const int64_t end_colno = end_offset - 1 - spaces;
        if (colno >= 0) {
            std::u32string caretspace;
            for (char32_t c : slice(ltext, 0, colno))
                caretspace += py_isspace(c) ? c : U' ';
            out += "    " + u32_to_utf8(caretspace) + u32_to_utf8(repeat(U'^', end_colno - colno)) +
                   "\n";
        }
    }
    std::string msg = message && !message->empty() ? *message : "<no detail available>";
    out += std::string(type) + ": " + msg + "\n";
    return out;
}

}  // namespace

SourceLines::SourceLines(std::string display_name, std::string_view source)
    : display_name_(std::move(display_name)), lines_(py_splitlines(utf8_to_u32(source))) {}

std::string SourceLines::file_name(const wire::StackFrame& frame) const {
    if (display_name_ && !display_name_->empty() && frame.filename.starts_with(kInputPrefix))
        return *display_name_;
    return frame.filename;
}

std::optional<std::u32string> SourceLines::line(const wire::StackFrame& frame,
                                                uint32_t number) const {
    if (lines_ && frame.filename.starts_with(kInputPrefix)) {
        if (number > 0 && number <= lines_->size()) return (*lines_)[number - 1];
        return std::nullopt;
    }
    if (number == frame.start.line && frame.preview_line) return utf8_to_u32(*frame.preview_line);
    return std::nullopt;
}

std::optional<CaretAnchors> caret_anchors(std::u32string_view segment) {
    const std::string source = u32_to_utf8(segment);
    // CPython refuses to parse source text holding a NUL character.
    if (source.find('\0') != std::string::npos) return std::nullopt;
    yarl::parser::Parser parser(source, yarl::parser::ParseOptions{});
    auto parsed = std::move(parser).parse().try_into_module();
    if (!parsed || !parsed->errors().empty() || !parsed->unsupported_syntax_errors().empty())
        return std::nullopt;
    const auto& body = parsed->syntax().body;
    if (body.size() != 1 || !body[0].is<yarl::ast::StmtExpr>()) return std::nullopt;
    yarl::ast::Expr expr = body[0].as<yarl::ast::StmtExpr>()->value;
    auto normalize = [&](int64_t offset) {
        return byte_offset_to_character_offset(segment, offset);
    };
    if (expr.is<yarl::ast::ExprBinOp>()) {
        const auto* binop = expr.as<yarl::ast::ExprBinOp>();
        const int64_t left_end = binop->left.range().end().raw;
        const int64_t right_start = binop->right.range().start().raw;
        std::u32string_view operator_str =
            slice(segment, static_cast<int64_t>(normalize(left_end)),
                  static_cast<int64_t>(normalize(right_start)));
        const int64_t operator_offset =
            static_cast<int64_t>(operator_str.size() - py_lstrip(operator_str).size());
        const int64_t left_anchor = left_end + operator_offset;
        int64_t right_anchor = left_anchor + 1;
        if (operator_offset + 1 < static_cast<int64_t>(operator_str.size()) &&
            !py_isspace(operator_str[static_cast<size_t>(operator_offset + 1)]))
            ++right_anchor;
        return CaretAnchors{normalize(left_anchor), normalize(right_anchor)};
    }
    if (expr.is<yarl::ast::ExprSubscript>()) {
        const auto* subscript = expr.as<yarl::ast::ExprSubscript>();
        return CaretAnchors{normalize(subscript->value.range().end().raw),
                            normalize(subscript->slice.range().end().raw + 1)};
    }
    return std::nullopt;
}

std::string format_exception(const wire::RaisedException& exception, const SourceLines& sources) {
    std::vector<wire::StackFrame> frames = exception.traceback;
    std::optional<wire::StackFrame> syntax;
    if (!frames.empty() && frames.back().hide_frame_name) {
        syntax = std::move(frames.back());
        frames.pop_back();
    }
    std::vector<FrameSummary> summaries;
    for (const wire::StackFrame& frame : frames) {
        std::optional<std::u32string> line = sources.line(frame, frame.start.line);
        FrameSummary summary;
        if (line && !frame.hide_caret) {
            std::optional<std::u32string> end_line =
                frame.end.line != frame.start.line ? sources.line(frame, frame.end.line) : line;
            summary.end_lineno = frame.end.line;
            summary.colno = byte_column(*line, frame.start.column);
            summary.end_colno = byte_column(end_line ? *end_line : U"", frame.end.column);
        }
        summary.filename = sources.file_name(frame);
        summary.lineno = frame.start.line;
        summary.name = frame.frame_name ? *frame.frame_name : "<module>";
        // CPython's printer counts the line's break among the characters it strips.
        summary.line = line ? *line + U"\n" : U"";
        summaries.push_back(std::move(summary));
    }
    std::string text;
    if (!summaries.empty()) text = "Traceback (most recent call last):\n" + format_stack(summaries);
    const std::optional<std::string>& message = exception.message;
    const std::string& type = exception.exc_type;
    if (syntax && (type == "SyntaxError" || type == "IndentationError" || type == "TabError")) {
        text += format_syntax_error(type, message, sources.file_name(*syntax), syntax->start.line,
                                    sources.line(*syntax, syntax->start.line), syntax->start.column,
                                    syntax->end.column);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    if (syntax) {
        // A frame without a name that is not a syntax error's: shown like any other.
        FrameSummary summary;
        summary.filename = sources.file_name(*syntax);
        summary.lineno = syntax->start.line;
        summary.name = "<module>";
        std::optional<std::u32string> line = sources.line(*syntax, syntax->start.line);
        summary.line = (line ? *line : U"") + U"\n";
        if (summaries.empty()) text += "Traceback (most recent call last):\n";
        text += format_stack({summary});
    }
    if (message && !message->empty())
        text += type + ": " + *message;
    else
        text += type;
    return text;
}

}  // namespace orvik_run

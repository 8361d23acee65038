// The code style of one Python source, so that text written into it (an inserted import, a
// generated expression, a fix) looks like its surroundings: the indentation unit and the
// preferred quote, detected from the tokens at construction, and the line ending, detected
// from the text on first request.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "yarl_python_ast/literals.h"
#include "yarl_python_ast/tokens.h"

namespace yarl::codegen {

using ast::Quote;

enum class LineEnding : uint8_t { Lf = 0, Cr = 1, CrLf = 2 };

// "\n", "\r" or "\r\n".
std::string_view line_ending_text(LineEnding ending);

// The whitespace of one indentation level.
class Indentation {
public:
    explicit Indentation(std::string text) : text_(std::move(text)) {}
    std::string_view as_str() const { return text_; }
    bool operator==(const Indentation&) const = default;

private:
    std::string text_;
};

class Stylist {
public:
    // From a parse's tokens (in source order) and the text they were made from; the result
    // views the text until it is detached.
    static Stylist detect(std::span<const ast::Token> tokens, std::string_view source);
    static Stylist detect(const ast::Tokens& tokens, std::string_view source) { return detect(tokens.all(), source); }

    Stylist(Stylist&& other) noexcept;
    Stylist& operator=(Stylist&& other) noexcept;

    const Indentation& indentation() const { return indentation_; }
    Quote quote() const { return quote_; }
    // The first line break of the text decides; a text without one gives CR LF. Detected on
    // the first call (the text is scanned once) and kept.
    LineEnding line_ending() const;
    // A copy that owns everything it needs: the line ending is detected now if it was not yet.
    Stylist into_detached() &&;
    bool is_detached() const { return source_.data() == nullptr; }

private:
    static constexpr uint8_t kUnknown = 0xFF;
    Stylist(Indentation indentation, std::string_view source, Quote quote)
        : indentation_(std::move(indentation)), source_(source), quote_(quote) {}

    Indentation indentation_;
    std::string_view source_;  // null once detached
    mutable std::atomic<uint8_t> line_ending_{kUnknown};
    Quote quote_;
};

// The first line break decides: LF, CR LF, or CR; none at all gives CR LF.
LineEnding detect_line_ending(std::string_view source);

}  // namespace yarl::codegen

#include "yarl_python_codegen/stylist.h"

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"
#include "yarl_source_file/line_text.h"

namespace yarl::codegen {

using ast::Token;
using ast::TokenFlags;
using ast::TokenKind;

std::string_view line_ending_text(LineEnding ending) {
    switch (ending) {
        case LineEnding::Lf: return "\n";
        case LineEnding::Cr: return "\r";
        case LineEnding::CrLf: return "\r\n";
    }
    ORVIK_UNREACHABLE("line ending {}", static_cast<int>(ending));
}

LineEnding detect_line_ending(std::string_view source) {
    size_t at = source.find_first_of("\r\n");
    if (at == std::string_view::npos) return LineEnding::CrLf;
    if (source[at] == '\n') return LineEnding::Lf;
    return at + 1 < source.size() && source[at + 1] == '\n' ? LineEnding::CrLf : LineEnding::Cr;
}

namespace {

// The leading white space of a line (Unicode White_Space, counted in bytes), when the line
// holds something else after it.
std::string_view leading_white_space(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        size_t next = i;
        char32_t c = ucd::decode_utf8(line, next);
        if (!ucd::latest().is_white_space(c)) return line.substr(0, i);
        i = next;
    }
    return {};  // white space only
}

Indentation detect_indentation(std::span<const Token> tokens, std::string_view source) {
    for (const Token& t : tokens) {
        if (t.kind != TokenKind::Indent) continue;
        std::string_view text = t.range.slice(source);
        if (size_t ff = text.rfind('\f'); ff != std::string_view::npos) text = text.substr(ff + 1);
        return Indentation(std::string(text));
    }
    for (const Token& t : tokens) {
        if (t.kind != TokenKind::NonLogicalNewline) continue;
        std::string_view white = leading_white_space(source_file::line_text_at(source, t.range.end()));
        if (!white.empty()) return Indentation(std::string(white));
    }
    return Indentation("    ");
}

Quote detect_quote(std::span<const Token> tokens) {
    for (const Token& t : tokens) {
        bool plain_single_line = t.kind == TokenKind::String && !t.flags.contains(TokenFlags::TRIPLE_QUOTED_STRING);
        if (plain_single_line || t.kind == TokenKind::FStringStart)
            return t.flags.contains(TokenFlags::DOUBLE_QUOTES) ? Quote::Double : Quote::Single;
    }
    return Quote::Double;
}

}  // namespace

Stylist Stylist::detect(std::span<const Token> tokens, std::string_view source) {
    return Stylist(detect_indentation(tokens, source), source, detect_quote(tokens));
}

Stylist::Stylist(Stylist&& other) noexcept
    : indentation_(std::move(other.indentation_)),
      source_(other.source_),
      line_ending_(other.line_ending_.load(std::memory_order_acquire)),
      quote_(other.quote_) {}

Stylist& Stylist::operator=(Stylist&& other) noexcept {
    indentation_ = std::move(other.indentation_);
    source_ = other.source_;
    line_ending_.store(other.line_ending_.load(std::memory_order_acquire), std::memory_order_release);
    quote_ = other.quote_;
    return *this;
}

// Several threads asking at once may each scan the text; they store the same value.
LineEnding Stylist::line_ending() const {
    uint8_t known = line_ending_.load(std::memory_order_acquire);
    if (known != kUnknown) return static_cast<LineEnding>(known);
    ORVIK_ASSERT(!is_detached());
    LineEnding detected = detect_line_ending(source_);
    line_ending_.store(static_cast<uint8_t>(detected), std::memory_order_release);
    return detected;
}

Stylist Stylist::into_detached() && {
    LineEnding ending = line_ending();
    Stylist detached(std::move(indentation_), std::string_view(), quote_);
    detached.line_ending_.store(static_cast<uint8_t>(ending), std::memory_order_relaxed);
    return detached;
}

}  // namespace yarl::codegen

// Escaped bodies of Python string and bytes literals.
//
// An escaper measures a value first: it chooses the quote, and computes the length of the
// escaped body, so that a caller can reserve the space and copy a value that needs no escape in
// one piece. Printable characters stay as they are; tab, line feed and carriage return become
// "\t", "\n", "\r"; the backslash and the chosen quote get a backslash; every other character
// becomes "\x", "\u" or "\U" with lowercase, zero-padded hexadecimal digits.
//
// A character is printable when it is ASCII from U+0020 to U+007E, or non-ASCII and of no
// general category Cn, Zs, Zl, Zp, Cc, Cf, Co, Cs.
//
// For texts shown to people, the ambiguity escapes also escape printable characters that would
// be invisible or would merge with an escape sequence, a quote or their neighbours (combining
// marks after an escape, default-ignorable characters, characters that normalisation would
// change, prepended characters before an escape or the closing quote).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/literals.h"
#include "yarl_python_ast/node.h"

namespace yarl::literal {

using ast::Quote;

// Receives text; false refuses it, which ends the writing at once.
using TextSink = ast::FunctionRef<bool(std::string_view)>;

// The quote a literal uses, and how many quote characters must then be escaped: the other quote
// exactly when the value holds the preferred one and not the other; otherwise the preferred
// one, whose occurrences are escaped.
struct QuoteChoice {
    Quote quote;
    uint64_t escaped_quotes;
    constexpr bool operator==(const QuoteChoice&) const = default;
};
QuoteChoice choose_quote(uint64_t single_quotes, uint64_t double_quotes, Quote preferred);

// The result of measuring: the chosen quote and the byte length of the escaped body without
// prefix and quotes; absent when the measurement overflowed (which only disables the fast
// path).
struct LiteralLayout {
    Quote quote;
    std::optional<uint64_t> escaped_len;
};

constexpr char quote_char(Quote q) { return q == Quote::Double ? '"' : '\''; }

// Whether the bytes are well-formed UTF-8 (no surrogates, nothing above U+10FFFF, shortest
// forms only).
bool is_valid_utf8(std::string_view bytes);

class StrEscaper {
public:
    // Measures `text` (UTF-8) with `preferred` as the preferred quote.
    StrEscaper(std::string_view text, Quote preferred);
    // The same measurement, keeping `quote` whatever the counts.
    static StrEscaper with_fixed_quote(std::string_view text, Quote quote);
    // Adds the ambiguity escapes (once; an escaper that has them is returned as it is).
    StrEscaper with_ambiguity_escapes() &&;

    std::string_view text() const { return text_; }
    const LiteralLayout& layout() const { return layout_; }
    // The offsets of the printable characters that are escaped nonetheless; absent until the
    // ambiguity escapes ran (and for an all-ASCII text).
    const std::optional<std::vector<uint32_t>>& forced() const { return forced_; }
    // The body is the text itself.
    bool is_unchanged() const { return layout_.escaped_len == text_.size(); }

    // Writes the escaped body; false at the sink's first refusal.
    bool write_body(TextSink sink) const;
    void write_body(std::string& out) const;

private:
    StrEscaper(std::string_view text, Quote quote, bool fixed);
    std::string_view text_;
    LiteralLayout layout_;
    std::optional<std::vector<uint32_t>> forced_;
};

class BytesEscaper {
public:
    BytesEscaper(std::span<const uint8_t> bytes, Quote preferred);
    BytesEscaper(std::string_view bytes, Quote preferred)
        : BytesEscaper(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                       preferred) {}

    std::span<const uint8_t> bytes() const { return bytes_; }
    const LiteralLayout& layout() const { return layout_; }
    // The body is the bytes themselves (then printable ASCII).
    bool is_unchanged() const { return layout_.escaped_len == bytes_.size(); }

    bool write_body(TextSink sink) const;
    void write_body(std::string& out) const;

private:
    std::span<const uint8_t> bytes_;
    LiteralLayout layout_;
};

// The whole literal: the quote (three of them when `triple_quoted`), the body, the quote again;
// for bytes a "b" first. Triple quotes change only the delimiters.
struct StrLiteralDisplay {
    const StrEscaper& escaper;
    bool triple_quoted = false;

    bool write(TextSink sink) const;
    std::string to_string() const;
};

struct BytesLiteralDisplay {
    const BytesEscaper& escaper;
    bool triple_quoted = false;

    bool write(TextSink sink) const;
    std::string to_string() const;
};

}  // namespace yarl::literal

// Text forms of values, byte for byte as Python shows them: the repr of a text, of bytes, of a
// float and of a complex number, and the text of a 16-byte identifier. Also the quoted form that
// messages use to embed a text ("a" in double quotes with backslash escapes).
//
// Writers write into a `TextSink` and stop at its first failure, returning false; writing into a
// `StringSink` cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orvik::types {

class TextSink {
  public:
    // Appends `text`; false when the sink refuses it.
    [[nodiscard]] virtual bool write(std::string_view text) = 0;

  protected:
    ~TextSink() = default;
};

class StringSink final : public TextSink {
  public:
    explicit StringSink(std::string& out) : out_(out) {}
    [[nodiscard]] bool write(std::string_view text) override {
        out_.append(text);
        return true;
    }

  private:
    std::string& out_;
};

// A text of at most 32 bytes on the stack; a write past that fails and leaves it unchanged.
class FixedTextBuffer final : public TextSink {
  public:
    static constexpr size_t kCapacity = 32;
    [[nodiscard]] bool write(std::string_view text) override;
    std::string_view view() const { return std::string_view(bytes_.data(), len_); }
    size_t size() const { return len_; }

  private:
    std::array<char, kCapacity> bytes_{};
    size_t len_ = 0;
};

using Uuid = std::array<uint8_t, 16>;

[[nodiscard]] bool repr_str(std::string_view text, TextSink& sink);
[[nodiscard]] bool repr_bytes(std::span<const uint8_t> bytes, TextSink& sink);
[[nodiscard]] inline bool repr_bytes(std::string_view bytes, TextSink& sink) {
    return repr_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      sink);
}
// The display form of a value that holds a text or bytes: the text through `repr_str`, bytes as
// `repr_bytes` writes them.
[[nodiscard]] bool repr_text_or_bytes(std::string_view data, bool is_bytes, TextSink& sink);
// One part of a complex number: `float_repr` without a final ".0", with "+" in front when
// `with_sign` is set and the text does not start with "-".
[[nodiscard]] bool repr_complex_part(double value, bool with_sign, TextSink& sink);

[[nodiscard]] bool float_repr(double value, TextSink& sink);
[[nodiscard]] bool complex_repr(double real, double imag, TextSink& sink);
[[nodiscard]] bool uuid_text(const Uuid& id, TextSink& sink);

// Conveniences over a fresh text.
std::string float_repr_string(double value);
std::string complex_repr_string(double real, double imag);
std::string str_repr_string(std::string_view text);
std::string bytes_repr_string(std::span<const uint8_t> bytes);
inline std::string bytes_repr_string(std::string_view bytes) {
    return bytes_repr_string(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
std::string uuid_string(const Uuid& id);

// A float in plain decimal notation with the fewest digits that read back to it: no exponent, no
// fraction when integral ("-1", "0.5", "0.0000001"); "NaN", "inf" and "-inf".
std::string float_plain_decimal(double value);

// A text in double quotes, as messages quote names and paths: `"` and `\` get a backslash; tab,
// carriage return, line feed and NUL appear as \t, \r, \n and \0; other non-printable and
// combining characters as \u{hex digits}.
std::string debug_quoted_str(std::string_view text);
// One character in single quotes with the same escapes (`'` instead of `"` gets a backslash).
std::string debug_quoted_char(char32_t c);

// Formats as the Python repr of the text it holds.
struct StrRepr {
    std::string_view text;
};

}  // namespace orvik::types

template <>
struct fmt::formatter<orvik::types::StrRepr> : fmt::formatter<std::string_view> {
    auto format(const orvik::types::StrRepr& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(orvik::types::str_repr_string(value.text),
                                                        ctx);
    }
};

// A streaming JSON writer with the exact layout of the machine-readable formats. Members are
// written in the order the caller writes them.
//
// Compact: no blank or line break between tokens. Pretty: every element and member on its own
// line, indented two spaces per level, ": " between a key and its value, "[]" and "{}" for empty
// containers, no line break after the last bracket. Strings escape the quotation mark, the
// backslash, "\b", "\f", "\n", "\r", "\t" and the other characters below 0x20 as "\u00xx" (lower
// case); everything else, non-ASCII included, is written as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yarl::diagnostics {

class JsonWriter {
  public:
    enum class Layout : uint8_t { Compact, Pretty };

    JsonWriter(std::string& out, Layout layout) : out_(out), pretty_(layout == Layout::Pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the open object; its value follows.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(uint64_t value);
    void null();
    void optional_string(const std::optional<std::string_view>& text);
    void optional_number(const std::optional<uint64_t>& value);

  private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void newline_indent(size_t depth);

    std::string& out_;
    bool pretty_;
    std::vector<size_t> counts_;  // values written in each open container
    bool after_key_ = false;
};

void append_json_string(std::string& out, std::string_view text);

}  // namespace yarl::diagnostics

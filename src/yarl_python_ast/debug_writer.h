// The debug text of syntax-tree values.
//
// Records print as `Type { field: value, ... }`, enumerations that carry a node as
// `Variant(...)`, lists as `[a, b]`, optional values as `Some(...)` or `None`, plain
// enumeration members by name. The pretty form puts every field and list item on a line of
// its own, indented by four spaces, each followed by a comma. With `hex`, integers print in
// lowercase hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yarl::ast {

struct DebugStyle {
    bool pretty = false;
    bool hex = false;
};

class DebugWriter {
public:
    explicit DebugWriter(std::string& out, DebugStyle style = {}) : out_(out), style_(style) {}

    bool pretty() const { return style_.pretty; }
    bool hex() const { return style_.hex; }

    void raw(std::string_view text) { out_.append(text); }

    // `Name { a: 1, b: 2 }`: call field() before each value.
    void begin_struct(std::string_view name);
    void field(std::string_view name);
    void end_struct();

    // `Name(a, b)`: call item() before each value.
    void begin_tuple(std::string_view name);
    void end_tuple();

    // `[a, b]`: call item() before each value.
    void begin_list();
    void end_list();

    void item();

    void unsigned_int(uint64_t value);
    void signed_int(int64_t value);
    void boolean(bool value) { raw(value ? "true" : "false"); }
    // Shortest text that reads back as the same double: 1.0, 0.1, 1e16, 1e-5, NaN, inf.
    void float64(double value);
    // The text between double quotes, with quotes, backslashes and control characters
    // escaped.
    void quoted(std::string_view text);

private:
    enum class Frame : uint8_t { Struct, Tuple, List };
    struct Open {
        Frame frame;
        uint32_t items;
    };
    void newline_indent(size_t depth);

    std::string& out_;
    DebugStyle style_;
    std::vector<Open> open_;
};

// The debug text of any value that has a `debug(DebugWriter&, const T&)` overload.
template <class T>
std::string debug_string(const T& value, DebugStyle style = {}) {
    std::string out;
    DebugWriter w(out, style);
    debug(w, value);
    return out;
}

}  // namespace yarl::ast

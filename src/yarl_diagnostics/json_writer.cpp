#include "yarl_diagnostics/json_writer.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace yarl::diagnostics {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the pending stretch that needs no escape
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

void JsonWriter::newline_indent(size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (counts_.empty()) return;  // the outermost value
    if (counts_.back()++ > 0) out_ += ',';
    if (pretty_) newline_indent(counts_.size());
}

void JsonWriter::open(char bracket) {
    before_value();
    out_ += bracket;
    counts_.push_back(0);
}

void JsonWriter::close(char bracket) {
    ORVIK_ASSERT(!counts_.empty() && !after_key_);
    size_t count = counts_.back();
    counts_.pop_back();
    if (pretty_ && count > 0) newline_indent(counts_.size());
    out_ += bracket;
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    ORVIK_ASSERT(!after_key_);
    before_value();
    append_json_string(out_, name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::number(uint64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::optional_string(const std::optional<std::string_view>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void JsonWriter::optional_number(const std::optional<uint64_t>& value) {
    if (value) {
        number(*value);
    } else {
        null();
    }
}

}  // namespace yarl::diagnostics

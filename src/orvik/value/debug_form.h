// Debug forms of the interpreter's data: the texts that internal-error stops embed and that
// diagnosis prints. One convention for every type:
//
//   record         Name { a: 1, b: true }
//   wrapper/tuple  HeapId(7), Int(3), U16U8(3, 4)
//   unit variant   None
//   optional       None / Some(x)
//   list           [1, 2]
//   booleans true/false, integers in decimal, texts double-quoted with escapes.
//
// The alternate (pretty) form puts every field or item on its own line, indented by four blanks
// and followed by a comma, with the closing brace, parenthesis or bracket on a line of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvik/bytecode/op.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/module_functions.h"
#include "orvik/parse/parse_error.h"
#include "orvik/source/code_range.h"
#include "orvik/value/value.h"

namespace orvik {

// Where a debug form is written, with the alternate flag.
class DebugOut {
public:
    explicit DebugOut(bool alternate = false) : alternate_(alternate) {}
    bool alternate() const { return alternate_; }
    void write(std::string_view s) { text_.append(s); }
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

    // Writes `f(out)` as one nested item: as it is in the plain form, indented by four blanks in
    // the alternate form.
    template <class F>
    void nested(F&& f) {
        if (!alternate_) {
            f(*this);
            return;
        }
        DebugOut inner(true);
        f(inner);
        append_indented(inner.text_);
    }

private:
    void append_indented(std::string_view s);
    bool alternate_;
    std::string text_;
};

// The brackets of a record, tuple or list. `item` writes one field or element; `finish` closes.
class DebugGroup {
public:
    enum class Shape : uint8_t { Record, Tuple, List };
    DebugGroup(DebugOut& out, std::string_view name, Shape shape);

    template <class F>
    DebugGroup& item(F&& f) {
        open_item();
        out_.nested(std::forward<F>(f));
        close_item();
        return *this;
    }
    template <class F>
    DebugGroup& field(std::string_view name, F&& f) {
        open_item();
        out_.nested([&](DebugOut& o) {
            o.write(name);
            o.write(": ");
            f(o);
        });
        close_item();
        return *this;
    }
    void finish();

private:
    void open_item();
    void close_item();
    DebugOut& out_;
    Shape shape_;
    bool empty_ = true;
};

inline DebugGroup debug_record(DebugOut& out, std::string_view name) {
    return DebugGroup(out, name, DebugGroup::Shape::Record);
}
inline DebugGroup debug_tuple(DebugOut& out, std::string_view name) {
    return DebugGroup(out, name, DebugGroup::Shape::Tuple);
}
inline DebugGroup debug_list(DebugOut& out) { return DebugGroup(out, {}, DebugGroup::Shape::List); }

// Leaves.
void debug_fmt(DebugOut& out, bool b);
void debug_fmt(DebugOut& out, uint64_t n);
void debug_fmt(DebugOut& out, int64_t n);
inline void debug_fmt(DebugOut& out, uint32_t n) { debug_fmt(out, uint64_t{n}); }
inline void debug_fmt(DebugOut& out, uint16_t n) { debug_fmt(out, uint64_t{n}); }
inline void debug_fmt(DebugOut& out, uint8_t n) { debug_fmt(out, uint64_t{n}); }
void debug_fmt(DebugOut& out, std::string_view text);  // quoted
inline void debug_fmt(DebugOut& out, const std::string& text) { debug_fmt(out, std::string_view(text)); }

template <class T>
void debug_fmt(DebugOut& out, const std::optional<T>& v) {
    if (!v) {
        out.write("None");
        return;
    }
    debug_tuple(out, "Some").item([&](DebugOut& o) { debug_fmt(o, *v); }).finish();
}
template <class T>
void debug_fmt(DebugOut& out, std::span<const T> items) {
    DebugGroup g = debug_list(out);
    for (const T& x : items) g.item([&](DebugOut& o) { debug_fmt(o, x); });
    g.finish();
}

// Identifiers: "HeapId(7)".
void debug_fmt(DebugOut& out, HeapId id);
void debug_fmt(DebugOut& out, StringId id);
void debug_fmt(DebugOut& out, BytesId id);
void debug_fmt(DebugOut& out, LongIntId id);
void debug_fmt(DebugOut& out, FunctionId id);
// A node of the value graph and a jump offset of the bytecode.
void debug_node_id(DebugOut& out, uint32_t id);
void debug_relative_offset(DebugOut& out, int32_t offset);

// The interpreter's value, by its seventeen variants: "None", "Int(3)", "Ref(HeapId(5))",
// "Builtin(Function(Len))", "Marker(Missing)", "Property(Os(GetEnviron))",
// "ModuleFunction(Math(Sqrt))", "InlineString(InlineStr { tag: 2, bytes: [...15 numbers] })".
void debug_fmt(DebugOut& out, const Value& v);
// The member of a builtin: "Function(Len)", "Type(KeyError)".
void debug_builtin(DebugOut& out, uint8_t variant, uint32_t id);
// A module function: "Math(Sqrt)", "Dataclasses(Configured(DataclassOptions { eq: true, frozen: false }))".
void debug_module_function(DebugOut& out, uint8_t module, uint32_t function);
void debug_fmt(DebugOut& out, DataclassOptions options);

void debug_fmt(DebugOut& out, ExcType type);
// "CodeRange{filename: StringId(200), start_byte: 4, end_byte: 9}".
void debug_fmt(DebugOut& out, const CodeRange& range);
void debug_fmt(DebugOut& out, const types::CodeLoc& loc);
void debug_fmt(DebugOut& out, const types::StackFrame& frame);
void debug_fmt(DebugOut& out, const RawStackFrame& frame);
void debug_fmt(DebugOut& out, const ExceptionChain& chain);
void debug_fmt(DebugOut& out, const types::ExcData& data);
void debug_fmt(DebugOut& out, const SimpleException& exc);
void debug_fmt(DebugOut& out, const ExceptionRaise& raise);
void debug_fmt(DebugOut& out, const RunError& error);
// "Syntax { msg: \"...\", position: CodeRange{...} }", likewise NotImplemented and Import.
void debug_fmt(DebugOut& out, const ParseError& error);
void debug_fmt(DebugOut& out, OperandForm form);
void debug_fmt(DebugOut& out, const Operand& operand);

// The debug form of anything above as a string.
template <class T>
std::string debug_string(const T& x, bool alternate = false) {
    DebugOut out(alternate);
    debug_fmt(out, x);
    return out.take();
}

}  // namespace orvik

#include "orvik/value/debug_form.h"

#include <fmt/format.h>

#include <array>

#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/static_strings.h"
#include "orvik_types/format.h"
#include "orvik_types/names.h"

namespace orvik {

void DebugOut::append_indented(std::string_view s) {
    for (char c : s) {
        text_.push_back(c);
        if (c == '\n') text_.append("    ");
    }
}

DebugGroup::DebugGroup(DebugOut& out, std::string_view name, Shape shape) : out_(out), shape_(shape) {
    out_.write(name);
}

void DebugGroup::open_item() {
    if (empty_) {
        out_.write(shape_ == Shape::Record ? (out_.alternate() ? " {\n    " : " { ") : shape_ == Shape::Tuple ? "(" : "[");
        if (shape_ != Shape::Record && out_.alternate()) out_.write("\n    ");
        empty_ = false;
    } else if (out_.alternate()) {
        out_.write("    ");
    } else {
        out_.write(", ");
    }
}

void DebugGroup::close_item() {
    if (out_.alternate()) out_.write(",\n");
}

void DebugGroup::finish() {
    const char* close = shape_ == Shape::Record ? "}" : shape_ == Shape::Tuple ? ")" : "]";
    if (empty_) {
        // A record without fields is its name alone; an empty list is "[]".
        if (shape_ == Shape::List) out_.write("[]");
        if (shape_ == Shape::Tuple) out_.write("()");
        return;
    }
    if (!out_.alternate() && shape_ == Shape::Record) out_.write(" ");
    out_.write(close);
}

void debug_fmt(DebugOut& out, bool b) { out.write(b ? "true" : "false"); }
void debug_fmt(DebugOut& out, uint64_t n) { out.write(fmt::format("{}", n)); }
void debug_fmt(DebugOut& out, int64_t n) { out.write(fmt::format("{}", n)); }
void debug_fmt(DebugOut& out, std::string_view text) { out.write(types::debug_quoted_str(text)); }

namespace {

void wrapper(DebugOut& out, std::string_view name, uint64_t n) { out.write(fmt::format("{}({})", name, n)); }

template <class F>
void one(DebugOut& out, std::string_view name, F&& f) {
    debug_tuple(out, name).item(std::forward<F>(f)).finish();
}

std::string_view builtin_function_member(uint32_t id) {
    static constexpr std::array<std::string_view, types::kBuiltinsCount> kNames = {{
#define ORVIK_X(member, name) #member,
        ORVIK_BUILTINS(ORVIK_X)
#undef ORVIK_X
    }};
    return id < kNames.size() ? kNames[id] : std::string_view();
}

}  // namespace

void debug_fmt(DebugOut& out, HeapId id) { wrapper(out, "HeapId", id.value); }
void debug_fmt(DebugOut& out, StringId id) { wrapper(out, "StringId", id.value); }
void debug_fmt(DebugOut& out, BytesId id) { wrapper(out, "BytesId", id.value); }
void debug_fmt(DebugOut& out, LongIntId id) { wrapper(out, "LongIntId", id.value); }
void debug_fmt(DebugOut& out, FunctionId id) { wrapper(out, "FunctionId", id.value); }
void debug_node_id(DebugOut& out, uint32_t id) { wrapper(out, "NodeId", id); }
void debug_relative_offset(DebugOut& out, int32_t offset) { out.write(fmt::format("RelativeOffset({})", offset)); }

void debug_builtin(DebugOut& out, uint8_t variant, uint32_t id) {
    if (variant == kBuiltinFunctionVariant) {
        const std::string_view name = builtin_function_member(id);
        if (!name.empty()) return one(out, "Function", [&](DebugOut& o) { o.write(name); });
    } else if (variant == kBuiltinTypeVariant) {
        if (std::optional<Type> t = type_from_number(id))
            return one(out, "Type", [&](DebugOut& o) { o.write(type_variant_name(*t)); });
    }
    // Not a builtin this build knows: its numbers, so that a broken value still prints.
    out.write(fmt::format("Unknown({}, {})", variant, id));
}

void debug_fmt(DebugOut& out, DataclassOptions options) {
    debug_record(out, "DataclassOptions")
        .field("eq", [&](DebugOut& o) { debug_fmt(o, options.eq); })
        .field("frozen", [&](DebugOut& o) { debug_fmt(o, options.frozen); })
        .finish();
}

void debug_module_function(DebugOut& out, uint8_t module, uint32_t function) {
    const std::optional<ModuleFunctionName> f = decode_module_function(module, function);
    if (!f) {
        out.write(fmt::format("Unknown({}, {})", module, function));
        return;
    }
    one(out, function_module_name(f->module), [&](DebugOut& o) {
        const std::string_view member = module_function_member_name(f->module, f->member);
        if (f->options)
            one(o, member, [&](DebugOut& oo) { debug_fmt(oo, *f->options); });
        else
            o.write(member);
    });
}

void debug_fmt(DebugOut& out, const Value& v) {
    static constexpr std::array<std::string_view, 17> kVariants = {
        "Undefined",   "Ellipsis",      "NotImplemented", "None",           "Bool",        "Int",
        "Float",       "InternString",  "InlineString",   "InternBytes",    "InternLongInt", "Builtin",
        "ModuleFunction", "DefFunction", "Marker",        "Property",       "Ref"};
    if (!v.is_present()) {
        out.write(v.is_absent() ? "Absent" : "Absent2");
        return;
    }
    const ValueKind kind = v.kind();
    const std::string_view name = kVariants[static_cast<size_t>(kind)];
    switch (kind) {
        case ValueKind::Undefined:
        case ValueKind::Ellipsis:
        case ValueKind::NotImplemented:
        case ValueKind::None:
            out.write(name);
            return;
        case ValueKind::Bool:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.as_bool()); });
        case ValueKind::Int:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.as_int()); });
        case ValueKind::Float:
            return one(out, name, [&](DebugOut& o) { o.write(types::float_repr_string(v.as_float())); });
        case ValueKind::InternString:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.string_id()); });
        case ValueKind::InlineString:
            return one(out, name, [&](DebugOut& o) {
                const auto* raw = reinterpret_cast<const uint8_t*>(&v);
                debug_record(o, "InlineStr")
                    .field("tag", [&](DebugOut& oo) { debug_fmt(oo, raw[0]); })
                    .field("bytes", [&](DebugOut& oo) { debug_fmt(oo, std::span<const uint8_t>(raw + 1, kInlineStrMax)); })
                    .finish();
            });
        case ValueKind::InternBytes:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.bytes_id()); });
        case ValueKind::InternLongInt:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.long_int_id()); });
        case ValueKind::Builtin:
            return one(out, name, [&](DebugOut& o) { debug_builtin(o, v.builtin_variant(), v.builtin_id()); });
        case ValueKind::ModuleFunction:
            return one(out, name, [&](DebugOut& o) { debug_module_function(o, v.module_id(), v.module_function_id()); });
        case ValueKind::DefFunction:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.function_id()); });
        case ValueKind::Marker:
            return one(out, name, [&](DebugOut& o) {
                const std::string_view member =
                    v.marker_id() < kStaticStringCount ? static_string_member_name(v.marker_id()) : std::string_view();
                if (member.empty())
                    o.write(fmt::format("Unknown({})", v.marker_id()));
                else
                    o.write(member);
            });
        case ValueKind::Property:
            // The one property: the environment mapping read from the host.
            return one(out, name, [&](DebugOut& o) { one(o, "Os", [](DebugOut& oo) { oo.write("GetEnviron"); }); });
        case ValueKind::Ref:
            return one(out, name, [&](DebugOut& o) { debug_fmt(o, v.heap_id()); });
    }
}

void debug_fmt(DebugOut& out, ExcType type) { out.write(types::exc_type_member_name(type)); }

void debug_fmt(DebugOut& out, const CodeRange& range) {
    out.write(fmt::format("CodeRange{{filename: StringId({}), start_byte: {}, end_byte: {}}}", range.filename,
                          range.start_byte, range.end_byte));
}

void debug_fmt(DebugOut& out, const types::CodeLoc& loc) {
    debug_record(out, "CodeLoc")
        .field("line", [&](DebugOut& o) { debug_fmt(o, loc.line); })
        .field("column", [&](DebugOut& o) { debug_fmt(o, loc.column); })
        .finish();
}

void debug_fmt(DebugOut& out, const types::StackFrame& f) {
    std::optional<std::string_view> preview;
    if (f.preview_line) preview = *f.preview_line;
    debug_record(out, "StackFrame")
        .field("filename", [&](DebugOut& o) { debug_fmt(o, f.filename); })
        .field("start", [&](DebugOut& o) { debug_fmt(o, f.start); })
        .field("end", [&](DebugOut& o) { debug_fmt(o, f.end); })
        .field("frame_name", [&](DebugOut& o) { debug_fmt(o, f.frame_name); })
        .field("preview_line", [&](DebugOut& o) { debug_fmt(o, preview); })
        .field("hide_caret", [&](DebugOut& o) { debug_fmt(o, f.hide_caret); })
        .field("hide_frame_name", [&](DebugOut& o) { debug_fmt(o, f.hide_frame_name); })
        .finish();
}

namespace {

template <class T>
void debug_boxed(DebugOut& out, const T* p) {
    if (!p) {
        out.write("None");
        return;
    }
    one(out, "Some", [&](DebugOut& o) { debug_fmt(o, *p); });
}

}  // namespace

void debug_fmt(DebugOut& out, const RawStackFrame& f) {
    debug_record(out, "RawStackFrame")
        .field("position", [&](DebugOut& o) { debug_fmt(o, f.position); })
        .field("frame_name", [&](DebugOut& o) { debug_fmt(o, f.frame_name); })
        .field("parent", [&](DebugOut& o) { debug_boxed(o, f.parent.get()); })
        .field("hide_caret", [&](DebugOut& o) { debug_fmt(o, f.hide_caret); })
        .finish();
}

void debug_fmt(DebugOut& out, const ExceptionChain& c) {
    debug_record(out, "ExceptionChain")
        .field("cause", [&](DebugOut& o) { debug_fmt(o, c.cause); })
        .field("context", [&](DebugOut& o) { debug_fmt(o, c.context); })
        .field("suppress_context", [&](DebugOut& o) { debug_fmt(o, c.suppress_context); })
        .finish();
}

void debug_fmt(DebugOut& out, const types::ExcData& data) {
    if (const auto* u = std::get_if<types::UnicodeErrorData>(&data)) {
        one(out, "Unicode", [&](DebugOut& o) {
            debug_record(o, "UnicodeErrorData")
                .field("encoding", [&](DebugOut& oo) { debug_fmt(oo, u->encoding); })
                .field("object",
                       [&](DebugOut& oo) {
                           if (u->object_kind == types::UnicodeErrorData::Object::Str) {
                               one(oo, "Str", [&](DebugOut& x) { debug_fmt(x, u->object); });
                           } else {
                               const auto* b = reinterpret_cast<const uint8_t*>(u->object.data());
                               one(oo, "Bytes", [&](DebugOut& x) {
                                   debug_fmt(x, std::span<const uint8_t>(b, u->object.size()));
                               });
                           }
                       })
                .field("start", [&](DebugOut& oo) { debug_fmt(oo, u->start); })
                .field("end", [&](DebugOut& oo) { debug_fmt(oo, u->end); })
                .field("reason", [&](DebugOut& oo) { debug_fmt(oo, u->reason); })
                .finish();
        });
    } else if (const auto* j = std::get_if<types::JsonErrorData>(&data)) {
        one(out, "Json", [&](DebugOut& o) {
            debug_record(o, "JsonErrorData")
                .field("msg", [&](DebugOut& oo) { debug_fmt(oo, j->msg); })
                .field("doc", [&](DebugOut& oo) { debug_fmt(oo, j->doc); })
                .field("pos", [&](DebugOut& oo) { debug_fmt(oo, j->pos); })
                .field("lineno", [&](DebugOut& oo) { debug_fmt(oo, j->lineno); })
                .field("colno", [&](DebugOut& oo) { debug_fmt(oo, j->colno); })
                .finish();
        });
    } else {
        out.write("None");
    }
}

void debug_fmt(DebugOut& out, const SimpleException& e) {
    debug_record(out, "SimpleException")
        .field("exc_type", [&](DebugOut& o) { debug_fmt(o, e.exc_type); })
        .field("arg", [&](DebugOut& o) { debug_fmt(o, e.arg); })
        .field("chain", [&](DebugOut& o) { debug_boxed(o, e.chain.get()); })
        .field("data", [&](DebugOut& o) {
            if (e.data)
                debug_fmt(o, *e.data);
            else
                o.write("None");
        })
        .finish();
}

void debug_fmt(DebugOut& out, const ExceptionRaise& r) {
    debug_record(out, "ExceptionRaise")
        .field("exc", [&](DebugOut& o) { debug_fmt(o, r.exc); })
        .field("frame", [&](DebugOut& o) { debug_boxed(o, r.frame.get()); })
        .field("snippet_frame", [&](DebugOut& o) { debug_boxed(o, r.snippet_frame.get()); })
        .field("hide_caret", [&](DebugOut& o) { debug_fmt(o, r.hide_caret); })
        .finish();
}

void debug_fmt(DebugOut& out, const RunError& error) {
    switch (error.kind()) {
        case RunError::Kind::Internal:
            return one(out, "Internal", [&](DebugOut& o) { debug_fmt(o, error.internal_message()); });
        case RunError::Kind::Exc:
            return one(out, "Exc", [&](DebugOut& o) { debug_fmt(o, error.raise()); });
        case RunError::Kind::UncatchableExc:
            return one(out, "UncatchableExc", [&](DebugOut& o) { debug_fmt(o, error.raise()); });
    }
}

void debug_fmt(DebugOut& out, const ParseError& error) {
    static constexpr std::string_view kKinds[] = {"Syntax", "NotImplemented", "Import"};
    debug_record(out, kKinds[static_cast<size_t>(error.kind())])
        .field("msg", [&](DebugOut& o) { debug_fmt(o, error.text()); })
        .field("position", [&](DebugOut& o) { debug_fmt(o, error.position()); })
        .finish();
}

void debug_fmt(DebugOut& out, OperandForm form) {
    static constexpr std::string_view kNames[] = {
#define ORVIK_X(name, width) #name,
        ORVIK_OPERAND_FORMS(ORVIK_X)
#undef ORVIK_X
    };
    out.write(kNames[static_cast<size_t>(form)]);
}

void debug_fmt(DebugOut& out, const Operand& op) {
    auto numbers = [&](std::string_view name, std::initializer_list<int64_t> values) {
        DebugGroup g = debug_tuple(out, name);
        for (int64_t x : values) g.item([&](DebugOut& o) { debug_fmt(o, x); });
        g.finish();
    };
    const auto kwnames = [&](DebugOut& o) { debug_fmt(o, std::span<const uint16_t>(op.kwname_ids)); };
    switch (op.form) {
        case OperandForm::None:
            out.write("None");
            return;
        case OperandForm::U8:
            return numbers("U8", {op.first});
        case OperandForm::I8:
            return numbers("I8", {op.as_i8()});
        case OperandForm::U16:
            return numbers("U16", {op.first});
        case OperandForm::Offset:
            return numbers("Offset", {op.as_offset()});
        case OperandForm::U8U8:
            return numbers("U8U8", {op.first, op.second});
        case OperandForm::U16U8:
            return numbers("U16U8", {op.first, op.second});
        case OperandForm::U16U16:
            return numbers("U16U16", {op.first, op.second});
        case OperandForm::U16U16U8:
            return numbers("U16U16U8", {op.first, op.second, op.third});
        case OperandForm::U16U8U8:
            return numbers("U16U8U8", {op.first, op.second, op.third});
        case OperandForm::CallKw:
            debug_record(out, "CallKw")
                .field("pos_count", [&](DebugOut& o) { debug_fmt(o, op.first); })
                .field("kwname_ids", kwnames)
                .finish();
            return;
        case OperandForm::CallAttrKw:
            debug_record(out, "CallAttrKw")
                .field("attr_name_id", [&](DebugOut& o) { debug_fmt(o, op.first); })
                .field("pos_count", [&](DebugOut& o) { debug_fmt(o, op.second); })
                .field("kwname_ids", kwnames)
                .finish();
            return;
    }
}

}  // namespace orvik

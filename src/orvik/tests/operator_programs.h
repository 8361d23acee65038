// Running a small program from source in a fresh run and describing what it bound to `r`: its
// repr for the value kinds the operator tests produce, or "!Type: message" for an uncaught
// exception. A program that needs an opcode or a callee this build does not have yet gives
// "!pending: ..." (the operator tests count those apart). A run that leaves an object behind
// gets " [leaked]" appended.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/name_map.h"
#include "orvik/types/str_value.h"
#include "orvik_types/format.h"

namespace orvik::testing {

inline std::string value_repr(Value v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::None: return "None";
        case ValueKind::NotImplemented: return "NotImplemented";
        case ValueKind::Bool: return v.as_bool() ? "True" : "False";
        case ValueKind::Int: return std::to_string(v.as_int());
        case ValueKind::Float: {
            std::string out;
            types::StringSink sink(out);
            (void)types::float_repr(v.as_float(), sink);
            return out;
        }
        case ValueKind::InternLongInt: return interns.get_long_int(v.long_int_id()).value.to_decimal();
        case ValueKind::InternBytes: {
            std::string out;
            types::StringSink sink(out);
            (void)types::repr_bytes(interns.get_bytes(v.bytes_id()).bytes, sink);
            return out;
        }
        default: break;
    }
    if (auto text = str_value_text(v, heap, interns); text && (!v.is_ref() || v.entry()->kind() == HeapKind::Str)) {
        std::string out;
        types::StringSink sink(out);
        (void)types::repr_str(*text, sink);
        return out;
    }
    if (!v.is_ref()) return fmt::format("<value of kind {}>", static_cast<int>(v.kind()));
    HeapEntry* e = v.entry();
    const auto items = [&](const Value* first, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            if (i) out += ", ";
            out += value_repr(first[i], heap, interns);
        }
        return out;
    };
    switch (e->kind()) {
        case HeapKind::LongInt: return e->data<LongInt>().value.to_decimal();
        case HeapKind::Complex: {
            std::string out;
            types::StringSink sink(out);
            (void)types::complex_repr(e->data<Complex>().real, e->data<Complex>().imag, sink);
            return out;
        }
        case HeapKind::Bytes: {
            std::string out;
            types::StringSink sink(out);
            (void)types::repr_bytes(e->data<Bytes>().bytes, sink);
            return out;
        }
        case HeapKind::List: {
            const auto& list = e->data<List>().items;
            return "[" + items(list.data(), list.size()) + "]";
        }
        case HeapKind::Tuple: {
            const Tuple& t = e->data<Tuple>();
            return "(" + items(t.data(), t.size()) + (t.size() == 1 ? ",)" : ")");
        }
        default: return fmt::format("<heap object of kind {}>", static_cast<int>(e->kind()));
    }
}

// Compiles a module whose first global is `r`; null with the error's text on failure.
std::shared_ptr<const Code> compile_program(const std::string& source, Interns& interns, NameMap& globals,
                                            std::string& error);

inline bool is_pending_message(std::string_view message) {
    return message.find("is not supported by this virtual machine") != std::string_view::npos ||
           message.find("is not available in this build yet") != std::string_view::npos ||
           message.find("is not compiled yet") != std::string_view::npos;
}

// Runs `source` and describes `r` (see above).
inline std::string run_program(const std::string& source, std::optional<uint64_t> max_memory = std::nullopt) {
    Heap heap;
    if (max_memory) heap.tracker().limits.max_memory = *max_memory;
    Interns interns;
    NameMap globals;
    std::string error;
    std::shared_ptr<const Code> code = compile_program(source, interns, globals, error);
    if (!code) return (is_pending_message(error) ? "!pending: " : "!compile: ") + error;
    std::string out;
    {
        std::vector<Value> slots(std::max<size_t>(globals.names().size(), 1), Value::undefined());
        auto vm = std::make_unique<VM>(std::move(slots), *code, globals, interns, heap);
        FrameExit exit = run_dispatch_loop(*vm);
        if (auto* r = std::get_if<frame_exit::Returned>(&exit)) {
            heap.release(r->value);
            const Value bound = vm->globals[0];
            out = bound.is_undefined() ? "<r unbound>" : value_repr(bound, heap, interns);
        } else if (auto* e = std::get_if<frame_exit::Error>(&exit)) {
            if (e->error.is_internal()) {
                const std::string& m = e->error.internal_message();
                out = (is_pending_message(m) ? "!pending: " : "!internal: ") + m;
            } else {
                out = fmt::format("!{}: {}", types::exc_type_name(e->error.exc_type()), e->error.message().value_or(""));
            }
        } else {
            out = "!exit";
        }
    }
    if (heap.live_count() != 0) out += " [leaked]";
    return out;
}

}  // namespace orvik::testing

// Running a small program from source in a fresh run and describing what it bound to `r`: its
// repr for the value kinds the operator tests produce, or "!Type: message" for an uncaught
// exception, "!compile: ..." or "!internal: ..." for a program the machine could not run. A run
// that leaves an object behind gets " [leaked]" appended.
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
#include "orvik/runtime/name_map.h"
#include "orvik/testing/program_compile.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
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
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            const bool frozen = e->kind() == HeapKind::FrozenSet;
            const SetStorage& table = frozen ? e->data<FrozenSet>().table : e->data<Set>().table;
            std::vector<Value> members;
            for (const SetEntry& s : table.entries)
                if (!s.removed()) members.push_back(s.value);
            if (members.empty()) return frozen ? "frozenset()" : "set()";
            const std::string inner = "{" + items(members.data(), members.size()) + "}";
            return frozen ? "frozenset(" + inner + ")" : inner;
        }
        default: return fmt::format("<heap object of kind {}>", static_cast<int>(e->kind()));
    }
}

// A golden's text with its escapes undone: "\\n" a newline, a backslash before any other
// character that character.
inline std::string unescape_golden(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

// Runs `source` and describes `r` (see above).
inline std::string run_operator_program(const std::string& source, std::optional<uint64_t> max_memory = std::nullopt) {
    Heap heap;
    if (max_memory) heap.tracker().limits.max_memory = *max_memory;
    // HeapId 0 is the run's shared empty tuple.
    const HeapId empty_tuple = heap.allocate(Tuple{});
    Interns interns;
    NameMap globals;
    std::expected<Code, std::string> code = compile_source(source, interns, globals);
    if (!code) return "!compile: " + code.error();
    std::string out;
    {
        std::vector<Value> slots(globals.size(), Value::undefined());
        auto vm = std::make_unique<VM>(std::move(slots), *code, globals, interns, heap);
        FrameExit exit = run_dispatch_loop(*vm);
        if (auto* r = std::get_if<frame_exit::Returned>(&exit)) {
            heap.release(r->value);
            const std::optional<uint16_t> slot = globals.slot_of(interns.lookup("r").value_or(StringId(0)));
            const Value bound = slot ? vm->globals[*slot] : Value::undefined();
            out = bound.is_undefined() ? "<r unbound>" : value_repr(bound, heap, interns);
        } else if (auto* e = std::get_if<frame_exit::Error>(&exit)) {
            if (e->error.is_internal()) {
                out = "!internal: " + e->error.internal_message();
            } else {
                out = fmt::format("!{}: {}", types::exc_type_name(e->error.exc_type()), e->error.message().value_or(""));
            }
        } else {
            out = "!exit";
        }
    }
    heap.release_entry(&heap.get_entry(empty_tuple));
    heap.collect_garbage();
    if (heap.live_count() != 0) out += " [leaked]";
    if (!heap.audit().empty()) out += " [heap audit failed]";
    return out;
}

}  // namespace orvik::testing

#include "orvik/modules/annotations/stringify.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <vector>

#include "orvik/args/value_vectors.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/name_context.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/nesting.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/repr/repr.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"

namespace orvik {

namespace {

using Prec = SourcePrecedence;

struct OperatorText {
    std::string_view text;
    SourcePrecedence precedence;
};

OperatorText operator_text(BinaryOp op) {
    switch (op) {
        case BinaryOp::Or: return {"|", Prec::BitOr};
        case BinaryOp::Xor: return {"^", Prec::BitXor};
        case BinaryOp::And: return {"&", Prec::BitAnd};
        case BinaryOp::LShift: return {"<<", Prec::Shift};
        case BinaryOp::RShift: return {">>", Prec::Shift};
        case BinaryOp::Add: return {"+", Prec::Arith};
        case BinaryOp::Sub: return {"-", Prec::Arith};
        case BinaryOp::Mul: return {"*", Prec::Term};
        case BinaryOp::MatMul: return {"@", Prec::Term};
        case BinaryOp::Div: return {"/", Prec::Term};
        case BinaryOp::FloorDiv: return {"//", Prec::Term};
        case BinaryOp::Mod: return {"%", Prec::Term};
        case BinaryOp::Pow: return {"**", Prec::Power};
    }
    ORVIK_UNREACHABLE("a binary operator");
}

SourcePrecedence next_level(SourcePrecedence p) { return static_cast<SourcePrecedence>(static_cast<uint8_t>(p) + 1); }

// A forward reference that takes part in the operators of stringification.
const ForwardRef* stringifying_ref(const VM& vm, const Value& v) {
    if (!is_kind(v, HeapKind::ForwardRef)) return nullptr;
    const ForwardRef& f = v.entry()->data<ForwardRef>();
    if (f.owner_derived || !stringification_active(vm)) return nullptr;
    return &f;
}

bool evaluates_forward_refs(const NameContext* context) {
    if (!context) return false;
    if (const auto* s = std::get_if<NameContext::Scopes>(&context->kind)) return s->name_mode == 1;
    if (const auto* c = std::get_if<NameContext::CallScopes>(&context->kind)) return c->name_mode == 1;
    return false;
}

void write_ref_text(const ForwardRef& f, SourcePrecedence required, std::string& out) {
    const bool wrap = f.precedence < static_cast<uint8_t>(required);
    if (wrap) out += '(';
    out += f.arg.view();
    if (wrap) out += ')';
}

// A new forward reference of `text` at `precedence`, in the evaluation context of `from`.
Value derived_ref(VM& vm, const ForwardRef& from, std::string text, SourcePrecedence precedence) {
    ForwardRef ref;
    ref.arg = RcStr(text);
    for (size_t i = 0; i < ref.values.size(); ++i) ref.values[i] = clone_value(from.values[i], vm.heap);
    ref.extra = from.extra;
    if (ref.extra) vm.heap.inc_ref(*ref.extra);
    ref.module = Value::none();
    ref.is_argument = false;
    ref.owner_derived = false;
    ref.precedence = static_cast<uint8_t>(precedence);
    return vm.heap.allocate_value(std::move(ref));
}

std::optional<RunError> check_limits(VM& vm) {
    if (auto e = vm.heap.tracker().check_memory()) return resource_error_into_exception(*e);
    if (auto e = vm.heap.tracker().check_time()) return resource_error_into_exception(*e);
    return std::nullopt;
}

// The text of a value that is no container of the writer's: a type's name, else its repr.
std::expected<void, RunError> write_plain(VM& vm, Value value, std::string& out) {
    if (value.is(ValueKind::Ellipsis)) {
        out += "...";
        return {};
    }
    if (std::optional<Type> t = as_builtin_type(value)) {
        out += type_name(*t);
        return {};
    }
    if (is_kind(value, HeapKind::Class)) {
        out += value.entry()->data<Class>().name.view();
        return {};
    }
    std::expected<std::string, RunError> text = py_repr_text(vm, value);
    if (!text) return std::unexpected(std::move(text.error()));
    out += *text;
    return {};
}

}  // namespace

bool stringification_active(const VM& vm) {
    if (evaluates_forward_refs(vm.frame.name_context)) return true;
    for (const CallFrame& f : vm.frames)
        if (evaluates_forward_refs(f.name_context)) return true;
    return false;
}

std::optional<std::expected<Value, RunError>> forward_ref_binary(VM& vm, Value fwd, Value other, BinaryOp op,
                                                                 bool reflected) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    const OperatorText o = operator_text(op);
    // Left-associative operators wrap an equally binding right operand; ** wraps its left one.
    const SourcePrecedence left = op == BinaryOp::Pow ? Prec::Await : o.precedence;
    const SourcePrecedence right = op == BinaryOp::Pow ? Prec::Power : next_level(o.precedence);
    std::string text;
    if (reflected) {
        if (auto w = write_source_text(vm, other, left, text); !w) return std::unexpected(std::move(w.error()));
    } else {
        write_ref_text(*f, left, text);
    }
    text += ' ';
    text += o.text;
    text += ' ';
    if (reflected) {
        write_ref_text(*f, right, text);
    } else if (auto w = write_source_text(vm, other, right, text); !w) {
        return std::unexpected(std::move(w.error()));
    }
    return derived_ref(vm, *f, std::move(text), o.precedence);
}

std::optional<std::expected<Value, RunError>> forward_ref_getitem(VM& vm, Value fwd, Value key) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    std::string text;
    write_ref_text(*f, Prec::Atom, text);
    text += '[';
    if (is_kind(key, HeapKind::Tuple)) {
        std::expected<std::vector<Value>, ResourceError> items =
            copy_values_checked(key.entry()->data<Tuple>().items(), vm.heap);
        if (!items) return std::unexpected(resource_error_into_exception(items.error()));
        HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
        if (held->empty()) text += "()";
        if (auto w = write_source_items(vm, held.get(), text); !w) return std::unexpected(std::move(w.error()));
        if (held->size() == 1) text += ',';
    } else if (is_kind(key, HeapKind::Slice)) {
        const Slice& s = key.entry()->data<Slice>();
        const auto bound = [&](const std::optional<int64_t>& b) {
            if (b) text += fmt::format("{}", *b);
        };
        bound(s.start);
        text += ':';
        bound(s.stop);
        if (s.step) {
            text += ':';
            bound(s.step);
        }
    } else if (auto w = write_source_text(vm, key, Prec::Tuple, text); !w) {
        return std::unexpected(std::move(w.error()));
    }
    text += ']';
    return derived_ref(vm, *f, std::move(text), Prec::Atom);
}

std::optional<Value> forward_ref_unary(VM& vm, Value fwd, std::string_view sign) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    std::string text(sign);
    write_ref_text(*f, Prec::Factor, text);
    return derived_ref(vm, *f, std::move(text), Prec::Factor);
}

namespace {

// The text of `f.name`.
std::string attribute_text(const ForwardRef& f, std::string_view name) {
    std::string text;
    write_ref_text(f, Prec::Atom, text);
    text += '.';
    text += name;
    return text;
}

// `text` followed by the call's arguments, as a new reference in the context of `f`.
std::expected<Value, RunError> call_text(VM& vm, const ForwardRef& f, std::string text, ArgValues& args) {
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), vm.heap);
    HeapGuard<std::vector<std::pair<Value, Value>>> keywords(std::vector<std::pair<Value, Value>>{}, vm.heap);
    KwargsIter entries(std::move(sources.keywords));
    while (std::optional<std::pair<Value, Value>> e = entries.next()) keywords->push_back(*e);
    if (auto w = write_call_arguments(vm, positional->remaining(), keywords.get(), text); !w)
        return std::unexpected(std::move(w.error()));
    return derived_ref(vm, f, std::move(text), Prec::Atom);
}

}  // namespace

std::optional<Value> forward_ref_attribute(VM& vm, Value fwd, std::string_view name) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    return derived_ref(vm, *f, attribute_text(*f, name), Prec::Atom);
}

std::optional<std::expected<Value, RunError>> forward_ref_method_call(VM& vm, Value fwd, std::string_view name,
                                                                      ArgValues& args) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    return call_text(vm, *f, attribute_text(*f, name), args);
}

std::optional<std::expected<Value, RunError>> forward_ref_call(VM& vm, Value fwd, ArgValues& args) {
    const ForwardRef* f = stringifying_ref(vm, fwd);
    if (!f) return std::nullopt;
    std::string text;
    write_ref_text(*f, Prec::Atom, text);
    return call_text(vm, *f, std::move(text), args);
}

std::expected<void, RunError> write_source_text(VM& vm, Value value, SourcePrecedence required, std::string& out) {
    std::expected<NestingGuard, RunError> level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    if (platform::stack_nearly_exhausted(kDataDepthStackMargin))
        return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    if (!value.is_ref()) return write_plain(vm, value, out);
    HeapEntry* e = value.entry();
    switch (e->kind()) {
        case HeapKind::ForwardRef: {
            const ForwardRef& f = e->data<ForwardRef>();
            if (f.owner_derived) return write_plain(vm, value, out);
            write_ref_text(f, required, out);
            return {};
        }
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            // The items are copied first, so that writing cannot disturb the container.
            std::vector<Value> items;
            if (e->kind() == HeapKind::List) items.assign(e->data<List>().items.begin(), e->data<List>().items.end());
            if (e->kind() == HeapKind::Tuple) items.assign(e->data<Tuple>().items().begin(), e->data<Tuple>().items().end());
            const SetStorage* table = e->kind() == HeapKind::Set         ? &e->data<Set>().table
                                      : e->kind() == HeapKind::FrozenSet ? &e->data<FrozenSet>().table
                                                                         : nullptr;
            if (table)
                for (const SetEntry& s : table->entries)
                    if (!s.removed()) items.push_back(s.value);
            std::expected<std::vector<Value>, ResourceError> copy = copy_values_checked(items, vm.heap);
            if (!copy) return std::unexpected(resource_error_into_exception(copy.error()));
            HeapGuard<std::vector<Value>> held(std::move(*copy), vm.heap);
            if (table && held->empty()) {
                out += "set()";
                return {};
            }
            const char open = e->kind() == HeapKind::List ? '[' : e->kind() == HeapKind::Tuple ? '(' : '{';
            const char close = open == '[' ? ']' : open == '(' ? ')' : '}';
            out += open;
            if (auto w = write_source_items(vm, held.get(), out); !w) return w;
            if (open == '(' && held->size() == 1) out += ',';
            out += close;
            return {};
        }
        case HeapKind::Dict: {
            std::vector<std::pair<Value, Value>> pairs;
            for (const DictEntry& d : e->data<Dict>().table.entries)
                if (!d.removed()) pairs.emplace_back(clone_value(d.key, vm.heap), clone_value(d.value, vm.heap));
            HeapGuard<std::vector<std::pair<Value, Value>>> held(std::move(pairs), vm.heap);
            out += '{';
            for (size_t i = 0; i < held->size(); ++i) {
                if (i % 64 == 63)
                    if (std::optional<RunError> late = check_limits(vm)) return std::unexpected(std::move(*late));
                if (i > 0) out += ", ";
                if (auto w = write_source_text(vm, held.get()[i].first, Prec::Test, out); !w) return w;
                out += ": ";
                if (auto w = write_source_text(vm, held.get()[i].second, Prec::Test, out); !w) return w;
            }
            out += '}';
            return {};
        }
        default:
            return write_plain(vm, value, out);
    }
}

std::expected<void, RunError> write_source_items(VM& vm, std::span<const Value> values, std::string& out) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 64 == 63)
            if (std::optional<RunError> late = check_limits(vm)) return std::unexpected(std::move(*late));
        if (i > 0) out += ", ";
        if (auto w = write_source_text(vm, values[i], Prec::Test, out); !w) return w;
    }
    return {};
}

std::expected<void, RunError> write_call_arguments(VM& vm, std::span<const Value> positional,
                                                   std::span<const std::pair<Value, Value>> keywords, std::string& out) {
    out += '(';
    if (auto w = write_source_items(vm, positional, out); !w) return w;
    for (size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0 || !positional.empty()) out += ", ";
        out += str_value_text(keywords[i].first, vm.heap, vm.interns).value_or("");
        out += '=';
        if (auto w = write_source_text(vm, keywords[i].second, Prec::Test, out); !w) return w;
    }
    out += ')';
    return {};
}

}  // namespace orvik

#include "orvik/runtime/runtime_routines.h"

#include <fmt/format.h>

#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"
#include "orvik_types/names.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

std::string bytes_repr(std::string_view bytes) {
    std::string out;
    types::StringSink sink(out);
    const bool written = types::repr_bytes(bytes, sink);
    ORVIK_ASSERT(written);
    return out;
}

// The decimal text of a big integer, refused by the digit limit before it is converted.
std::expected<std::optional<std::string>, RunError> big_int_text(const types::BigInt& value) {
    auto text = long_int_to_decimal_str(value);
    if (!text) return std::unexpected(RunError::exc(std::move(text.error())));
    return std::optional<std::string>(std::move(*text));
}

}  // namespace

std::expected<std::optional<std::string>, RunError> builtin_value_text(const Value& v, bool repr, Heap& heap,
                                                                       const Interns& interns) {
    if (std::optional<std::string_view> text = str_value_text(v, heap, interns))
        return repr ? types::str_repr_string(*text) : std::string(*text);
    switch (v.kind()) {
        case ValueKind::None:
            return "None";
        case ValueKind::Ellipsis:
            return "Ellipsis";
        case ValueKind::NotImplemented:
            return "NotImplemented";
        case ValueKind::Bool:
            return v.as_bool() ? "True" : "False";
        case ValueKind::Int:
            return fmt::format("{}", v.as_int());
        case ValueKind::Float:
            return types::float_repr_string(v.as_float());
        case ValueKind::InternBytes:
            return bytes_repr(interns.get_bytes(v.bytes_id()).bytes);
        case ValueKind::InternLongInt:
            return big_int_text(interns.get_long_int(v.long_int_id()).value);
        case ValueKind::Builtin:
            if (v.builtin_variant() == kBuiltinFunctionVariant && v.builtin_id() < types::kBuiltinsCount)
                return fmt::format("<built-in function {}>", types::builtins_name(static_cast<Builtins>(v.builtin_id())));
            if (std::optional<Type> t = as_builtin_type(v)) return fmt::format("<class '{}'>", type_name(*t));
            return std::nullopt;
        case ValueKind::Ref: {
            HeapView view = heap.view(v);
            if (view.kind() == HeapKind::Bytes) return bytes_repr(view.data<Bytes>().bytes);
            if (view.kind() == HeapKind::LongInt) return big_int_text(view.data<LongInt>().value);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::expected<std::optional<std::string>, RunError> exception_call_message(std::span<const Value> args, Heap& heap,
                                                                           const Interns& interns,
                                                                           const ValueTextFn& text_of, bool single_repr) {
    auto text = [&](const Value& v, bool repr) -> std::expected<std::string, RunError> {
        std::expected<std::optional<std::string>, RunError> t = builtin_value_text(v, repr, heap, interns);
        if (!t) return std::unexpected(std::move(t.error()));
        if (*t) return std::move(**t);
        return text_of(v, repr);
    };
    if (args.empty()) return std::optional<std::string>();
    if (args.size() == 1) {
        std::expected<std::string, RunError> t = text(args[0], single_repr);
        if (!t) return std::unexpected(std::move(t.error()));
        return std::optional<std::string>(std::move(*t));
    }
    // str() of the tuple of the arguments.
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        std::expected<std::string, RunError> t = text(args[i], true);
        if (!t) return std::unexpected(std::move(t.error()));
        out += *t;
    }
    out += ")";
    return std::optional<std::string>(std::move(out));
}

std::expected<Value, RunError> call_exception_type(ExcType type, std::span<const Value> args, Heap& heap,
                                                   const Interns& interns, const ValueTextFn& text_of) {
    // A KeyError shows its one argument as its repr, as Python's does.
    const bool key_error = type == ExcType::KeyError;
    std::expected<std::optional<std::string>, RunError> message =
        exception_call_message(args, heap, interns, text_of, key_error);
    if (!message) return std::unexpected(std::move(message.error()));
    Exception e;
    e.exc.exc_type = type;
    e.exc.arg = std::move(*message);
    // The arguments are kept unless they are just the message (one str).
    const bool message_alone = args.size() == 1 && !key_error && str_value_text(args[0], heap, interns);
    if (!args.empty() && !message_alone) {
        std::vector<Value> items;
        items.reserve(args.size());
        for (const Value& v : args) items.push_back(clone_value(v, heap));
        e.args = allocate_tuple(items, heap).heap_id();
    }
    return heap.allocate_value(std::move(e));
}

std::string simple_exception_repr(const SimpleException& exc) {
    // The type's own name: Python's repr leaves out the module ("_csv.Error" writes "Error(...)").
    std::string_view name = types::exc_type_name(exc.exc_type);
    name.remove_prefix(name.rfind('.') + 1);
    if (!exc.arg) return fmt::format("{}()", name);
    return fmt::format("{}({})", name, types::str_repr_string(*exc.arg));
}

// A named tuple is named by its own (its class's) name, as every message names it.
std::optional<std::string> instance_type_name(const Value& v, Heap& heap) {
    if (!v.is_ref()) return std::nullopt;
    HeapView view = heap.view(v);
    if (view.kind() == HeapKind::Random) return "Random";
    if (view.kind() == HeapKind::NamedTuple) return std::string(view.data<NamedTuple>().name.view());
    if (view.kind() != HeapKind::Instance) return std::nullopt;
    return type_ref_name(TypeRef::of_class(view.data<Instance>().class_id), heap);
}

std::string type_ref_name(const TypeRef& t, Heap& heap) {
    if (!t.is_class()) return std::string(type_name(t.builtin));
    HeapView view = heap.view(t.class_id);
    switch (view.kind()) {
        case HeapKind::Class:
            return std::string(view.data<Class>().name.view());
        case HeapKind::HostClassType:
            return std::string(view.data<HostClassType>().name.view());
        case HeapKind::NamedTupleClass:
            return std::string(view.data<NamedTupleClass>().name.view());
        default:
            return std::string(type_name(Type::Type));
    }
}

std::string type_name_text(const Value& v, Heap& heap, const Interns& interns) {
    if (std::optional<std::string> name = instance_type_name(v, heap)) return std::move(*name);
    return type_ref_name(value_py_type(v, heap, interns), heap);
}

TypeRef py_type_fast(const Value& v, Heap& heap, const Interns& interns) {
    if (v.is_ref() && v.entry()->kind() == HeapKind::Instance)
        return TypeRef::of_class(heap.view(v).data<Instance>().class_id);
    return value_py_type(v, heap, interns);
}

std::expected<uint64_t, RunError> counter_repeat_count(const Value& count, Heap& heap, const Interns& interns) {
    switch (count.kind()) {
        case ValueKind::Bool:
            return count.as_bool() ? 1 : 0;
        case ValueKind::Int:
            return count.as_int() < 0 ? 0 : static_cast<uint64_t>(count.as_int());
        case ValueKind::InternLongInt:
            return std::unexpected(overflow_error_ssize_t());
        default:
            break;
    }
    if (count.is_ref() && count.entry()->kind() == HeapKind::LongInt) return std::unexpected(overflow_error_ssize_t());
    return std::unexpected(type_error_not_integer(type_name_text(count, heap, interns)));
}

std::expected<std::optional<CounterElementsWalk::Step>, RunError> CounterElementsWalk::next(Heap& heap,
                                                                                        const Interns& interns) {
    while (position_ < counter_->entries.size()) {
        const DictEntry& e = counter_->entries[position_++];
        if (e.removed()) continue;
        std::expected<uint64_t, RunError> repeat = counter_repeat_count(e.value, heap, interns);
        if (!repeat) return std::unexpected(std::move(repeat.error()));
        return std::optional<Step>(Step{e.key, *repeat});
    }
    return std::optional<Step>();
}

std::vector<Value> second_values(std::span<const std::pair<Value, Value>> pairs, Heap& heap) {
    std::vector<Value> out;
    out.reserve(pairs.size());
    for (const auto& [first, second] : pairs) out.push_back(clone_value(second, heap));
    return out;
}

std::vector<ValueView> views_of(std::span<const Value> values, Heap& heap) {
    std::vector<ValueView> out;
    out.reserve(values.size());
    for (const Value& v : values) out.push_back(ValueView::of(v, heap));
    return out;
}

uint64_t count_pairs_with_count(std::span<const CountedItem> items, int64_t maximum) {
    uint64_t n = 0;
    for (const CountedItem& item : items) n += item.count.is_int() && item.count.as_int() == maximum;
    return n;
}

std::expected<std::vector<Value>, RunError> set_clone_values(const SetStorage& set, Heap& heap) {
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, heap);
    out->reserve(set.live_count());
    uint64_t copied = 0;
    for (const SetEntry& e : set.entries) {
        if (e.removed()) continue;
        if (copied % 64 == 63)
            if (std::optional<ResourceError> err = heap.tracker().check_time())
                return std::unexpected(resource_error_into_exception(*err));
        out->push_back(clone_value(e.value, heap));
        ++copied;
    }
    return out.take();
}

bool FixedText64::push(char32_t c) {
    char buf[4];
    return push_str(std::string_view(buf, types::encode_utf8(c, buf)));
}

bool FixedText64::push_str(std::string_view s) {
    if (size_ + s.size() > sizeof(bytes_)) return false;
    for (char c : s) bytes_[size_++] = c;
    return true;
}

}  // namespace orvik

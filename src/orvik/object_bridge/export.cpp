#include "orvik/object_bridge/export.h"

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/deque.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/os.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace node = types::node;
using types::NodeId;
using types::OrvikNode;

namespace {

// The graph's name for an interpreter builtin type; none where the graph has no member.
std::optional<types::GraphBuiltinType> graph_type_of(Type t) {
    if (auto exc = type_exc_type(t)) return types::GraphBuiltinType::exception(*exc);
    using K = types::GraphBuiltinKind;
    switch (t) {
        case Type::DefaultDict:
        case Type::Counter:
            return types::GraphBuiltinType(K::Dict);
        default:
            break;
    }
    const std::string_view variant = type_variant_name(t);
    if (variant == "DataclassField") return types::GraphBuiltinType::from_name("Field");
    if (variant == "DequeIterator") return types::GraphBuiltinType(K::Iterator);
    return types::GraphBuiltinType::from_name(type_name(t));
}

// The text of a Cycle node for a back-reference to an object of this kind.
std::string_view cycle_text(HeapKind kind) {
    switch (kind) {
        case HeapKind::List:
        case HeapKind::Deque:
            return "[...]";
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
            return "(...)";
        case HeapKind::Dict:
            return "{...}";
        default:
            return "...";
    }
}

types::Uuid to_uuid(const HostIdentity& id) {
    types::Uuid out{};
    std::copy(id.begin(), id.end(), out.begin());
    return out;
}

// The fixed repr of the builtin iterators, which have no node form.
std::optional<std::string_view> iterator_repr(HeapKind kind) {
    switch (kind) {
        case HeapKind::ListIterator: return "<list_iterator object>";
        case HeapKind::TupleIterator: return "<tuple_iterator object>";
        case HeapKind::BytesIterator: return "<bytes_iterator object>";
        case HeapKind::RangeIterator: return "<range_iterator object>";
        case HeapKind::DictKeyIterator: return "<dict_keyiterator object>";
        case HeapKind::DictItemIterator: return "<dict_itemiterator object>";
        case HeapKind::DictValueIterator: return "<dict_valueiterator object>";
        case HeapKind::SetIterator: return "<set_iterator object>";
        case HeapKind::CallableIterator: return "<callable_iterator object>";
        default: return std::nullopt;
    }
}

}  // namespace

GraphExporter::GraphExporter(ExportContext context) : context_(std::move(context)) {}

GraphExporter::~GraphExporter() {
    for (HeapId id : held_) context_.heap.dec_ref(id);
}

std::expected<types::OrvikGraph, RunError> GraphExporter::finish() && {
    for (HeapId id : held_) context_.heap.dec_ref(id);
    held_.clear();
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(graph_);
}

void GraphExporter::record(HeapId id, NodeId node) {
    context_.heap.inc_ref(id);
    held_.push_back(id);
    exported_.emplace(id.value, node);
}

NodeId GraphExporter::push_value(const Value& value) {
    if (error_) return push(node::Repr{});
    if (depth_ >= context_.depth_limit) return push(node::Repr{"<deeply nested>"});
    ++depth_;
    NodeId id = 0;
    if (value.is_ref()) {
        id = push_ref(value);
    } else {
        switch (value.kind()) {
            case ValueKind::Undefined:
                platform::panic("Undefined found while exporting a value");
            case ValueKind::Ellipsis: id = push(node::Ellipsis{}); break;
            case ValueKind::NotImplemented: id = push(node::NotImplemented{}); break;
            case ValueKind::None: id = push(node::None{}); break;
            case ValueKind::Bool: id = push(node::Bool{value.as_bool()}); break;
            case ValueKind::Int: id = push(node::Int{value.as_int()}); break;
            case ValueKind::Float: id = push(node::Float{value.as_float()}); break;
            case ValueKind::InternString:
                id = push(node::String{std::string(context_.interns.get_str(value.string_id()))});
                break;
            case ValueKind::InlineString:
                id = push(node::String{std::string(value.inline_text())});
                break;
            case ValueKind::InternBytes:
                id = push(node::Bytes{context_.interns.get_bytes(value.bytes_id()).bytes});
                break;
            case ValueKind::InternLongInt:
                id = push(node::BigInt{context_.interns.get_long_int(value.long_int_id()).value});
                break;
            case ValueKind::Builtin:
                if (value.builtin_variant() == kBuiltinFunctionVariant) {
                    id = push(node::BuiltinFunction{static_cast<types::Builtins>(value.builtin_id())});
                } else if (auto graph_type = graph_type_of(static_cast<Type>(value.builtin_id()))) {
                    id = push(node::Type{*graph_type});
                } else {
                    id = push(repr_node(value));
                }
                break;
            default:
                id = push(repr_node(value));
                break;
        }
    }
    --depth_;
    return id;
}

NodeId GraphExporter::push_ref(const Value& ref) {
    const HeapId h = ref.heap_id();
    if (auto found = exported_.find(h.value); found != exported_.end()) return found->second;
    const HeapKind kind = context_.heap.read_ptr(h).kind();
    if (kind == HeapKind::HostClassType) return push_host_class_type(h);
    if (in_progress_.contains(h.value)) return push(node::Cycle{std::string(cycle_text(kind))});
    in_progress_.insert(h.value);
    NodeId id;
    if (kind == HeapKind::Cell) {
        const Value content = context_.heap.view(h).data<Cell>().value;
        id = push_value(content);
    } else {
        id = push(node_of(ref));
    }
    in_progress_.erase(h.value);
    record(h, id);
    return id;
}

std::vector<NodeId> GraphExporter::push_values(std::span<const Value> values) {
    std::vector<NodeId> ids;
    ids.reserve(values.size());
    for (const Value& v : values) ids.push_back(push_value(v));
    return ids;
}

std::vector<types::NodePair> GraphExporter::push_pairs(const DictStorage& storage) {
    std::vector<types::NodePair> pairs;
    pairs.reserve(storage.entries.size());
    // Indexes, not iterators: an export never changes a container, but a repr may run code.
    for (size_t i = 0; i < storage.entries.size(); ++i) {
        const DictEntry entry = storage.entries[i];
        if (entry.removed()) continue;
        const NodeId key = push_value(entry.key);
        const NodeId value = push_value(entry.value);
        pairs.push_back({key, value});
    }
    return pairs;
}

std::vector<NodeId> GraphExporter::push_set(const SetStorage& storage) {
    std::vector<NodeId> ids;
    ids.reserve(storage.entries.size());
    for (size_t i = 0; i < storage.entries.size(); ++i) {
        const SetEntry entry = storage.entries[i];
        if (entry.removed()) continue;
        ids.push_back(push_value(entry.value));
    }
    return ids;
}

NodeId GraphExporter::push_host_class_type(HeapId id) {
    if (auto found = exported_.find(id.value); found != exported_.end()) return found->second;
    const bool nested = !in_progress_.insert(id.value).second;
    types::ClassTypeRecord record_out;
    {
        HostClassType& cls = context_.heap.view(id).data<HostClassType>();
        record_out.name = std::string(cls.name.view());
        record_out.id = to_uuid(cls.identity);
        record_out.is_dataclass = cls.is_dataclass;
    }
    if (!nested) {
        const DictStorage attrs = [&] {
            DictStorage copy;
            copy.entries = context_.heap.view(id).data<HostClassType>().attrs.entries;
            return copy;
        }();
        record_out.attrs = push_pairs(attrs);
        in_progress_.erase(id.value);
    }
    record_out.host_defined = true;
    const NodeId node = push(node::ClassType{std::move(record_out)});
    if (!nested) record(id, node);
    return node;
}

NodeId GraphExporter::push_class_type(HeapId class_id) {
    if (auto found = exported_.find(class_id.value); found != exported_.end()) return found->second;
    types::ClassTypeRecord out;
    out.name = std::string(context_.heap.view(class_id).data<Class>().name.view());
    out.id = to_uuid(context_.heap.boundary_uuid(class_id));
    Heap& heap = context_.heap;
    const Interns& interns = context_.interns;
    out.is_dataclass = lookup_class_attr(heap, interns, class_id, "__dataclass_fields__").has_value();
    const std::optional<Value> eq = lookup_class_attr(heap, interns, class_id, "__eq__");
    const std::optional<Value> hash = lookup_class_attr(heap, interns, class_id, "__hash__");
    // The comparisons and hashes the dataclass machinery generates are reported as Custom until
    // that machinery records which fields it compares.
    out.eq.kind = eq ? types::EqMode::Kind::Custom : types::EqMode::Kind::Identity;
    if (hash)
        out.hash.kind = hash->is_none() ? types::HashMode::Kind::Unhashable : types::HashMode::Kind::Custom;
    else
        out.hash.kind = eq ? types::HashMode::Kind::Unhashable : types::HashMode::Kind::Identity;
    const NodeId node = push(node::ClassType{std::move(out)});
    record(class_id, node);
    return node;
}

OrvikNode GraphExporter::node_of(const Value& ref) {
    Heap& heap = context_.heap;
    const HeapId h = ref.heap_id();
    const HeapKind kind = heap.read_ptr(h).kind();
    // Payloads are copied out before their children are visited: a child's export may allocate
    // (a boundary identifier) or run a repr.
    switch (kind) {
        case HeapKind::Str: return node::String{std::string(heap.view(h).data<Str>().text.view())};
        case HeapKind::Bytes: return node::Bytes{heap.view(h).data<Bytes>().bytes};
        case HeapKind::List: {
            const std::vector<Value> items = heap.view(h).data<List>().items;
            return node::List{push_values(items)};
        }
        case HeapKind::Deque: {
            std::vector<Value> items;
            {
                const Deque& d = heap.view(h).data<Deque>();
                const uint64_t cap = d.buffer.size();
                for (uint64_t i = 0; i < d.len; ++i) items.push_back(d.buffer[(d.head + i) % cap]);
            }
            return node::List{push_values(items)};
        }
        case HeapKind::Tuple: {
            const auto span = heap.view(h).data<Tuple>().items();
            const std::vector<Value> items(span.begin(), span.end());
            return node::Tuple{push_values(items)};
        }
        case HeapKind::NamedTuple: {
            node::NamedTuple out;
            std::vector<Value> items;
            {
                const NamedTuple& t = heap.view(h).data<NamedTuple>();
                out.type_name = std::string(t.name.view());
                for (StringId field : t.field_names)
                    out.field_names.emplace_back(context_.interns.get_str(field));
                items = t.items;
            }
            out.values = push_values(items);
            return out;
        }
        case HeapKind::Dict: {
            DictStorage copy;
            copy.entries = heap.view(h).data<Dict>().table.entries;
            return node::Dict{push_pairs(copy)};
        }
        case HeapKind::Set: {
            SetStorage copy;
            copy.entries = heap.view(h).data<Set>().table.entries;
            return node::Set{push_set(copy)};
        }
        case HeapKind::FrozenSet: {
            SetStorage copy;
            copy.entries = heap.view(h).data<FrozenSet>().table.entries;
            return node::FrozenSet{push_set(copy)};
        }
        case HeapKind::Exception: {
            const SimpleException& exc = heap.view(h).data<Exception>().exc;
            return node::Exception{exc.exc_type, exc.arg};
        }
        case HeapKind::LongInt: return node::BigInt{heap.view(h).data<LongInt>().value};
        case HeapKind::Complex: {
            const Complex& c = heap.view(h).data<Complex>();
            return node::Complex{c.real, c.imag};
        }
        case HeapKind::ExtFunction: {
            const ExtFunction& f = heap.view(h).data<ExtFunction>();
            return node::Function{std::string(f.name.view()), std::nullopt, f.flag != 0};
        }
        case HeapKind::HostClass: {
            HeapId class_id;
            HostIdentity identity;
            DictStorage attrs;
            {
                const HostClass& inst = heap.view(h).data<HostClass>();
                class_id = inst.class_id;
                identity = inst.identity;
                attrs.entries = inst.attrs.entries;
            }
            node::ClassInstance out;
            out.class_type = push_host_class_type(class_id);
            out.instance_id = to_uuid(identity);
            out.attrs = push_pairs(attrs);
            return out;
        }
        case HeapKind::Instance: {
            const HeapId class_id = heap.view(h).data<Instance>().class_id;
            node::ClassInstance out;
            out.class_type = push_class_type(class_id);
            out.instance_id = to_uuid(heap.boundary_uuid(h));
            DictStorage attrs;
            const std::span<const DictEntry> own = heap.view(h).data<Instance>().attrs.entries();
            attrs.entries.assign(own.begin(), own.end());
            out.attrs = push_pairs(attrs);
            return out;
        }
        case HeapKind::Path: return node::Path{std::string(heap.view(h).data<Path>().text.view())};
        case HeapKind::Cell:
        case HeapKind::HostClassType:
            ORVIK_UNREACHABLE("cells and host class types are routed by push_ref");
        default:
            break;
    }
    if (auto text = iterator_repr(kind)) return node::Repr{std::string(*text)};
    return repr_node(ref);
}

OrvikNode GraphExporter::repr_node(const Value& value) {
    if (error_) return node::Repr{};
    Heap& heap = context_.heap;
    std::expected<std::string, RunError> text = std::unexpected(RunError::internal(""));
    if (context_.repr) {
        text = context_.repr(value);
    } else if (auto builtin = builtin_value_text(value, true, heap, context_.interns); !builtin) {
        text = std::unexpected(std::move(builtin.error()));
    } else if (*builtin) {
        text = std::move(**builtin);
    } else {
        text = fmt::format("<{} object>", type_name_text(value, heap, context_.interns));
    }
    if (text) return node::Repr{std::move(*text)};
    RunError& error = text.error();
    if (!error.is_internal() && !error.is_catchable()) {
        error_ = std::move(error);
        return node::Repr{};
    }
    std::string type_name = instance_type_name(value, heap).value_or(type_name_text(value, heap, context_.interns));
    std::string why;
    if (error.is_internal()) {
        why = error.internal_message();
    } else {
        SimpleException exc;
        exc.exc_type = error.exc_type();
        exc.arg = error.message();
        why = simple_exception_repr(exc);
    }
    return node::Repr{fmt::format("<{} object, error on repr(): {}>", type_name, why)};
}

std::expected<types::GraphValue, RunError> export_value(Value value, ExportContext context) {
    Heap& heap = context.heap;
    GraphExporter exporter(std::move(context));
    const NodeId root = exporter.push_value(value);
    heap.release(value);
    auto graph = std::move(exporter).finish();
    if (!graph) return std::unexpected(std::move(graph.error()));
    auto rooted = types::GraphValue::make(std::move(*graph), root);
    if (!rooted) platform::panic("exported root is valid");
    return std::move(*rooted);
}

}  // namespace orvik

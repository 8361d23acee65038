#include "orvik/object_bridge/import.h"

#include "orvik/modules/pathlib/path_text.h"
#include "orvik/types/os.h"

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/run_state.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"

namespace orvik {

namespace node = types::node;
using types::NodeKind;

namespace {

std::unexpected<GraphImportError> invalid(std::string message) {
    return std::unexpected(GraphImportError{std::move(message), std::nullopt});
}

// A failed insertion: an uncatchable limit goes on unchanged, any other error becomes the fixed
// message of the container.
std::unexpected<GraphImportError> insertion_failed(RunError error, std::string_view message) {
    if (!error.is_catchable() && !error.is_internal()) return std::unexpected(GraphImportError{"", std::move(error)});
    return invalid(std::string(message));
}

// The interpreter type a graph type names: the member of the same Python name, `Field` the
// dataclass field type, an exception type its class.
std::optional<Type> interpreter_type(types::GraphBuiltinType t) {
    if (auto exc = t.exc_type()) {
        for (uint32_t n = 0; n < kTypeCount; ++n)
            if (auto type = type_from_number(n); type && type_exc_type(*type) == exc) return type;
        return std::nullopt;
    }
    const std::string_view name = t.name();
    for (uint32_t n = 0; n < kTypeCount; ++n) {
        const auto type = type_from_number(n);
        if (!type) continue;
        if (name == "Field" ? type_variant_name(*type) == "DataclassField" : type_name(*type) == name) return type;
    }
    return std::nullopt;
}

class Importer {
public:
    Importer(Heap& heap, Interns& interns, const ImportServices* services)
        : heap_(heap), interns_(interns), services_(services) {}
    ~Importer() {
        for (const Value& v : values_) heap_.release(v);
    }

    std::expected<std::vector<Value>, GraphImportError> run(const types::OrvikGraph& graph) {
        values_.reserve(graph.size());
        for (types::NodeId id = 0; id < graph.size(); ++id) {
            auto value = convert(graph[id]);
            if (!value) return std::unexpected(std::move(value.error()));
            values_.push_back(*value);
        }
        return std::move(values_);
    }

private:
    // A new reference to the value of an earlier node.
    Value child(types::NodeId id) {
        ORVIK_ASSERT(id < values_.size());
        return clone_value(values_[id], heap_);
    }
    std::vector<Value> children(const std::vector<types::NodeId>& ids) {
        std::vector<Value> out;
        out.reserve(ids.size());
        for (types::NodeId id : ids) out.push_back(child(id));
        return out;
    }
    static std::expected<Value, GraphImportError> not_yet(NodeKind kind) {
        return invalid(fmt::format("'{}' values are not imported by this build yet", types::node_kind_name(kind)));
    }

    std::expected<Value, GraphImportError> convert(const types::OrvikNode& n) {
        const NodeKind kind = types::node_kind(n);
        switch (kind) {
            case NodeKind::Ellipsis: return Value::ellipsis();
            case NodeKind::NotImplemented: return Value::not_implemented();
            case NodeKind::None: return Value::none();
            case NodeKind::Bool: return Value::boolean(std::get<node::Bool>(n).value);
            case NodeKind::Int: return Value::integer(std::get<node::Int>(n).value);
            case NodeKind::Float: return Value::floating(std::get<node::Float>(n).value);
            case NodeKind::BigInt: return from_bigint(std::get<node::BigInt>(n).value, heap_);
            case NodeKind::Complex: {
                const auto& c = std::get<node::Complex>(n);
                return heap_.allocate_value(Complex{c.real, c.imag});
            }
            case NodeKind::String: return str_value_from_slice(std::get<node::String>(n).text, heap_);
            case NodeKind::Bytes: return heap_.allocate_value(Bytes{std::get<node::Bytes>(n).data, 0});
            case NodeKind::Path:
                return heap_.allocate_value(Path{RcStr(normalize_path_text(std::get<node::Path>(n).text))});
            case NodeKind::FileHandle: return new_open_file(heap_, std::get<node::FileHandle>(n));
            case NodeKind::Exception: {
                const auto& e = std::get<node::Exception>(n);
                Exception exc;
                exc.exc.exc_type = e.exc_type;
                exc.exc.arg = e.arg;
                return heap_.allocate_value(std::move(exc));
            }
            case NodeKind::Type: {
                if (auto type = interpreter_type(std::get<node::Type>(n).type)) return builtin_type_value(*type);
                return invalid(fmt::format("type '{}' has no interpreter class", std::get<node::Type>(n).type.name()));
            }
            case NodeKind::BuiltinFunction:
                return builtin_function_value(std::get<node::BuiltinFunction>(n).function);
            case NodeKind::Function: {
                const auto& f = std::get<node::Function>(n);
                return heap_.intern_ext_function(f.name, f.is_async ? 1 : 0);
            }
            case NodeKind::Repr: return invalid("'Repr' is not a valid input value");
            case NodeKind::Cycle: return invalid("'Cycle' is not a valid input value");
            case NodeKind::List: {
                List list;
                list.extend_values(children(std::get<node::List>(n).items));
                return heap_.allocate_value(std::move(list));
            }
            case NodeKind::Tuple: {
                const auto& items = std::get<node::Tuple>(n).items;
                if (items.empty()) return heap_.new_ref(kEmptyTupleId);
                const std::vector<Value> values = children(items);
                return heap_.allocate_value(Tuple(std::span<const Value>(values)));
            }
            case NodeKind::NamedTuple: {
                const auto& t = std::get<node::NamedTuple>(n);
                if (t.field_names.size() != t.values.size())
                    return invalid("NamedTuple field_names and values must have the same length");
                std::vector<StringId> fields;
                fields.reserve(t.field_names.size());
                for (const std::string& name : t.field_names) fields.push_back(interns_.intern(name));
                return heap_.allocate_value(
                    NamedTuple::make(RcStr(t.type_name), std::move(fields), children(t.values)));
            }
            case NodeKind::Dict:
                if (!services_) return not_yet(kind);
                return dict_of(std::get<node::Dict>(n).pairs, "unhashable dict keys");
            case NodeKind::Set:
                if (!services_) return not_yet(kind);
                return set_of(std::get<node::Set>(n).items, false);
            case NodeKind::FrozenSet:
                if (!services_) return not_yet(kind);
                return set_of(std::get<node::FrozenSet>(n).items, true);
            case NodeKind::ClassType:
                if (!services_) return not_yet(kind);
                return class_type_of(*std::get<node::ClassType>(n).record);
            case NodeKind::ClassInstance:
                if (!services_) return not_yet(kind);
                return class_instance_of(std::get<node::ClassInstance>(n));
            case NodeKind::Date: {
                const auto& d = std::get<node::Date>(n);
                std::expected<Date, RunError> made = date_new(d.year, d.month, d.day);
                if (!made) return invalid(fmt::format("invalid date: {}", made.error().message().value_or("")));
                return heap_.allocate_value(Date(*made));
            }
            case NodeKind::DateTime: return datetime_of(std::get<node::DateTime>(n));
            default:
                // Modules, files, times, durations, zones and decimals come with the library
                // types they need.
                return not_yet(kind);
        }
    }

    // A datetime: validated as the constructor validates it; an aware one gets its timezone
    // object (the heap's UTC object for offset 0 without a name).
    std::expected<Value, GraphImportError> datetime_of(const node::DateTime& d) {
        std::optional<Value> zone;
        if (d.offset_seconds) {
            if (*d.offset_seconds <= -86'400 || *d.offset_seconds >= 86'400)
                return invalid("invalid datetime: timezone offset out of range");
            zone = timezone_value_for(heap_, *d.offset_seconds,
                                      d.timezone_name ? std::optional<std::string_view>(*d.timezone_name) : std::nullopt);
        }
        std::expected<Value, RunError> made =
            datetime_from_parts(heap_, d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond,
                                zone ? std::optional<HeapId>(zone->heap_id()) : std::nullopt);
        if (zone) heap_.release(*zone);
        if (!made) return invalid(fmt::format("invalid datetime: {}", made.error().message().value_or("")));
        return *made;
    }

    // The live sandbox object of kind `kind` that a boundary identifier names, if any.
    std::optional<Value> boundary_object(const types::Uuid& id, HeapKind kind) {
        const auto it = heap_.identity_index().find(id);
        if (it == heap_.identity_index().end()) return std::nullopt;
        const HeapEntry& e = heap_.entries().get(it->second.index());
        if (e.vacant() || e.kind() != kind) return std::nullopt;
        return heap_.new_ref(it->second);
    }

    // A class: the sandbox class it names, or the host class of that identifier (made on first
    // sight; a later import renames it and replaces its attributes unless it brings none).
    std::expected<Value, GraphImportError> class_type_of(const types::ClassTypeRecord& record) {
        if (std::optional<Value> own = boundary_object(record.id, HeapKind::Class)) return *own;
        if (!record.host_defined)
            return invalid(fmt::format("sandbox class '{}' (id {}) no longer exists", record.name,
                                       types::uuid_string(record.id)));
        auto attrs = str_table_of(record.attrs, "unhashable class attr keys");
        if (!attrs) return std::unexpected(std::move(attrs.error()));
        const auto it = heap_.class_type_index().find(record.id);
        if (it != heap_.class_type_index().end()) {
            HeapEntry& e = heap_.entries().get(it->second.index());
            if (e.kind() != HeapKind::HostClassType)
                ORVIK_UNREACHABLE("host_type_index points at a non-host-class-type entry");
            HostClassType& cls = e.data<HostClassType>();
            cls.name = RcStr(record.name);
            cls.is_dataclass = record.is_dataclass;
            if (attrs->live_count() != 0) {
                DictStorage old = std::exchange(cls.attrs, std::move(*attrs));
                release_table(old);
            } else {
                release_table(*attrs);
            }
            return heap_.new_ref(it->second);
        }
        HostClassType cls;
        cls.name = RcStr(record.name);
        cls.identity = record.id;
        cls.is_dataclass = record.is_dataclass;
        cls.attrs = std::move(*attrs);
        const Value v = heap_.allocate_value(std::move(cls));
        heap_.index_class_type(record.id, v.heap_id());
        return v;
    }

    // An instance: the sandbox instance it names, or a new instance of a host class.
    std::expected<Value, GraphImportError> class_instance_of(const node::ClassInstance& n) {
        if (std::optional<Value> own = boundary_object(n.instance_id, HeapKind::Instance)) return *own;
        const Value cls = values_[n.class_type];
        if (!cls.is_ref() || cls.entry()->kind() != HeapKind::HostClassType) {
            const std::string name = cls.is_ref() && cls.entry()->kind() == HeapKind::Class
                                         ? std::string(cls.entry()->data<Class>().name.view())
                                         : std::string("object");
            return invalid(fmt::format("sandbox instance of '{}' (id {}) no longer exists", name,
                                       types::uuid_string(n.instance_id)));
        }
        auto attrs = str_table_of(n.attrs, "unhashable class instance attr keys");
        if (!attrs) return std::unexpected(std::move(attrs.error()));
        HostClass instance;
        instance.identity = n.instance_id;
        instance.class_id = clone_value(cls, heap_).heap_id();
        instance.attrs = std::move(*attrs);
        return heap_.allocate_value(std::move(instance));
    }

    // The attribute table of a class or instance, built like a dict from the pairs.
    std::expected<DictStorage, GraphImportError> str_table_of(const std::vector<types::NodePair>& pairs,
                                                              std::string_view message) {
        auto dict = dict_of(pairs, message);
        if (!dict) return std::unexpected(std::move(dict.error()));
        DictStorage table = std::move(heap_.view(*dict).data<Dict>().table);
        heap_.view(*dict).data<Dict>().table = DictStorage{};
        heap_.release(*dict);
        return table;
    }
    void release_table(DictStorage& table) {
        for (DictEntry& e : table.entries) {
            if (e.removed()) continue;
            heap_.release(e.key);
            heap_.release(e.value);
        }
        table = DictStorage{};
    }

    // A new dict of the pairs in order (a later equal key replaces the value).
    std::expected<Value, GraphImportError> dict_of(const std::vector<types::NodePair>& pairs, std::string_view message) {
        const Value dict = heap_.allocate_value(Dict{});
        for (const types::NodePair& pair : pairs) {
            auto inserted = services_->dict_set_item(heap_.view(dict).data<Dict>(), child(pair.key), child(pair.value));
            if (!inserted) {
                heap_.release(dict);
                return insertion_failed(std::move(inserted.error()), message);
            }
        }
        return dict;
    }
    // A new set of the items in order; a frozenset takes the table over.
    std::expected<Value, GraphImportError> set_of(const std::vector<types::NodeId>& items, bool frozen) {
        const Value set = heap_.allocate_value(Set{});
        for (types::NodeId item : items) {
            auto added = services_->set_add(heap_.view(set).data<Set>(), child(item));
            if (!added) {
                heap_.release(set);
                return insertion_failed(std::move(added.error()),
                                        frozen ? "unhashable frozenset element" : "unhashable set element");
            }
        }
        if (!frozen) return set;
        FrozenSet out;
        out.table = std::move(heap_.view(set).data<Set>().table);
        heap_.view(set).data<Set>().table = SetStorage{};
        heap_.release(set);
        return heap_.allocate_value(std::move(out));
    }

    Heap& heap_;
    Interns& interns_;
    const ImportServices* services_;
    std::vector<Value> values_;
};

}  // namespace

std::expected<std::vector<Value>, GraphImportError> import_object_graph(types::OrvikGraph graph, Heap& heap,
                                                                        Interns& interns,
                                                                        const ImportServices* services) {
    Importer importer(heap, interns, services);
    return importer.run(graph);
}

std::expected<Value, GraphImportError> import_graph_value(types::GraphValue value, Heap& heap, Interns& interns,
                                                          const ImportServices* services) {
    auto values = import_object_graph(std::move(value.graph), heap, interns, services);
    if (!values) return std::unexpected(std::move(values.error()));
    const Value root = (*values)[value.root];
    (*values)[value.root] = Value::none();
    for (const Value& v : *values) heap.release(v);
    return root;
}

}  // namespace orvik

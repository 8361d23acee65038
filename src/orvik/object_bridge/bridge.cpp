#include "orvik/object_bridge/bridge.h"

#include <fmt/format.h>

#include "orvik/containers/dict_ops.h"
#include "orvik/containers/set_ops.h"
#include "orvik/repr/repr.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/object_bridge/import.h"

namespace orvik {

ExportContext export_context_of(VM& vm) {
    return ExportContext{vm.heap, vm.interns, vm.heap.tracker().recursion_limit(),
                         [&vm](const Value& v) { return py_repr_text(vm, v); }};
}

ImportServices import_services_of(VM& vm) {
    return ImportServices{
        [&vm](Dict& dict, Value key, Value value) -> std::expected<void, RunError> {
            auto stored = dict_set_item(dict, key, value, vm);
            if (!stored) return std::unexpected(std::move(stored.error()));
            if (*stored) vm.heap.release(**stored);
            return {};
        },
        [&vm](Set& set, Value member) -> std::expected<void, RunError> {
            auto added = set_add_value(set.table, member, vm);
            if (!added) return std::unexpected(std::move(added.error()));
            return {};
        },
    };
}

std::expected<types::GraphArgs, RunError> export_args(ArgValues args, ExportContext context) {
    Heap& heap = context.heap;
    GraphExporter exporter(std::move(context));
    ArgValues::Sources sources = std::move(args).into_sources();
    std::vector<types::NodeId> arg_ids;
    arg_ids.reserve(sources.positional.size());
    while (!sources.positional.empty()) {
        const Value v = sources.positional.take();
        arg_ids.push_back(exporter.push_value(v));
        heap.release(v);
    }
    std::vector<types::NodePair> kwarg_ids;
    KwargsIter keywords(std::move(sources.keywords));
    kwarg_ids.reserve(keywords.size());
    while (auto entry = keywords.next()) {
        const types::NodeId key = exporter.push_value(entry->first);
        heap.release(entry->first);
        const types::NodeId value = exporter.push_value(entry->second);
        heap.release(entry->second);
        kwarg_ids.push_back({key, value});
    }
    auto graph = std::move(exporter).finish();
    if (!graph) return std::unexpected(std::move(graph.error()));
    auto made = types::GraphArgs::make(std::move(*graph), std::move(arg_ids), std::move(kwarg_ids));
    if (!made) platform::panic("exported root is valid");
    return std::move(*made);
}

const ValueBridge& host_value_bridge() {
    static const ValueBridge bridge{
        [](VM& vm, Value value) { return export_value(value, export_context_of(vm)); },
        [](VM& vm, ArgValues&& args) { return export_args(std::move(args), export_context_of(vm)); },
        [](VM& vm, const types::GraphValue& value) -> std::expected<Value, GraphImportError> {
            const ImportServices services = import_services_of(vm);
            auto imported =
                import_graph_value(types::GraphValue{value.graph.clone(), value.root}, vm.heap, vm.interns, &services);
            // A limit met while hashing keeps its error; its message is the refusal's text.
            if (!imported && imported.error().limit)
                imported.error().message = imported.error().limit->message().value_or("");
            return imported;
        },
    };
    return bridge;
}

}  // namespace orvik

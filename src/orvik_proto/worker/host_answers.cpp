#include "orvik_proto/worker/host_answers.h"

#include <fmt/format.h>

#include "orvik_proto/wire/exception_conversion.h"

namespace orvik::proto::worker {

namespace er = orvik::external_result;

std::expected<ExternalResult, wire::WireError> ext_result_from_wire(
    decltype(wire::ExtFunctionResult::kind) kind, std::optional<wire::Arena> values) {
    switch (kind.index()) {
        case 0:
            return std::unexpected(wire::WireError::missing_field("ExtFunctionResult.kind"));
        case 1: {
            auto value = wire::value_from_wire(std::move(values), std::get<1>(kind), "values");
            if (!value) return std::unexpected(std::move(value.error()));
            return er::Return{std::move(*value)};
        }
        case 2: {
            auto exception = wire::raised_exception_from_wire(std::move(std::get<2>(kind)));
            if (!exception) return std::unexpected(std::move(exception.error()));
            return er::Exception{std::move(*exception)};
        }
        case 3:
            return er::Future{std::get<3>(kind)};
        case 4:
            return er::Error{std::move(std::get<4>(kind))};
        case 5:
            return std::unexpected(wire::WireError::invalid_value(
                "ExtFunctionResult.kind", "NotHandled is only valid answering a suspended OS call"));
        default: {
            auto& file = std::get<6>(kind);
            return er::ModuleFile{std::move(file.path), std::move(file.source)};
        }
    }
}

std::expected<NameLookupAnswer, wire::WireError> name_lookup_from_wire(wire::ResumeNameLookup answer) {
    switch (answer.kind.index()) {
        case 0:
            return std::unexpected(wire::WireError::missing_field("ResumeNameLookup.kind"));
        case 1: {
            auto value = wire::value_from_wire(std::move(answer.values), std::get<1>(answer.kind),
                                               "ResumeNameLookup.values");
            if (!value) return std::unexpected(std::move(value.error()));
            return orvik::lookup_answer::Value{std::move(*value)};
        }
        case 2:
            return orvik::lookup_answer::Undefined{};
        default: {
            auto exception = wire::raised_exception_from_wire(std::move(std::get<3>(answer.kind)));
            if (!exception) return std::unexpected(std::move(exception.error()));
            return orvik::lookup_answer::Exception{std::move(*exception)};
        }
    }
}

std::expected<std::vector<std::pair<uint32_t, ExternalResult>>, wire::WireError> future_results_from_wire(
    wire::ResumeFutures answer) {
    types::OrvikGraph graph;
    if (answer.values) {
        auto checked = wire::graph_from_arena(std::move(*answer.values));
        if (!checked) return std::unexpected(std::move(checked.error()));
        graph = std::move(*checked);
    }
    std::vector<std::pair<uint32_t, ExternalResult>> out;
    out.reserve(answer.results.size());
    for (wire::FutureResult& r : answer.results) {
        if (!r.result) return std::unexpected(wire::WireError::missing_field("FutureResult.result"));
        auto& kind = r.result->kind;
        if (kind.index() == 1) {
            const uint32_t root = std::get<1>(kind);
            if (root >= graph.size())
                return std::unexpected(wire::WireError::invalid_value(
                    "Arena", fmt::format("value root {} is out of range for an arena of {} nodes", root,
                                         graph.size())));
            types::OrvikGraph copy;
            const types::NodeId copied = types::OrvikGraph::copy_subgraph(graph, root, copy);
            out.emplace_back(r.call_id, er::Return{types::GraphValue{std::move(copy), copied}});
            continue;
        }
        auto converted = ext_result_from_wire(std::move(kind), std::nullopt);
        if (!converted) return std::unexpected(std::move(converted.error()));
        out.emplace_back(r.call_id, std::move(*converted));
    }
    return out;
}

std::expected<ExternalResult, std::string> eager_future_result(
    std::vector<std::pair<uint32_t, ExternalResult>> results, uint32_t call_id) {
    if (results.size() != 1 || results[0].first != call_id)
        return std::unexpected(std::string("eager ResumeFutures must contain exactly the suspended call id"));
    ExternalResult& result = results[0].second;
    if (!std::holds_alternative<er::Return>(result) && !std::holds_alternative<er::Exception>(result))
        return std::unexpected(std::string("eager coroutine must resolve to a value or exception"));
    return std::move(result);
}

}  // namespace orvik::proto::worker

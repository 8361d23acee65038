#include "orvik_proto/wire/request.h"
#include <array>

namespace orvik::proto::wire {

std::string_view request_kind_name(const ClientRequest::Kind& kind) noexcept {
    static constexpr std::string_view names[] = {
        "",
        "Configure",
        "InstallDependencies",
        "Feed",
        "ResumeCall",
        "ResumeNameLookup",
        "ResumeFutures",
        "Dump",
        "Load",
        "Reset",
        "Shutdown",
        "AbortFeed",
        "Noop",
    };
    static_assert(std::size(names) == std::variant_size_v<ClientRequest::Kind>);
    return names[kind.index()];
}

Decoded<ClientRequest> decode_client_request(std::span<const uint8_t> body) {
    ClientRequest request;
    Reader r(body);
    if (auto s = merge_top_level(request, r); !s) return std::unexpected(std::move(s.error()));
    return request;
}

namespace {

// The members of ClientRequest.kind, by field number (= variant index).
template <size_t I>
DecodeStatus merge_kind(ClientRequest::Kind& kind, Reader& r, WireType wire_type, Depth depth) {
    return merge_oneof_message<I>(kind, r, wire_type, depth);
}

using KindMerge = DecodeStatus (*)(ClientRequest::Kind&, Reader&, WireType, Depth);

template <size_t... I>
constexpr auto kind_merges(std::index_sequence<I...>) {
    return std::array<KindMerge, sizeof...(I)>{&merge_kind<I + 1>...};
}

constexpr auto KIND_MERGES =
    kind_merges(std::make_index_sequence<std::variant_size_v<ClientRequest::Kind> - 1>());

}  // namespace

DecodeStatus merge_field(ClientRequest& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    if (number >= 1 && number <= KIND_MERGES.size())
        return labelled(KIND_MERGES[number - 1](m.kind, r, wire_type, depth), "ClientRequest",
                        "kind");
    if (number == 20)
        return labelled(merge_optional_string(m.traceparent, r, wire_type), "ClientRequest",
                        "traceparent");
    return skip_field(r, number, wire_type, depth);
}

DecodeStatus merge_field(InstallDependencies& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    if (number == 1)
        return labelled(merge_repeated_string(m.requirements, r, wire_type), "InstallDependencies",
                        "requirements");
    return skip_field(r, number, wire_type, depth);
}

DecodeStatus merge_field(NamedRef& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.name, r, wire_type), "NamedRef", "name");
        case 2:
            return labelled(merge_uint32(m.value, r, wire_type), "NamedRef", "value");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(Feed& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.code, r, wire_type), "Feed", "code");
        case 2:
            return labelled(merge_repeated_message(m.inputs, r, wire_type, depth), "Feed",
                            "inputs");
        case 3:
            return labelled(merge_message(m.values, r, wire_type, depth), "Feed", "values");
        case 4:
            return labelled(merge_bool(m.skip_type_check, r, wire_type), "Feed", "skip_type_check");
        case 5:
            return labelled(merge_string(m.cwd, r, wire_type), "Feed", "cwd");
        case 6:
            return labelled(merge_repeated_string(m.async_functions, r, wire_type), "Feed",
                            "async_functions");
        case 7:
            return labelled(merge_bool(m.stream_async_calls, r, wire_type), "Feed",
                            "stream_async_calls");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(ModuleFile& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.path, r, wire_type), "ModuleFile", "path");
        case 2:
            return labelled(merge_string(m.source, r, wire_type), "ModuleFile", "source");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(ExtFunctionResult& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    auto& kind = m.kind;
    DecodeStatus s;
    switch (number) {
        case 1:
            s = merge_oneof<1>(kind, [&](uint32_t& v) { return merge_uint32(v, r, wire_type); });
            break;
        case 2:
            s = merge_oneof_message<2>(kind, r, wire_type, depth);
            break;
        case 3:
            s = merge_oneof<3>(kind, [&](uint32_t& v) { return merge_uint32(v, r, wire_type); });
            break;
        case 4:
            s = merge_oneof<4>(kind, [&](std::string& v) { return merge_string(v, r, wire_type); });
            break;
        case 5:
            s = merge_oneof_message<5>(kind, r, wire_type, depth);
            break;
        case 6:
            s = merge_oneof_message<6>(kind, r, wire_type, depth);
            break;
        default:
            return skip_field(r, number, wire_type, depth);
    }
    return labelled(std::move(s), "ExtFunctionResult", "kind");
}

DecodeStatus merge_field(ResumeCall& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.call_id, r, wire_type), "ResumeCall", "call_id");
        case 2:
            return labelled(merge_message(m.result, r, wire_type, depth), "ResumeCall", "result");
        case 3:
            return labelled(merge_message(m.values, r, wire_type, depth), "ResumeCall", "values");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(FutureResult& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.call_id, r, wire_type), "FutureResult", "call_id");
        case 2:
            return labelled(merge_message(m.result, r, wire_type, depth), "FutureResult", "result");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(ResumeFutures& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_repeated_message(m.results, r, wire_type, depth), "ResumeFutures",
                            "results");
        case 2:
            return labelled(merge_message(m.values, r, wire_type, depth), "ResumeFutures",
                            "values");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(ResumeNameLookup& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_message(m.values, r, wire_type, depth), "ResumeNameLookup",
                            "values");
        case 2:
            return labelled(
                merge_oneof<1>(m.kind, [&](uint32_t& v) { return merge_uint32(v, r, wire_type); }),
                "ResumeNameLookup", "kind");
        case 3:
            return labelled(merge_oneof_message<2>(m.kind, r, wire_type, depth), "ResumeNameLookup",
                            "kind");
        case 4:
            return labelled(merge_oneof_message<3>(m.kind, r, wire_type, depth), "ResumeNameLookup",
                            "kind");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(Load& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    if (number == 1) return labelled(merge_bytes(m.state, r, wire_type), "Load", "state");
    return skip_field(r, number, wire_type, depth);
}

DecodeStatus merge_field(AbortFeed& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    if (number == 1)
        return labelled(merge_message(m.exception, r, wire_type, depth), "AbortFeed", "exception");
    return skip_field(r, number, wire_type, depth);
}

}  // namespace orvik::proto::wire

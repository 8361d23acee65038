#include "orvik/snapshot/session_dump.h"

#include <fmt/format.h>

#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::string_view kMagic{"ORVIK\0", 6};

constexpr cbor::Field kTypeCheckFields[] = {
    {"committed_stubs"},
    {"pending_snippet", cbor::Presence::MayBeMissing},
    {"config"},
    {"committed_imports", cbor::Presence::MayBeMissing},
    {"pending_imports", cbor::Presence::MayBeMissing},
    {"asked_modules", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kConfigFields[] = {{"format"}, {"color"}};
constexpr cbor::Field kStubFields[] = {{"module"}, {"source"}};
constexpr cbor::Field kDumpFields[] = {
    {"script_name"},
    {"type_check", cbor::Presence::MayBeMissing},
    {"module_stubs", cbor::Presence::MayBeMissing},
    {"state"},
};

}  // namespace

void write_type_check_state(Encoder& out, const std::optional<TypeCheckStateForm>& state) {
    if (!state) {
        out.write_null();
        return;
    }
    out.write_map_header(6);
    write_key_text(out, "committed_stubs", state->committed_stubs);
    write_key_opt_text(out, "pending_snippet",
                       state->pending_snippet ? std::optional<std::string_view>(*state->pending_snippet) : std::nullopt);
    write_key(out, "config");
    out.write_map_header(2);
    write_key_text(out, "format", kDiagnosticFormats[state->format]);
    write_key_bool(out, "color", state->color);
    write_key_text(out, "committed_imports", state->committed_imports);
    write_key_text(out, "pending_imports", state->pending_imports);
    write_key_texts(out, "asked_modules", state->asked_modules);
}

DecodeResult<std::optional<TypeCheckStateForm>> read_type_check_state(Decoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::optional<TypeCheckStateForm>();
    TypeCheckStateForm s;
    auto seen = cbor::read_record(in, kTypeCheckFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(cbor::read_owned_text(in), s.committed_stubs);
            case 1: return store(read_opt_string(in), s.pending_snippet);
            case 2: {
                auto c = cbor::read_record(in, kConfigFields, [&](size_t f) -> DecodeResult<void> {
                    if (f == 0) {
                        auto format = cbor::read_unit_variant(in, NameTable(kDiagnosticFormats));
                        if (!format) return std::unexpected(format.error());
                        s.format = static_cast<uint8_t>(*format);
                        return {};
                    }
                    return store(in.read_bool(), s.color);
                });
                if (!c) return std::unexpected(c.error());
                return {};
            }
            case 3: return store(cbor::read_owned_text(in), s.committed_imports);
            case 4: return store(cbor::read_owned_text(in), s.pending_imports);
            default: return store(read_string_vec(in), s.asked_modules);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return std::optional<TypeCheckStateForm>(std::move(s));
}

std::string DumpError::text() const {
    switch (kind) {
        case Kind::NotADump: return "not a orvik dump";
        case Kind::TooOld:
            return fmt::format("dump format version {} is older than {}, the oldest this build reads", version,
                               kOldestDumpVersion);
        case Kind::TooNew:
            return fmt::format("dump format version {} is newer than {}, the newest this build reads", version,
                               kDumpFormatVersion);
        case Kind::Payload: break;
    }
    return "malformed dump payload: " + payload.text();
}

std::vector<uint8_t> write_session_dump(const SessionDumpForm& dump, const StateWriter& write_state) {
    std::vector<uint8_t> buffer;
    buffer.reserve(1032);
    buffer.insert(buffer.end(), kMagic.begin(), kMagic.end());
    buffer.push_back(static_cast<uint8_t>(dump.version & 0xFF));
    buffer.push_back(static_cast<uint8_t>(dump.version >> 8));
    Encoder out(std::move(buffer));
    out.write_map_header(4);
    write_key_text(out, "script_name", dump.script_name);
    write_key(out, "type_check");
    write_type_check_state(out, dump.type_check);
    write_key(out, "module_stubs");
    out.write_array_header(dump.module_stubs.size());
    for (const ModuleStubForm& stub : dump.module_stubs) {
        out.write_map_header(2);
        write_key_text(out, "module", stub.module);
        write_key_text(out, "source", stub.source);
    }
    write_key(out, "state");
    out.write_map_header(1);
    out.write_text(kSessionStates[static_cast<size_t>(dump.state)]);
    write_state(out);
    return out.take();
}

std::expected<SessionDumpForm, DumpError> read_session_dump(std::span<const uint8_t> bytes, const StateReader& read_state) {
    if (bytes.size() < 8 || std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
        return std::unexpected(DumpError{DumpError::Kind::NotADump, 0, {}});
    const uint16_t version = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
    if (version < kOldestDumpVersion) return std::unexpected(DumpError{DumpError::Kind::TooOld, version, {}});
    if (version > kDumpFormatVersion) return std::unexpected(DumpError{DumpError::Kind::TooNew, version, {}});

    SnapshotDecoder in(bytes.subspan(8));
    SessionDumpForm dump;
    dump.version = version;
    auto payload_error = [](cbor::DecodeError e) { return std::unexpected(DumpError{DumpError::Kind::Payload, 0, std::move(e)}); };
    auto seen = cbor::read_record(in, kDumpFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(cbor::read_owned_text(in), dump.script_name);
            case 1: return store(read_type_check_state(in), dump.type_check);
            case 2:
                return cbor::read_sequence(in, dump.module_stubs, [&]() -> DecodeResult<ModuleStubForm> {
                    ModuleStubForm stub;
                    auto r = cbor::read_record(in, kStubFields, [&](size_t f) -> DecodeResult<void> {
                        return store(cbor::read_owned_text(in), f == 0 ? stub.module : stub.source);
                    });
                    if (!r) return std::unexpected(r.error());
                    return stub;
                });
            default: {
                auto state = cbor::read_variant(in, NameTable(kSessionStates));
                if (!state) return std::unexpected(state.error());
                // The state is always the one-entry map of its variant.
                if (!state->map_form) return std::unexpected(cbor::invalid_enum_map_length(state->position));
                dump.state = static_cast<SessionStateKind>(state->index);
                return read_state(in, dump.state);
            }
        }
    });
    if (!seen) return payload_error(seen.error());
    if (!in.at_end()) return payload_error(cbor::error_message("trailing bytes after the payload"));
    return dump;
}

}  // namespace orvik::snapshot

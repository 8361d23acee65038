// The snapshot as a whole: the eight-byte envelope ("ORVIK", a zero byte, the format version as
// u16 little-endian: 17 written, 13 to 17 read) and the payload, one CBOR map `SessionDump`:
//
//   {"script_name": text, "type_check": TypeCheckState or null,
//    "module_stubs": [{"module": text, "source": text}, ...], "state": SessionState}
//
//   TypeCheckState {"committed_stubs": text, "pending_snippet": text or null,
//                   "config": {"format": DiagnosticFormat name, "color": bool},
//                   "committed_imports": text, "pending_imports": text, "asked_modules": [text]}
//   SessionState   {"Idle": ReplSession} | {"Suspended": ReplProgress} | {"Running": RunProgress}
//
// `script_name` and `state` are required; a missing `type_check` is none and missing
// `module_stubs` empty; nothing may follow the payload ("trailing bytes after the payload").
// The state's payload is read and written by the caller's hooks (the session state's own
// forms); everything else is here.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

inline constexpr uint16_t kDumpFormatVersion = 17;
inline constexpr uint16_t kOldestDumpVersion = 13;

struct TypeCheckStateForm {
    std::string committed_stubs;
    std::optional<std::string> pending_snippet;
    uint8_t format = 0;  // a `DiagnosticFormat` by its index in kDiagnosticFormats
    bool color = false;
    std::string committed_imports;
    std::string pending_imports;
    std::vector<std::string> asked_modules;
    friend bool operator==(const TypeCheckStateForm&, const TypeCheckStateForm&) = default;
};

void write_type_check_state(cbor::Encoder& out, const std::optional<TypeCheckStateForm>& state);
// Null is none; else the record (`committed_stubs` and `config` required).
cbor::DecodeResult<std::optional<TypeCheckStateForm>> read_type_check_state(cbor::Decoder& in);

struct ModuleStubForm {
    std::string module;
    std::string source;
    friend bool operator==(const ModuleStubForm&, const ModuleStubForm&) = default;
};

// The three states of `SessionState`, by their index in kSessionStates.
enum class SessionStateKind : uint8_t { Idle, Suspended, Running };

struct SessionDumpForm {
    std::string script_name;
    std::optional<TypeCheckStateForm> type_check;
    std::vector<ModuleStubForm> module_stubs;
    SessionStateKind state = SessionStateKind::Idle;
    // The envelope's version: what the reader met, or what the writer puts (the current format
    // unless a test builds the envelope of an older one).
    uint16_t version = kDumpFormatVersion;
};

// Reads a state's payload (the next item) into whatever the caller keeps of it.
using StateReader = std::function<cbor::DecodeResult<void>(SnapshotDecoder&, SessionStateKind)>;
using StateWriter = std::function<void(cbor::Encoder&)>;

// The reader's failure: the envelope's own, or the payload's decode error.
struct DumpError {
    enum class Kind : uint8_t { NotADump, TooOld, TooNew, Payload };
    Kind kind = Kind::Payload;
    uint16_t version = 0;
    cbor::DecodeError payload;
    // "not a orvik dump", "dump format version 12 is older than 13, the oldest this build
    // reads", "dump format version 18 is newer than 17, the newest this build reads",
    // "malformed dump payload: " + the decode error's text.
    std::string text() const;
};

// The envelope and the payload map, with `state` written by `write_state` (its variant name and
// payload: the one-entry map is written here).
std::vector<uint8_t> write_session_dump(const SessionDumpForm& dump, const StateWriter& write_state);
std::expected<SessionDumpForm, DumpError> read_session_dump(std::span<const uint8_t> bytes,
                                                            const StateReader& read_state);

}  // namespace orvik::snapshot

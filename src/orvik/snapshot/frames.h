// The snapshot forms of the machine's frames and what they hold: call frames in their two key
// forms, frame namespaces, the entries of an exception stack, the modules a run imported and
// the name-lookup continuation.
//
//   frame (one-letter keys, in the machine's frame stack; long keys in a task's frames)
//     {"F" function_id: u32 or null, "P" ip, "S" stack_base, "L" locals_count: u16,
//      "E" exception_stack_base, "C" call_offset: u32 or null, "I" is_initializer,
//      "N" namespace or null, "M" import_from_module: StringId or null}
//   namespace  {"Function": {"globals": u64}}
//            | {"Snippet": {"globals": GlobalsRef, "locals": id or null, ["globals_first": true],
//                           "missing": MissingName}}
//            | {"Annotate": {"globals": GlobalsRef, "classdict": id or null, "missing": MissingName}}
//   GlobalsRef  "Slots" | {"Dict": id}
//   MissingName "Raise" | "NameError" | {"ForwardRef": {"owner": Value, "is_class", "every_name"}}
//   caught exception  Value | {"value": Value, "error": ExceptionRaise}   (untagged)
//   modules  {name: {"module": heap id, "initializing": bool}}
//   lookup continuation  null | "HasAttr" | {"Default": Value} | "MatchAttr"
//
// Frames are read as they stand; `check_frames` holds a loaded frame stack to the code it runs
// before anything resumes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/errors/run_error.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik {
class Interns;
}

namespace orvik::snapshot {

// A GlobalsRef: "Slots" (the module's own slot namespace) is none, {"Dict": id} the dict's id.
void write_globals_ref(cbor::Encoder& out, const std::optional<uint64_t>& dict);
cbor::DecodeResult<std::optional<uint64_t>> read_globals_ref(cbor::Decoder& in);

struct MissingNameForm {
    enum class Kind : uint8_t { Raise, ForwardRef, NameError };
    Kind kind = Kind::Raise;
    Value owner = Value::none();  // ForwardRef only
    bool is_class = false;
    bool every_name = false;
};

struct FrameNamespaceForm {
    enum class Kind : uint8_t { Function, Snippet, Annotate };
    Kind kind = Kind::Function;
    uint64_t function_globals = 0;       // Function
    std::optional<uint64_t> globals_dict;  // Snippet, Annotate: none for the module's slots
    std::optional<uint64_t> locals;        // Snippet: locals; Annotate: classdict
    bool globals_first = false;            // Snippet
    MissingNameForm missing;               // Snippet, Annotate
};

struct DumpedFrameForm {
    std::optional<uint32_t> function_id;
    uint64_t ip = 0;
    uint64_t stack_base = 0;
    uint16_t locals_count = 0;
    uint64_t exception_stack_base = 0;
    std::optional<uint32_t> call_offset;
    bool is_initializer = false;
    std::unique_ptr<FrameNamespaceForm> name_space;
    std::optional<uint32_t> import_from_module;
};

enum class FrameKeys : uint8_t { Letters, Long };

void write_frame_namespace(cbor::Encoder& out, const FrameNamespaceForm* ns);
cbor::DecodeResult<std::unique_ptr<FrameNamespaceForm>> read_frame_namespace(SnapshotDecoder& in);

void write_frame(cbor::Encoder& out, const DumpedFrameForm& frame, FrameKeys keys);
cbor::DecodeResult<DumpedFrameForm> read_frame(SnapshotDecoder& in, FrameKeys keys);
void write_frames(cbor::Encoder& out, std::span<const DumpedFrameForm> frames, FrameKeys keys);
cbor::DecodeResult<std::vector<DumpedFrameForm>> read_frames(SnapshotDecoder& in, FrameKeys keys);

// An exception-stack entry: the exception object, and for the frozen form the raise it came with.
struct CaughtExceptionForm {
    Value value;
    std::unique_ptr<ExceptionRaise> error;
};
std::expected<void, std::string> write_caught_exception(cbor::Encoder& out, const CaughtExceptionForm& e);
cbor::DecodeResult<CaughtExceptionForm> read_caught_exception(SnapshotDecoder& in);

struct ModuleStateForm {
    uint64_t module = 0;
    bool initializing = false;
    friend bool operator==(const ModuleStateForm&, const ModuleStateForm&) = default;
};
void write_module_states(cbor::Encoder& out, const std::map<std::string, ModuleStateForm>& modules);
// A name given twice keeps its last entry.
cbor::DecodeResult<std::map<std::string, ModuleStateForm>> read_module_states(cbor::Decoder& in);

struct LookupEffectForm {
    enum class Kind : uint8_t { HasAttr, Default, MatchAttr };
    Kind kind = Kind::HasAttr;
    Value default_value = Value::none();
};
void write_lookup_effect(cbor::Encoder& out, const std::optional<LookupEffectForm>& effect);
cbor::DecodeResult<std::optional<LookupEffectForm>> read_lookup_effect(SnapshotDecoder& in);

// What a loaded frame stack must agree with: the run's compiled functions and module code, and
// the lengths of the operand and exception stacks the frames share.
struct FrameBounds {
    const Interns* interns = nullptr;
    const Code* module_code = nullptr;
    uint64_t stack_length = 0;
    uint64_t exception_stack_length = 0;
    std::optional<uint64_t> instruction_ip;  // the running frame's current instruction
};
// Every frame runs existing code with its function's number of locals and stands on an instruction start (as does the offset of the
// call it made); the bases fit 32 bits and climb from frame to frame within the stacks, each
// frame's locals below the next frame's base; no frame holds more operands above its locals
// than its code's depth. The refusal's text otherwise ("snapshot frame 2: ...").
std::optional<std::string> check_frames(std::span<const DumpedFrameForm> frames, const FrameBounds& bounds);

}  // namespace orvik::snapshot

// The pending effect of a suspended run: what the host's answer to the operating-system call or
// import the run waits on still goes through before the instruction that asked receives it.
//
//   PendingEffect  null | {"Pre": PreEffect} | {"Post": PostEffect} | {"Scan": ScanEffect} | {"Import": ImportEffect}
//   PreEffect      "ListdirNames" | {"RenamePath": {"target"}} | {"ReplacePath": {"target"}}
//                  | {"Unlink": {"missing_ok"}} | {"Chdir": {"path", "spelled"}} | {"IterdirPaths": {"path"}}
//                  | {"UrandomLength": {"size"}} | {"StatField": "Size" | "Mtime" | "Atime" | "Ctime"}
//                  | {"ResolvedPath": {"strict"}} | {"RealpathStrict": {"resolved"}} | {"Lexists": {"path"}}
//                  | {"SamefileFirst": {"first", "second": {"Ok": text} | {"Err": PathArgError}}}
//                  | {"SamefileSecond": {"first", "first_identity": [ino, dev], "second"}}
//                  | {"ExpandUser": {"tail": bytes, "is_bytes"}} | {"ExpandVars": {"path": bytes, "is_bytes"}}
//   PathArgError   {"BadFd": {"fd": text or null}} | {"FdOverflow": {"above"}} | {"Type": {"accepted", "type_name"}}
//   PostEffect     {"BufferStore" | "JsonLoad" | "BufferLoad": {"file_id"}} | {"FileNext": {"file_id", "default"?}}
//                  | {"FileSeekEnd": {"file_id", "offset"}}
//                  | {"WritePosition": {"file_id", "previous_position", "previous_length", "payload_length",
//                                       "text_length", "result_none"}}
//                  | {"LoadThenCall": {"file_id", "callable", "args"}}
//                  | {"OpenName": {"name": {"Str": text} | {"Bytes": bytes}, "newline"}}
//                  | {"SeedRandom": {"target": "Global" | {"Instance": id}, "retry": {"function", "args"} or null}}
//                  | "DiscardResult" | {"ClockReading": {"reading"}}
//                  | {"SleepResult": {"result", "destination": "Value" | {"Wait": V}}}
//   ScanEffect     {"Scandir": {"spelled"}} | {"Walk": {"top", "path_flavor", "topdown", "followlinks", "onerror"}}
//                  | {"Glob": {"base", "parts", "require_dir", "last_part", "case_sensitive", "recurse_symlinks"}}
//   ImportEffect   {"name", "on_missing": "ModuleNotFound" | {"CannotImport": {"origin", "partial"}}}
//
// The machine's effects map onto these forms one to one but for these: a clock reading in seconds
// and the host's date answer have no form (the call itself says what its answer becomes, so
// the loader makes them again from the pending call); a sleep's effect carries the scheduler's
// sleep continuation; a generator waiting for its seed is the os.urandom length of its entropy
// with the random module's waiting draw, written "SeedRandom"; a native call waiting on a file's
// contents is "LoadThenCall" with the callable it makes again (json.load, tomllib.load,
// csv.reader, csv.DictReader), and json.load given the file alone is "JsonLoad". Keywords held
// in a dict storage are written as pairs. A run whose effect the forms cannot carry (a samefile
// argument error of another shape, a deferred call to another callee) is refused with the reason.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "orvik/heap/heap.h"
#include "orvik/run/pending_effect.h"
#include "orvik/run/scheduler.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

// The draw of a generator waiting for its seed: the Random object it seeds (a reference; none for
// the module-level state), and the random-module function called on it once it is seeded, with
// its arguments (none for seed(), whose value is None).
struct SeedForm {
    std::optional<Value> instance;
    std::optional<uint8_t> function;
    ArgValuesForm args;
};

struct PendingEffectForm {
    std::optional<PendingEffect> effect;
    // The sleep continuation of a "SleepResult".
    std::optional<SleepContinuation> sleep;
    // The waiting draw of a "SeedRandom" (whose effect is the entropy's os.urandom length).
    std::optional<SeedForm> seed;
};

// `cwd` is the run's working directory (a chdir's target is written made absolute against it).
std::expected<void, std::string> write_pending_effect(cbor::Encoder& out, const PendingEffectForm& form, std::string_view cwd);
std::expected<void, std::string> write_pending_effect(cbor::Encoder& out, const std::optional<PendingEffect>& effect,
                                                      const std::optional<SleepContinuation>& sleep, std::string_view cwd);
cbor::DecodeResult<PendingEffectForm> read_pending_effect(SnapshotDecoder& in);

// Every reference the effect holds (a file object, a default, a walk's callback, a deferred call's
// arguments, a sleep's result and its wait, a waiting draw's generator and arguments): `value`
// for the values, `id` for the counted heap ids.
void hold_effect_refs(PendingEffectForm& form, const std::function<void(Value&)>& value,
                      const std::function<void(uint64_t)>& id);
// The kinds the effect's ids must name: file objects, a wait for a sleep that is its timer, and a
// Random object for a draw waiting to seed one.
cbor::DecodeResult<void> check_effect_kinds(const PendingEffectForm& form, Heap& heap);

// The draw the run of `scheduler` keeps while its generator waits for the host's entropy, as a
// form borrowing its values; none when it keeps none.
std::optional<SeedForm> seed_form_of(const Scheduler& scheduler);
// Hands a loaded draw (its references resolved and counted) to the restored run of `scheduler`.
void restore_seed(SeedForm&& seed, const Scheduler& scheduler, Heap& heap);

// A clock reading's effect rebuilt for the call that asks for it (the caller decides the
// operation's name); an effect the call alone decides, for a call that had none written.
void settle_effect_for_call(std::optional<PendingEffect>& effect, const types::OsFunction& call);

}  // namespace orvik::snapshot

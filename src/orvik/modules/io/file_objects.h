// File objects: `open`, the methods and attributes of the objects it returns, their iteration,
// and the application of the host's replies to the calls they make. A file holds no handle: the
// first read asks the host for the whole content (one call per buffer), every write is one call.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/module_functions.h"
#include "orvik/run/pending_effect.h"
#include "orvik/types/os.h"
#include "orvik_types/graph.h"

namespace orvik {

// A native function called again once the file it was given is loaded (effect::LoadThenCall):
// a module's dispatcher with the function's number, or a constructor that ignores it.
using DeferredCallee = CallOutcome (*)(VM& vm, uint32_t function, ArgValues&& args);
struct effect::DeferredCall {
    DeferredCallee callee = nullptr;
    uint32_t function = 0;
    ArgValues args;
};

// The file object `v` is, or none.
OpenFile* open_file_of(const Value& v);

// The file object a host handle becomes: its path, mode and position as the handle gives them.
Value new_open_file(Heap& heap, const types::node::FileHandle& handle);

// The methods of a file (`read`, `write`, `seek`, ...), one host call where they need one.
CallOutcome call_file_method(VM& vm, const Value& file, std::string_view name, ArgValues&& args);
// `closed`, `encoding`, `mode` and `name`.
std::expected<Value, RunError> file_getattr(VM& vm, const Value& file, std::string_view name);

// The next line of a loaded file, none at its end; an unloaded file cannot be read here (a native
// step cannot wait for the host).
std::expected<std::optional<Value>, RunError> file_next_line(VM& vm, const Value& file);
// iter(file): the file itself, once its content is loaded (a host call when it is not).
CallOutcome file_iter(VM& vm, const Value& file);
// next(file): a line, StopIteration at the end; a host call first when the file is not loaded.
CallOutcome file_next_call(VM& vm, const Value& file);
// The with statement: enter gives the file (refused when closed); exit closes it.
CallOutcome file_enter(VM& vm, const Value& file);
CallOutcome file_exit(VM& vm, const Value& file);

// The whole rest of a loaded file (json.load, tomllib.load); the internal error when not loaded.
std::expected<Value, RunError> file_read_all(VM& vm, const Value& file);
// When `args`' positional argument `index` is a readable file whose content is not loaded, the
// call that loads it and then calls `callee`(`function`, `args`) again (`args` taken); else none
// and `args` untouched.
// `keyword`: the parameter's name when it may also be given by keyword (empty: positional only).
std::optional<CallOutcome> load_file_then_call(VM& vm, DeferredCallee callee, uint32_t function, ArgValues& args,
                                               size_t index = 0, std::string_view keyword = {});
// A write of `text` (a str for a text file) to the file, as file.write makes it; `result_none`:
// the call's value is None instead of the count.
CallOutcome file_write_text(VM& vm, const Value& file, std::string_view text, bool result_none);

// What the reply to a file call gives: a value for the instruction that asked, an error, or a
// second call with its effect.
struct FileFollowUp {
    types::OsFunction call;
    std::optional<PendingEffect> effect;
};
using FileOutcome = std::variant<Value, RunError, FileFollowUp>;
// Applies a file effect to the host's reply; the file's count that the effect held is given back.
FileOutcome apply_file_effect(VM& vm, PendingEffect&& effect, const types::GraphValue& reply);
// A file call answered with an error: the file's bookkeeping is undone (a pending read dropped, a
// write's position restored). The effect's counts are given back.
void undo_file_effect(VM& vm, PendingEffect&& effect);

}  // namespace orvik

// The source entry of a running session: text handed to eval and exec, and modules loaded from
// source, become a new "<module>" function whose frame is pushed on the machine.
//
// The compile runs against the live session through a compile interner: nothing of a failed
// compile stays (no interned text, function, source or global name), and a successful one is
// committed in one step just before its frame is pushed.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"

namespace orvik {

enum class SourceKind : uint8_t { Eval, Exec, Module };

// Where the code's names live, chosen by the caller:
//   0  the session's module namespace (its global slots);
//   1  a locals dict beside the module namespace (names resolve by name, globals by slot);
//   2  a namespace of its own (globals in a dict: a fresh name table, every name by name).
inline constexpr uint8_t kModuleNamespace = 0;
inline constexpr uint8_t kLocalsBesideModule = 1;
inline constexpr uint8_t kOwnNamespace = 2;

// The source ids of tracebacks and code ranges: eval and exec sources count up from
// 0x80000000, module sources from 0xC0000000 (indexes into the interns' source tables).
inline constexpr uint32_t kEvalSourceBase = 0x8000'0000u;
inline constexpr uint32_t kModuleSourceBase = 0xC000'0000u;

// The file a code range's `filename` field names: "<string>" for eval and exec sources, the path
// of a module loaded from source, else the interned file name.
std::string_view source_file_name(const Interns& interns, uint32_t filename);

// Compiles `source` and pushes the frame that runs it under `binding`, which is taken over (the
// frame owns it on success; every failure releases it). `file_name` names a `Module` source.
// The answer is the new function's id; the caller lets the loop continue into its frame, whose
// return value is the expression's value (`Eval`) or None.
std::expected<FunctionId, RunError> parse_source(VM& vm, SourceKind kind, RcStr source, uint8_t namespace_kind,
                                                 NameContext* binding, std::string_view file_name = {});

// TypeError "{name}() arg 1 must be a string, bytes or code object".
RunError eval_exec_source_type_error(std::string_view builtin_name);

}  // namespace orvik

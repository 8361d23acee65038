// The program compilation entry: a feed's source text becomes the compiled program a run starts
// from, or the exception that reports why it cannot.
//
// `compile_program` checks the input names, gives each a global slot, parses, prepares and
// compiles the module. On success the run's global-name table and interned data move into the
// result (the caller is left with fresh empty ones); on failure they are left exactly as they
// were (no names, slots or interned entries of the failed compilation remain).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/compile_error.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/run_state.h"
#include "orvik/strings/rc_str.h"
#include "orvik_types/exception.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik {

// The settings of the run that a compiled program carries.
struct ProgramSettings {
    RcStr script_name;
    RcStr cwd;
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    bool legacy_binary_writes = false;
    bool future_annotations = false;  // handed to the parse entry
};

struct ProgramCompilation {
    ProgramTables tables;
    std::shared_ptr<const Code> module_code;
    RcStr code;
    std::vector<uint16_t> input_slots;  // one global slot per input name, in input order
    uint32_t assert_repr_max_bytes = 0;
    RunOptions options;
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    bool legacy_binary_writes = false;
    RcStr script_name;
    RcStr cwd;
    uint64_t heap_capacity = 0;
};

std::expected<ProgramCompilation, types::RaisedException> compile_program(
    RcStr code, NameMap& global_names, Interns& interns, std::span<const std::string> input_names,
    uint64_t source_scan_threshold, uint32_t assert_repr_max_bytes, const ProgramSettings& settings);

// A compile error of a program as the exception the host sees: one frame into the script at the
// error's range (frame name hidden for SyntaxError, caret hidden for ModuleNotFoundError).
types::RaisedException compile_error_into_exception(CompileError error, std::string_view script_name,
                                                    std::string_view source);

// A compile error of source compiled inside a run (eval, exec, interactive input, helper
// sources): a SyntaxError reads "{message} (<string>, line N)" and has no frame; any other
// type gets a "<string>" frame at the error's range.
RunError compile_error_into_run_error(CompileError error, std::string_view source);

}  // namespace orvik

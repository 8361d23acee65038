// The type-check run of one fed snippet: the module stubs, the interactive stubs and the script
// (behind a prelude of earlier imports) are written into the session's database, the script's
// diagnostics are asked for, those of the prelude and of top-level `await` are dropped, the
// rest are mapped back onto the code and ordered; and their rendering in the session's format.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik_type_checking/memory_db.h"
#include "yarl_diagnostics/diagnostic.h"

namespace orvik::type_checking {

// The session's output format; `type_check_format` 2 to 9 select Concise to Github, every other
// value Full.
enum class DiagnosticFormat : uint8_t { Full, Concise, Azure, Json, JsonLines, Rdjson, Pylint, Gitlab, Github };

struct ModuleStub {
    std::string name;    // dotted
    std::string source;
};

struct InteractiveStubs {
    std::string_view text;
    std::string_view file_name;  // the worker passes "repl_type_stubs.pyi"
};

// What one run borrows from the session.
struct TypeCheckRequest {
    std::string_view code;
    std::string_view script_name;
    std::span<const ModuleStub> module_stubs;
    std::string_view committed_imports;  // earlier snippets' import lines
    std::optional<InteractiveStubs> interactive_stubs;
    bool color = false;
    DiagnosticFormat format = DiagnosticFormat::Full;
};

// Diagnostics that remain: rendered against the database they point into, before the next feed.
struct TypeCheckReport {
    std::vector<yarl::diagnostics::Diagnostic> diagnostics;
    MemoryDb* database = nullptr;
    bool color = false;
    DiagnosticFormat format = DiagnosticFormat::Full;
};

struct CleanRun {};
struct FailedRun {
    std::string message;
};
using TypeCheckOutcome = std::variant<CleanRun, TypeCheckReport, FailedRun>;

// `write_counter` lives beside the database in the session's slot.
TypeCheckOutcome type_check_source(const TypeCheckRequest& request, MemoryDb& db, unsigned __int128& write_counter);

// The run's filters over the script's diagnostics (the script checked behind a prelude of
// `prelude_size` bytes): the reports of top-level `await` (the snippet runs in an asynchronous
// context) and every diagnostic whose primary annotation starts in the prelude are dropped.
void drop_unreported(std::vector<yarl::diagnostics::Diagnostic>& diagnostics, yarl::diagnostics::FileHandle script,
                     uint32_t prelude_size);
// The script's annotation ranges (subs' too) moved back by the prelude's size onto the code
// alone, each end clamped to 0..code_size; annotations of other files are left alone.
void map_onto_code(std::vector<yarl::diagnostics::Diagnostic>& diagnostics, yarl::diagnostics::FileHandle script,
                   uint32_t prelude_size, uint32_t code_size);

// The report's diagnostics as one text in its format; false when writing failed.
[[nodiscard]] bool render_diagnostics(const TypeCheckReport& report, std::string& out);

}  // namespace orvik::type_checking

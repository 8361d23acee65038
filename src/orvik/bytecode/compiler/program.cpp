#include "orvik/bytecode/compiler/program.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/parse/parse.h"
#include "orvik/parse/parse_error.h"
#include "orvik/prepare/preparer.h"
#include "orvik/source/source_map.h"
#include "orvik_types/format.h"
#include "orvik_types/names.h"

namespace orvik {

types::RaisedException compile_error_into_exception(CompileError error, std::string_view script_name,
                                                    std::string_view source) {
    SourceMap map(source);
    types::StackFrame frame = frame_at(map, error.position, script_name, error.exc_type == ExcType::ModuleNotFoundError,
                                       error.exc_type == ExcType::SyntaxError);
    types::RaisedException out;
    out.exc_type = error.exc_type;
    out.message = std::move(error.message);
    out.frames.push_back(std::move(frame));
    return out;
}

RunError compile_error_into_run_error(CompileError error, std::string_view source) {
    SimpleException exc;
    exc.exc_type = error.exc_type;
    if (error.exc_type == ExcType::SyntaxError) {
        const SourceMap map(source);
        exc.arg = fmt::format("{} (<string>, line {})", error.message, map.locate(error.position.start_byte).loc.line);
        return RunError::exc(std::move(exc));
    }
    exc.arg = std::move(error.message);
    return exception_with_snippet_frame(std::move(exc), error.position.start_byte, error.position.end_byte, source);
}

namespace {

types::RaisedException syntax_error_without_frames(std::string message) {
    types::RaisedException out;
    out.exc_type = ExcType::SyntaxError;
    out.message = std::move(message);
    return out;
}

}  // namespace

std::expected<ProgramCompilation, types::RaisedException> compile_program(
    RcStr code, NameMap& global_names, Interns& interns, std::span<const std::string> input_names,
    uint64_t source_scan_threshold, uint32_t assert_repr_max_bytes, const ProgramSettings& settings) {
    // Input names are checked before anything else happens.
    for (const std::string& name : input_names)
        if (!types::is_python_identifier(name))
            return std::unexpected(syntax_error_without_frames(
                fmt::format("Input name {} not a valid identifier", types::str_repr_string(name))));

    const size_t names_before = global_names.size();
    const std::string_view source = code.view();
    const std::string_view script = settings.script_name.view();
    // The interner drops what it interned unless the compilation finishes.
    std::optional<CompileInterner> interner;
    interner.emplace(interns);
    const auto fail = [&](types::RaisedException e) {
        interner.reset();
        global_names.truncate(names_before);
        return std::unexpected(std::move(e));
    };
    std::vector<uint16_t> input_slots;
    for (const std::string& name : input_names) {
        auto slot = global_names.slot_for(interner->intern(name), CodeRange{});
        if (!slot) return fail(compile_error_into_exception(std::move(slot.error()), script, source));
        input_slots.push_back(*slot);
    }
    auto parsed = parse_to_ast(source, interner->intern(script), *interner, source_scan_threshold,
                               settings.future_annotations);
    if (!parsed) return fail(std::move(parsed.error()).into_host_exception(script, source));
    std::unique_ptr<TreeArena> arena = std::move(parsed->arena);
    Span<Node> statements = parsed->statements;
    if (auto prepared = prepare_module(statements, *interner, global_names, *arena); !prepared)
        return fail(std::move(prepared.error()).into_host_exception(script, source));
    ModuleOptions options;
    options.assert_details = assert_repr_max_bytes;
    options.code_flag = parsed->future_annotations ? 1 : 0;
    auto module = compile_module(statements, global_names.names(), *interner, options);
    if (!module) return fail(compile_error_into_exception(std::move(module.error()), script, source));
    interner->finish();
    interner.reset();

    ProgramCompilation out;
    out.tables.global_names = std::exchange(global_names, NameMap{});
    out.tables.interns = std::exchange(interns, Interns{});
    out.module_code = std::make_shared<const Code>(std::move(*module));
    out.code = std::move(code);
    out.input_slots = std::move(input_slots);
    out.assert_repr_max_bytes = assert_repr_max_bytes;
    out.options.assert_message_annotations = AssertMessageAnnotations{assert_repr_max_bytes};
    out.options.source_scan_threshold = source_scan_threshold;
    out.options.future_annotations = parsed->future_annotations;
    out.os_policy = settings.os_policy;
    out.legacy_binary_writes = settings.legacy_binary_writes;
    out.script_name = settings.script_name;
    out.cwd = settings.cwd;
    return out;
}

}  // namespace orvik

#include "orvik_proto/worker/compile_feed.h"

#include <fmt/format.h>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"
#include "orvik/source_map.h"
#include "orvik_types/format.h"
#include "yarl_python_parser/identifier.h"

namespace orvik::proto::worker {

types::StackFrame frame_in(std::string_view file_name, std::string_view source, CodeRange range,
                           bool hide_caret, bool hide_frame_name) {
    SourceMap map(source);
    RangeInfo info = map.range_info(range);
    types::StackFrame frame;
    frame.filename = std::string(file_name);
    frame.start = info.start;
    frame.end = info.end;
    frame.preview_line = std::move(info.preview);
    frame.hide_caret = hide_caret;
    frame.hide_frame_name = hide_frame_name;
    return frame;
}

namespace {

types::RaisedException syntax_error_without_frames(std::string message) {
    types::RaisedException out;
    out.exc_type = types::ExcType::SyntaxError;
    out.message = std::move(message);
    return out;
}

}  // namespace

std::expected<CompiledFeed, types::RaisedException> compile_feed(
    Repl& repl, std::string_view code, std::string_view file_name,
    const std::vector<std::pair<std::string, types::NodeId>>& inputs) {
    for (const auto& [name, node] : inputs) {
        (void)node;
        if (!yarl::parser::is_identifier(name))
            return std::unexpected(syntax_error_without_frames(
                fmt::format("Input name {} not a valid identifier", types::str_repr_string(name))));
    }
    const size_t names_before = repl.global_names.size();
    auto fail = [&](types::RaisedException e) {
        repl.global_names.truncate(names_before);
        return std::unexpected(std::move(e));
    };
    CompileInterner interner(repl.interns);
    CompiledFeed out;
    for (const auto& [name, node] : inputs) {
        (void)node;
        auto slot = repl.global_names.slot_for(interner.intern(name), CodeRange{});
        if (!slot) return fail(syntax_error_without_frames(std::move(slot.error().message)));
        out.input_slots.push_back(*slot);
    }
    const StringId file_id = interner.intern(file_name);
    // The feed's source was checked against the nesting limits before it got here.
    auto parsed = parse_to_ast(code, file_id, interner, kNoSourceScan, false);
    if (!parsed) return fail(std::move(parsed.error()).into_host_exception(file_name, code));
    Span<Node> statements = parsed->statements;
    if (auto prepared = prepare_module(statements, interner, repl.global_names, *parsed->arena); !prepared)
        return fail(std::move(prepared.error()).into_host_exception(file_name, code));
    ModuleOptions options;
    options.assert_details = repl.options.assert_message_annotations.max_bytes;
    auto compiled = compile_module(statements, repl.global_names.names(), interner, options);
    if (!compiled) {
        CompileError& error = compiled.error();
        types::RaisedException e;
        e.exc_type = error.exc_type;
        e.message = std::move(error.message);
        const bool syntax = error.exc_type == types::ExcType::SyntaxError;
        e.frames.push_back(frame_in(file_name, code, error.position, false, syntax));
        return fail(std::move(e));
    }
    interner.finish();
    out.module_code = std::move(*compiled);
    return out;
}

}  // namespace orvik::proto::worker

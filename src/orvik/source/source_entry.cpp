#include "orvik/source/source_entry.h"

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/bytecode/compiler/program.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/compile.h"
#include "orvik/intern/interns.h"
#include "orvik/parse/convert.h"
#include "orvik/parse/parse.h"
#include "orvik/parse/parse_error.h"
#include "orvik/prepare/preparer.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/resource.h"
#include "orvik/source/source_nesting.h"
#include "orvik_platform/panic.h"
#include "yarl_python_parser/parser.h"

namespace orvik {

namespace {

constexpr uint64_t kMaxSourceLength = 0xFFFF'FFFFull;
constexpr uint64_t kMaxFunctions = 65535;

CodeRange range_in(uint32_t source_id, yarl::TextRange r) { return CodeRange{source_id, r.start().raw, r.end().raw}; }

bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// A last line of only blanks, indented, after a line that does not end in a backslash.
std::optional<ParseError> trailing_indentation(std::string_view text, uint32_t source_id) {
    const size_t line_break = text.find_last_of("\r\n");
    if (line_break == std::string_view::npos) return std::nullopt;
    uint64_t column = 0;
    for (char c : text.substr(line_break + 1)) {
        if (c == ' ') {
            ++column;
        } else if (c == '\t') {
            column = (column / 8 + 1) * 8;
        } else if (c == '\f') {
            column = 0;
        } else {
            return std::nullopt;
        }
    }
    if (column == 0) return std::nullopt;
    size_t run_start = line_break;
    while (run_start > 0 && (text[run_start - 1] == '\r' || text[run_start - 1] == '\n')) --run_start;
    if (run_start > 0 && text[run_start - 1] == '\\') return std::nullopt;
    return ParseError::syntax(CodeRange{source_id, static_cast<uint32_t>(line_break + 1),
                                        static_cast<uint32_t>(text.size())},
                              "Unexpected indentation");
}

// The expression path of eval: one expression statement that returns its value.
std::expected<ParseOutput, ParseError> parse_eval_expression(std::string_view text, uint32_t source_id,
                                                             CompileInterner& interner, uint64_t scan_threshold,
                                                             bool future_annotations) {
    if (text.size() > kMaxSourceLength)
        return std::unexpected(ParseError::syntax(CodeRange{source_id, 0, 0},
                                                  "source exceeds maximum length of 4294967295 bytes"));
    if (text.size() > scan_threshold) {
        if (auto range = check_source_nesting(text, yarl::parser::Mode::Expression, 0))
            return std::unexpected(ParseError::too_deeply_nested(range_in(source_id, *range)));
    }
    size_t offset = 0;
    while (offset < text.size() && (text[offset] == ' ' || text[offset] == '\t')) ++offset;
    if (starts_with_bom(text.substr(offset)))
        return std::unexpected(ParseError::syntax(
            CodeRange{source_id, static_cast<uint32_t>(offset), static_cast<uint32_t>(offset + 3)},
            "invalid non-printable character U+FEFF"));

    auto arena = std::make_unique<TreeArena>();
    ConvertContext cx{{}, text, interner, source_id, kConvertDepthBudget, false, false, *arena};
    // The parse result lives only in this scope; a tree found too deep goes with its arena,
    // which never recurses.
    yarl::parser::Parser parser(text, yarl::parser::ParseOptions{yarl::parser::Mode::Expression, {3, 11}},
                                yarl::TextSize(static_cast<uint32_t>(offset)));
    std::optional<yarl::parser::Parsed<yarl::ast::RootExpression>> parsed =
        std::move(parser).parse().try_into_expression();
    if (!parsed) platform::panic("expression mode parses to an expression");
    if (text.size() - offset > kTreeDepthMinLength) {
        if (auto range = check_tree_depth(parsed->root(), kTreeDepthLimit))
            return std::unexpected(ParseError::too_deeply_nested(range_in(source_id, *range)));
    }
    if (!parsed->errors().empty()) {
        const yarl::parser::ParseError& first = parsed->errors().front();
        return std::unexpected(ParseError::syntax(range_in(source_id, first.range), first.message()));
    }
    if (auto error = trailing_indentation(text, source_id)) return std::unexpected(std::move(*error));

    // The expression itself takes one level of the conversion budget.
    cx.depth_budget = kConvertDepthBudget - 1;
    Converted<ExprLoc> expr = convert_expression(cx, parsed->syntax().body);
    if (!expr) return std::unexpected(std::move(expr.error()));
    ListBuilder<Node> statements(*arena, 1);
    statements.push(Node::make(*arena, node::Expr{*expr}));
    Span<Node> body = statements.finish();
    // The expression converts with postponed annotations off; its code carries the session's mode.
    return ParseOutput{std::move(arena), body, future_annotations};
}

// `future_annotations` is the session's mode: exec source converts under it, module source never.
std::expected<ParseOutput, ParseError> parse_statements(SourceKind kind, std::string_view text, uint32_t source_id,
                                                        CompileInterner& interner, uint64_t scan_threshold,
                                                        bool future_annotations) {
    if (kind == SourceKind::Eval)
        return parse_eval_expression(text, source_id, interner, scan_threshold, future_annotations);
    if (kind == SourceKind::Exec && starts_with_bom(text))
        return std::unexpected(ParseError::syntax(CodeRange{source_id, 0, 3}, "invalid non-printable character U+FEFF"));
    return parse_to_ast(text, StringId(source_id), interner, scan_threshold,
                        kind == SourceKind::Exec && future_annotations);
}

// Prepares the top-level code for its namespace; eval's one statement then returns its value.
Prepared<> prepare_source(SourceKind kind, ParseOutput& parsed, CompileInterner& interner, NameMap& names,
                          uint8_t namespace_kind) {
    Span<Node>& statements = parsed.statements;
    Preparer p = new_module(names, interner, *parsed.arena);
    p.has_import_star = contains_import_star(statements);
    p.module_bound_names = module_bound_names(statements);
    p.dynamic_globals = namespace_kind != kModuleNamespace;
    if (p.dynamic_globals) {
        // Names the top-level code declares `global` bypass the locals and resolve as globals.
        NameSet nonlocals, assigned;
        for (Node& stmt : statements) collect_binders(stmt, p.fixed_global_names, nonlocals, assigned);
    }
    CONVERT_CHECK(prepare_statements(p, statements));
    if (kind == SourceKind::Eval && !statements.empty()) {
        Node& last = statements.back();
        if (auto* e = last.get_if<node::Expr>()) last = Node::make(*parsed.arena, node::Return{e->value, std::nullopt});
    }
    return {};
}

}  // namespace

RunError eval_exec_source_type_error(std::string_view builtin_name) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("{}() arg 1 must be a string, bytes or code object", builtin_name));
}

std::string_view source_file_name(const Interns& interns, uint32_t filename) {
    if (filename >= kModuleSourceBase) return interns.file_source(filename - kModuleSourceBase).path.view();
    if (filename >= kEvalSourceBase) return "<string>";
    return interns.get_str(StringId(filename));
}

std::expected<FunctionId, RunError> parse_source(VM& vm, SourceKind kind, RcStr source, uint8_t namespace_kind,
                                                 NameContext* binding, std::string_view file_name) {
    NameMap& session_names = *vm.global_names;
    const size_t names_before = session_names.size();
    NameMap own_names;
    NameMap& names = namespace_kind == kOwnNamespace ? own_names : session_names;
    const std::string_view text = source.view();

    const bool module_source = kind == SourceKind::Module;
    const uint64_t index = module_source ? vm.interns.file_source_count() : vm.interns.eval_source_count();
    const uint64_t id = (module_source ? kModuleSourceBase : kEvalSourceBase) + index;
    if (id > UINT32_MAX || (!module_source && id >= kModuleSourceBase)) platform::panic("source ID overflow");
    const uint32_t source_id = static_cast<uint32_t>(id);

    std::optional<CompileInterner> interner;
    interner.emplace(vm.interns);
    const auto fail = [&](RunError error) -> std::expected<FunctionId, RunError> {
        interner.reset();
        session_names.truncate(names_before);
        release_name_context(binding, vm.heap);
        return std::unexpected(std::move(error));
    };

    auto parsed = parse_statements(kind, text, source_id, *interner, vm.options.source_scan_threshold,
                                   vm.options.future_annotations);
    if (!parsed) return fail(std::move(parsed.error()).into_run_error(text));
    if (auto prepared = prepare_source(kind, *parsed, *interner, names, namespace_kind); !prepared)
        return fail(std::move(prepared.error()).into_run_error(text));
    ModuleOptions options;
    options.assert_details = vm.options.assert_message_annotations.max_bytes;
    options.by_name = namespace_kind == kOwnNamespace;
    options.code_flag = parsed->future_annotations ? 1 : 0;
    auto code = compile_module(parsed->statements, names.names(), *interner, options);
    if (!code) return fail(compile_error_into_run_error(std::move(code.error()), text));

    if (interner->function_count() > kMaxFunctions)
        return fail(RunError::exc(ExcType::SyntaxError,
                                  fmt::format("session defines too many functions; maximum is {}", kMaxFunctions)));
    auto record = std::make_shared<FunctionRecord>();
    record->code = std::make_shared<const Code>(std::move(*code));
    record->name = kModuleFrameName;
    record->range = CodeRange{source_id, 0, static_cast<uint32_t>(std::min<uint64_t>(text.size(), UINT32_MAX))};
    const FunctionId function = interner->add_function(std::move(record));

    // The recursion limit is checked before anything is committed.
    if (!vm.frame.idle && vm.depth >= vm.recursion_limit())
        return fail(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    interner->finish();
    interner.reset();
    if (module_source) {
        vm.interns.add_file_source(FileSource{RcStr(file_name), std::move(source)});
    } else {
        const uint64_t stored = vm.interns.add_eval_source(std::move(source));
        if (kind == SourceKind::Eval) vm.interns.cache_eval(namespace_kind, stored, function);
    }
    if (vm.globals.size() < session_names.size()) vm.globals.resize(session_names.size(), Value::undefined());
    if (auto pushed = vm.push_namespace_frame(function, binding); !pushed) return std::unexpected(std::move(pushed.error()));
    return function;
}

}  // namespace orvik

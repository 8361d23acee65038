#include "orvik/parse/parse.h"

#include "orvik/parse/convert.h"
#include "orvik/source/source_nesting.h"
#include "orvik_platform/panic.h"
#include "yarl_python_parser/parser.h"

namespace orvik {

namespace {

constexpr uint64_t kMaxSourceLength = 0xFFFF'FFFFull;
constexpr std::string_view kSourceTooLong = "source exceeds maximum length of 4294967295 bytes";

yarl::parser::Parsed<yarl::ast::RootModule> parse_module_source(std::string_view source) {
    yarl::parser::Parser parser(source, yarl::parser::ParseOptions{yarl::parser::Mode::Module, {3, 11}});
    std::optional<yarl::parser::Parsed<yarl::ast::RootModule>> module =
        std::move(parser).parse().try_into_module();
    if (!module) platform::panic("module mode parses to a module");
    return std::move(*module);
}

CodeRange code_range(uint32_t filename, yarl::TextRange range) {
    return CodeRange{filename, range.start().raw, range.end().raw};
}

// Steps 1 and 2 of both entries: the size and the pre-scan.
std::optional<ParseError> check_size_and_nesting(std::string_view source, uint32_t filename,
                                                 uint64_t scan_threshold) {
    if (source.size() > kMaxSourceLength)
        return ParseError::syntax(CodeRange{filename, 0, 0}, kSourceTooLong);
    if (source.size() > scan_threshold) {
        if (auto range = check_source_nesting(source, yarl::parser::Mode::Module, 0))
            return ParseError::too_deeply_nested(code_range(filename, *range));
    }
    return std::nullopt;
}

// The tree-depth walk of a parsed module (sources over 2000 bytes only).
std::optional<ParseError> check_parsed_depth(std::string_view source, uint32_t filename,
                                             const yarl::parser::Parsed<yarl::ast::RootModule>& parsed) {
    if (source.size() <= kTreeDepthMinLength) return std::nullopt;
    if (auto range = check_tree_depth(parsed.root(), kTreeDepthLimit))
        return ParseError::too_deeply_nested(code_range(filename, *range));
    return std::nullopt;
}

}  // namespace

std::expected<ParseOutput, ParseError> parse_to_ast(std::string_view source, StringId filename,
                                                    CompileInterner& interner,
                                                    uint64_t scan_threshold,
                                                    bool future_annotations) {
    const uint32_t file = filename.value;
    if (auto error = check_size_and_nesting(source, file, scan_threshold)) return std::unexpected(std::move(*error));

    auto arena = std::make_unique<TreeArena>();
    ConvertContext cx{{}, source, interner, file, kConvertDepthBudget, future_annotations, true, *arena};
    {
        // The parse result (tokens, errors, the parsed tree) lives only in this scope; a tree
        // found too deep is released with its arena, which never recurses.
        yarl::parser::Parsed<yarl::ast::RootModule> parsed = parse_module_source(source);
        if (auto error = check_parsed_depth(source, file, parsed)) return std::unexpected(std::move(*error));
        if (!parsed.errors().empty()) {
            const yarl::parser::ParseError& first = parsed.errors().front();
            return std::unexpected(ParseError::syntax(code_range(file, first.range), first.message()));
        }
        for (const yarl::ast::Token& token : parsed.tokens())
            if (token.kind == yarl::ast::TokenKind::Class) cx.class_keyword_offsets.push_back(token.range.start().raw);

        Converted<Span<Node>> statements = convert_block(cx, parsed.syntax().body);
        if (!statements) return std::unexpected(std::move(statements.error()));
        return ParseOutput{std::move(arena), *statements, cx.future_annotations};
    }
}

std::optional<types::RaisedException> check_source_limits(std::string_view source,
                                                          std::string_view filename,
                                                          uint64_t scan_threshold) {
    auto fail = [&](ParseError error) { return std::move(error).into_host_exception(filename, source); };
    if (auto error = check_size_and_nesting(source, 0, scan_threshold)) return fail(std::move(*error));
    yarl::parser::Parsed<yarl::ast::RootModule> parsed = parse_module_source(source);
    if (auto error = check_parsed_depth(source, 0, parsed)) return fail(std::move(*error));
    // Syntax errors are left to the type checker and the later compile.
    DepthBudgetVisitor visitor;
    visitor.source = source;
    for (yarl::ast::Stmt stmt : parsed.syntax().body) {
        walk_stmt_body(visitor, stmt);
        if (visitor.found) return fail(ParseError::too_deeply_nested(code_range(0, visitor.found_range)));
    }
    return std::nullopt;
}

}  // namespace orvik

#include "yarl_db/parsed/parsed_module.h"

#include "orvik_platform/panic.h"
#include "yarl_db/source/source_text.h"
#include "yarl_python_parser/parser.h"

namespace yarl::db {

ParsedModule::ParsedModule(File file, PythonVersion version, std::shared_ptr<const IndexedModule> indexed)
    : file_(file), python_version_(version), slot_(std::make_shared<Slot>()) {
    slot_->indexed.store(std::move(indexed));
}

ParsedModuleRef ParsedModule::load(Database&) const {
    std::shared_ptr<const IndexedModule> indexed = slot_->indexed.load(std::memory_order_acquire);
    ORVIK_ASSERT_MSG(indexed != nullptr, "the parsed module's slot is never emptied");
    return ParsedModuleRef(*this, std::move(indexed));
}

size_t ParsedModule::heap_size() const {
    std::shared_ptr<const IndexedModule> indexed = slot_->indexed.load(std::memory_order_acquire);
    return indexed ? indexed->heap_size() : 0;
}

namespace {

// A notebook's cells parsed one by one (each without its separator line feed, from its own
// offset, so that positions are offsets into the joined text) and joined into one module: the
// statements, tokens and errors cell by cell, a non-logical newline token over each separator
// between two cells. The cells' trees stay in their own arenas, kept alive by the module's.
IndexedModule::Parsed parse_notebook_cells(std::string_view joined, std::span<const uint32_t> offsets,
                                           parser::ParseOptions options) {
    auto arena = std::make_unique<ast::Arena>();
    std::vector<ast::Stmt> body;
    std::vector<ast::Token> tokens;
    std::vector<parser::ParseError> errors;
    std::vector<parser::UnsupportedSyntaxError> unsupported;
    auto parse_range = [&](size_t i) {
        const uint32_t start = offsets[i], end = offsets[i + 1];
        ORVIK_ASSERT_MSG(start <= end, "assertion failed: start.raw <= end.raw");
        ORVIK_ASSERT_MSG(end > 0, "cell ranges should include the synthetic separator newline");
        ORVIK_ASSERT_MSG(start <= end - 1, "assertion failed: start.raw <= end.raw");
        return std::pair<uint32_t, uint32_t>{start, end - 1};
    };
    if (offsets.size() >= 2) {
        const size_t cells = offsets.size() - 1;
        auto [start, end] = parse_range(0);
        std::optional<uint32_t> previous_end;
        for (size_t i = 0; i < cells; ++i) {
            if (previous_end) ORVIK_ASSERT_MSG(*previous_end <= start, "assertion failed: previous_end <= range.start()");
            parser::Parser parser(joined.substr(0, end), options, TextSize(start));
            std::optional<IndexedModule::Parsed> cell = std::move(parser).parse().try_into_module();
            if (!cell) orvik::platform::panic("module options should parse into a module");
            for (ast::Stmt stmt : cell->syntax().body) body.push_back(stmt);
            tokens.insert(tokens.end(), cell->tokens().begin(), cell->tokens().end());
            errors.insert(errors.end(), cell->errors().begin(), cell->errors().end());
            unsupported.insert(unsupported.end(), cell->unsupported_syntax_errors().begin(),
                               cell->unsupported_syntax_errors().end());
            auto* kept = new ast::Arena(std::move(cell->arena()));
            arena->on_teardown([](void* a) { delete static_cast<ast::Arena*>(a); }, kept);
            previous_end = end;
            if (i + 1 < cells) {
                auto [next_start, next_end] = parse_range(i + 1);
                ORVIK_ASSERT_MSG(end <= next_start, "assertion failed: start.raw <= end.raw");
                const std::string_view between = joined.substr(end, next_start - end);
                ORVIK_ASSERT_MSG(between == "\n", "assertion failed: `(left == right)`\n  left: `\"{}\"`,\n right: `\"\\n\"`",
                                 std::string(between));
                tokens.push_back(ast::Token{TextRange(TextSize(end), TextSize(next_start)), ast::TokenFlags(),
                                            ast::TokenKind::NonLogicalNewline});
                start = next_start;
                end = next_end;
            }
        }
    }
    body.shrink_to_fit();
    tokens.shrink_to_fit();
    errors.shrink_to_fit();
    unsupported.shrink_to_fit();
    ORVIK_ASSERT_MSG(joined.size() <= UINT32_MAX, "the joined source fits 32-bit offsets");
    auto* module = arena->make<ast::RootModule>(TextRange(TextSize(0), TextSize(static_cast<uint32_t>(joined.size()))),
                                                arena->copy_span(body));
    return IndexedModule::Parsed(std::move(arena), ast::Root(module), std::move(tokens), std::move(errors),
                                 std::move(unsupported));
}

}  // namespace

std::pair<IndexedModule::Parsed, SourceTextRef> parse_source_module(Database& db, File file, PythonVersion version) {
    SourceTextRef text = source_text(db, file);
    parser::ParseOptions options;
    options.mode = source_type_of(file.path(db)) == PySourceType::Ipynb ? parser::Mode::Ipython : parser::Mode::Module;
    options.target_version = version;
    if (const notebook::NotebookDocument* notebook = text->as_notebook()) {
        IndexedModule::Parsed parsed = parse_notebook_cells(text->as_str(), notebook->cell_offsets(), options);
        return {std::move(parsed), std::move(text)};
    }
    parser::Parser parser(text->as_str(), options);
    std::optional<IndexedModule::Parsed> module = std::move(parser).parse().try_into_module();
    if (!module) orvik::platform::panic("PySourceType always parses into a module");
    return {std::move(*module), std::move(text)};
}

ParsedModule ParsedModuleQuery::execute(Database& db, PythonFile key) {
    File file = key.file(db);
    PythonVersion version = key.python_version(db);
    auto [parsed, text] = parse_source_module(db, file, version);
    return ParsedModule(file, version, index_parsed_module(std::move(parsed), std::move(text)));
}

}  // namespace yarl::db

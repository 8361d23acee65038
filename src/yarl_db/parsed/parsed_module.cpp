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

std::pair<IndexedModule::Parsed, SourceTextRef> parse_source_module(Database& db, File file, PythonVersion version) {
    SourceTextRef text = source_text(db, file);
    parser::ParseOptions options;
    options.mode = source_type_of(file.path(db)) == PySourceType::Ipynb ? parser::Mode::Ipython : parser::Mode::Module;
    options.target_version = version;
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

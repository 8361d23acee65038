#include "orvik/testing/program_compile.h"

#include <memory>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"

namespace orvik::testing {

std::expected<Code, std::string> compile_source(std::string_view source, Interns& interns, NameMap& names) {
    CompileInterner interner(interns);
    auto parsed = parse_to_ast(source, interner.intern("main.py"), interner, kNoSourceScan, false);
    if (!parsed) return std::unexpected("parse: " + parsed.error().message());
    std::unique_ptr<TreeArena> arena = std::move(parsed->arena);
    Span<Node> statements = parsed->statements;
    if (auto prepared = prepare_module(statements, interner, names, *arena); !prepared) {
        return std::unexpected("prepare: " + prepared.error().message());
    }
    auto compiled = compile_module(statements, names.names(), interner);
    if (!compiled) return std::unexpected("compile: " + compiled.error().message);
    interner.finish();
    return std::move(*compiled);
}

}  // namespace orvik::testing

// The compile step of operator_programs.h, apart from the heap payloads (the syntax tree and the
// heap's entry records share names).
#include <memory>
#include <string>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"

namespace orvik::testing {

// Declared in operator_programs.h.
std::shared_ptr<const Code> compile_program(const std::string& source, Interns& interns, NameMap& globals,
                                            std::string& error);

std::shared_ptr<const Code> compile_program(const std::string& source, Interns& interns, NameMap& globals,
                                            std::string& error) {
    CompileInterner interner(interns);
    (void)globals.slot_for(interner.intern("r"), {});
    auto parsed = parse_to_ast(source, interner.intern("main.py"), interner, kNoSourceScan, false);
    if (!parsed) {
        error = parsed.error().message();
        return nullptr;
    }
    auto arena = std::move(parsed->arena);
    auto prepared = prepare_module(parsed->statements, interner, globals, *arena);
    if (!prepared) {
        error = prepared.error().message();
        return nullptr;
    }
    auto compiled = compile_module(parsed->statements, globals.names(), interner, {});
    if (!compiled) {
        error = compiled.error().message;
        return nullptr;
    }
    interner.finish();
    return std::make_shared<const Code>(std::move(*compiled));
}

}  // namespace orvik::testing

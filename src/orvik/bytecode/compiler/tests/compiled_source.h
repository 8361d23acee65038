// Test fixture of the compiler's tests: a source parsed, prepared and compiled as a module, and
// its listings with name operands shown as their text.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/bytecode/disassembler.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/intern/interns.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"
#include "orvik/runtime/name_map.h"

namespace orvik::testing {

// Turns every "<id> (<text>)" of a listing into "'<text>'"; jump targets ("(to N)") stay.
inline std::string quote_names(const std::string& raw) {
    std::string out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t j = i;
        while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9') ++j;
        const bool digits = j > i && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '[');
        if (digits && raw.compare(j, 2, " (") == 0 && raw.compare(j, 5, " (to ") != 0) {
            const size_t close = raw.find(')', j);
            out += '\'';
            out.append(raw, j + 2, close - (j + 2));
            out += '\'';
            i = close + 1;
            continue;
        }
        if (j > i) {
            out.append(raw, i, j - i);
            i = j;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

// One compilation: parse, convert, prepare and compile a source whose globals `names` get the
// first slots in order (as a program's inputs do).
struct Compiled {
    Interns run;
    std::unique_ptr<CompileInterner> interner = std::make_unique<CompileInterner>(run);
    NameMap globals;
    std::unique_ptr<TreeArena> arena;
    CompileResult<Code> code = std::unexpected(CompileError{});

    Compiled(std::string_view source, std::initializer_list<std::string_view> names,
             ModuleOptions options = {}) {
        for (std::string_view n : names) EXPECT_TRUE(globals.slot_for(interner->intern(n), {}).has_value());
        auto parsed = parse_to_ast(source, interner->intern("main.py"), *interner, kNoSourceScan, false);
        if (!parsed) {
            code = std::unexpected(CompileError{"conversion: " + parsed.error().message(), {}});
            return;
        }
        arena = std::move(parsed->arena);
        Span<Node> statements = parsed->statements;
        auto prepared = prepare_module(statements, *interner, globals, *arena);
        if (!prepared) {
            code = std::unexpected(CompileError{"preparation: " + prepared.error().message(), {}});
            return;
        }
        code = compile_module(statements, globals.names(), *interner, options);
    }

    // The instructions of a code object, each name operand shown as its quoted text.
    std::string listing(const Code& c) const {
        const std::string raw = disassemble_instructions(c.bytecode, [this](uint32_t id) -> std::optional<std::string> {
            return std::string(interner->text_of(StringId(id)));
        });
        return quote_names(raw);
    }
    // The listing followed by the exception table, one "start..end -> handler" line per entry.
    std::string listing_with_table(const Code& c) const {
        std::string out = listing(c);
        for (const ExceptionEntry& e : c.exception_table)
            out += fmt::format("  {}..{} -> {} depth {} exceptions {} {}\n", e.start, e.end, e.handler, e.stack_depth,
                               e.exception_depth, e.kind == ExceptionKind::Consuming ? "consuming" : "cleanup");
        return out;
    }
    std::string module() const {
        EXPECT_TRUE(code.has_value()) << (code ? "" : code.error().message);
        return code ? listing(*code) : "";
    }
    std::string function(uint32_t id) const { return listing(*interner->function(FunctionId(id)).code); }
    const FunctionRecord& record(uint32_t id) const { return interner->function(FunctionId(id)); }
    std::string error() const {
        EXPECT_FALSE(code.has_value());
        return code ? "" : code.error().message;
    }
};

}  // namespace orvik::testing

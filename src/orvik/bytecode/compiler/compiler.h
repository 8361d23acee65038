// The bytecode compiler: turns a prepared module (the tree after scope preparation) into code
// objects. The module's code comes back from `compile_module`; every function, lambda and class
// body it defines is compiled into a code object of its own, wrapped in a `FunctionRecord` and
// registered with the compile interner, so its `FunctionId` is final once the compilation
// finishes.
//
// Every routine writes into a `CodeBuilder` (builder.h), which drops instructions in dead code,
// tracks the stack depth and enforces the format's limits. The first `CompileError` ends the
// whole compilation and is handed back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/code.h"
#include "orvik/bytecode/compile_error.h"
#include "orvik/expressions/tree.h"
#include "orvik/intern/compile.h"

namespace orvik {

// An open block of the code being compiled, through which `return`, `break` and `continue`
// leave. The protected kinds (TryFinally, TryExcept, ExceptHandler, With) carry the region
// their exception entries are made from when the statement is finished.
struct FrameBlock {
    enum class Kind : uint8_t {
        TryFinally,
        WhileLoop,
        ForLoop,
        TryExcept,
        ExceptHandler,
        FinallyEnd,
        With,
        PendingValue,
    };
    Kind kind;
    std::optional<uint32_t> start;  // the loop's start (a ForLoop's ForIter)
    std::vector<Label> breaks;
    Region region;
    Span<Node> finally_body;                  // TryFinally
    std::optional<Identifier> handler_name;  // ExceptHandler

    static FrameBlock of(Kind kind, std::optional<uint32_t> start = std::nullopt) {
        return FrameBlock{kind, start, {}, {}, {}, {}};
    }
    bool is_loop() const { return kind == Kind::WhileLoop || kind == Kind::ForLoop; }
    bool has_region() const {
        return kind == Kind::TryFinally || kind == Kind::TryExcept || kind == Kind::ExceptHandler ||
               kind == Kind::With;
    }
};

// Where a comprehension variable lives while its comprehension is compiled.
struct CompVarPlace {
    enum Kind : uint16_t { CellUnbound = 0, Value = 1, Cell = 2, Inactive = 0xFFFF };
    uint16_t kind = Inactive;
    uint16_t slot = 0;  // a stack slot, addressed like a local
};

// What a compilation shares between the code objects it builds, and the state of the code
// object being compiled: its open blocks and its comprehension variables (both saved and emptied
// while a nested definition is compiled).
struct CompileContext {
    CompileInterner& interner;
    std::vector<FrameBlock> blocks;
    std::vector<CompVarPlace> comp_vars;
    // What a definition compiled now puts before its name to make its qualified name: empty at
    // module level, "outer.<locals>." in a function body, "C." in a class body.
    std::string qualname_prefix;

    // The exception depth of a block pushed now: the handlers and finally bodies around it.
    uint16_t exception_depth() const;
};

// Options of a module compilation. `by_name` is absent for programs and helper sources and
// present for eval/exec-style sources (it turns on `store_by_name` when true and makes a
// top-level `await` an error either way).
struct ModuleOptions {
    uint32_t assert_details = 0;  // non-zero: assert statements use Assert and AssertFailed
    std::optional<bool> by_name;
    uint8_t code_flag = 0;
};

// The module's code object. `global_names` holds one string id per global slot, in slot order.
CompileResult<Code> compile_module(Span<Node> statements, const std::vector<StringId>& global_names,
                                   CompileInterner& interner, const ModuleOptions& options = {});

// ---- the pieces, shared between the statement and expression compilers --------------------------

CompileResult<> compile_block(CodeBuilder& b, CompileContext& c, Span<Node> statements);
CompileResult<> compile_expression(CodeBuilder& b, CompileContext& c, const ExprLoc& e);
// The key of a subscript. A slice `a:b:c` leaves its three bounds (None for each one left out)
// for a slicing instruction, which slices a list, tuple or str without making a slice object,
// and the result is `sliced`; any other key leaves its value, and the result is `general`.
CompileResult<Opcode> compile_subscript_key(CodeBuilder& b, CompileContext& c, const ExprLoc& key, Opcode general,
                                            Opcode sliced);
CompileResult<> compile_load_name(CodeBuilder& b, CompileContext& c, const Identifier& id);
CompileResult<> compile_store(CodeBuilder& b, CompileContext& c, const Identifier& id);
CompileResult<> compile_unpack_targets(CodeBuilder& b, CompileContext& c,
                                       Span<UnpackTarget> targets, const CodeRange& range);
CompileResult<> compile_unpack_target(CodeBuilder& b, CompileContext& c, const UnpackTarget& t);
// The UnpackSequence or UnpackEx that spreads the value on the stack over `targets`, the first
// target's value on top.
CompileResult<> emit_unpack(CodeBuilder& b, Span<UnpackTarget> targets, const CodeRange& range);
CompileResult<> compile_assign_target(CodeBuilder& b, CompileContext& c, const AssignTarget& t);
// Sets the name to None and deletes it (nothing for an absent name).
CompileResult<> compile_delete_name(CodeBuilder& b, CompileContext& c, const std::optional<Identifier>& id);
CompileResult<> compile_attr_store(CodeBuilder& b, CompileContext& c, const ExprLoc& object,
                                   StringId attr, const CodeRange& range);

// Calls: the callee (or, for a method call, the object) is on the stack already, except for
// `compile_name_call`, which loads the callee itself.
CompileResult<> compile_call(CodeBuilder& b, CompileContext& c, const ArgExprs& args,
                             const CodeRange& range);
CompileResult<> compile_method_call(CodeBuilder& b, CompileContext& c, StringId method,
                                    const ArgExprs& args, const CodeRange& range);
CompileResult<> compile_name_call(CodeBuilder& b, CompileContext& c, const Callable& callee,
                                  const ArgExprs& args, const CodeRange& range);
// One tuple of the items' values (starred items spread in).
CompileResult<> compile_star_args(CodeBuilder& b, CompileContext& c, Span<SequenceItem> items,
                                  const CodeRange& range);

// Leaves the new function value on the stack. `display_name` ("function", "lambda") names the
// code in the too-many-names message.
CompileResult<> compile_function(CodeBuilder& b, CompileContext& c, const PreparedFunction& f,
                                 std::string_view display_name);

// List, set and dict comprehensions, compiled inline; the collection is left on the stack.
CompileResult<> compile_list_comp(CodeBuilder& b, CompileContext& c, const expr::ListComp& comp);
CompileResult<> compile_set_comp(CodeBuilder& b, CompileContext& c, const expr::SetComp& comp);
CompileResult<> compile_dict_comp(CodeBuilder& b, CompileContext& c, const expr::DictComp& comp);

// The match statement.
CompileResult<> compile_match(CodeBuilder& b, CompileContext& c, const node::Match& m);

// Helpers of the error texts the compiler shares.
CompileError compile_error_at(std::string message, const CodeRange& position);
// A name id as a 16-bit operand, or the too-many-names error at `position`.
CompileResult<uint16_t> name_operand(StringId name, const CodeRange& position);

}  // namespace orvik

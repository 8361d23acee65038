// Modules, statements, loops and function definitions.
#include "orvik/bytecode/compiler/compiler.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "orvik/bytecode/compiler/checks.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/static_strings.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr uint32_t kMaxNames = 65535;
constexpr size_t kMaxFunctions = 65535;

CompileError too_many_names(std::string_view what, uint64_t count, const CodeRange& position) {
    return compile_error_at(
        fmt::format("{} uses too many distinct names ({}); the bytecode format supports up to {}", what,
                    count, kMaxNames),
        position);
}

CompileResult<> load_const(CodeBuilder& b, Value v) {
    COMPILE_TRY(uint16_t i, b.add_const(v));
    return b.emit(Opcode::LoadConst, Operand::u16(i));
}

Opcode inplace_opcode(Operator op) {
    switch (op) {
        case Operator::Add: return Opcode::InplaceAdd;
        case Operator::Sub: return Opcode::InplaceSub;
        case Operator::Mult: return Opcode::InplaceMul;
        case Operator::Div: return Opcode::InplaceDiv;
        case Operator::Mod: return Opcode::InplaceMod;
        case Operator::Pow: return Opcode::InplacePow;
        case Operator::LShift: return Opcode::InplaceLShift;
        case Operator::RShift: return Opcode::InplaceRShift;
        case Operator::BitOr: return Opcode::InplaceOr;
        case Operator::BitXor: return Opcode::InplaceXor;
        case Operator::BitAnd: return Opcode::InplaceAnd;
        case Operator::FloorDiv: return Opcode::InplaceFloorDiv;
        case Operator::MatMult: break;
        case Operator::And:
        case Operator::Or:
            ORVIK_UNREACHABLE("And/Or operators cannot be used in augmented assignment");
    }
    ORVIK_UNREACHABLE("matrix multiplication has no in-place opcode");
}

// The in-place opcode of an augmented assignment; `@=` is refused at the target.
CompileResult<Opcode> augmented(Operator op, const CodeRange& target) {
    if (op == Operator::MatMult)
        return std::unexpected(
            compile_error_at("matrix multiplication augmented assignment (@=) is not yet supported", target));
    return inplace_opcode(op);
}

CompileResult<> compile_assert(CodeBuilder& b, CompileContext& c, const node::Assert& a) {
    const ExprLoc& test = a.test;
    if (!b.flags.assert_details) {
        COMPILE_CHECK(compile_expression(b, c, test));
        COMPILE_TRY(Label pass, b.emit_jump(Opcode::JumpIfTrue));
        COMPILE_CHECK(load_const(b, builtin_type_value(Type::AssertionError)));
        if (a.message) {
            COMPILE_CHECK(compile_expression(b, c, *a.message));
            COMPILE_CHECK(b.emit(Opcode::CallFunction, Operand::u8(1)));
        } else {
            COMPILE_CHECK(b.emit(Opcode::CallFunction, Operand::u8(0)));
        }
        // A failed assertion points at its test, as in Python.
        b.set_location(test.position());
        COMPILE_CHECK(b.emit(Opcode::Raise));
        return b.patch_jump(pass);
    }
    if (const expr::CmpOp* cmp = test.get_if<expr::CmpOp>()) {
        const uint8_t k = static_cast<uint8_t>(cmp->op);
        COMPILE_CHECK(compile_expression(b, c, *cmp->left));
        COMPILE_CHECK(compile_expression(b, c, *cmp->right));
        b.set_location(test.position());
        if (!a.message) return b.emit(Opcode::Assert, Operand::u8(0x10 + k));
        COMPILE_CHECK(b.emit(Opcode::Dup2));
        COMPILE_CHECK(b.emit(static_cast<Opcode>(static_cast<uint8_t>(Opcode::CompareEq) + k)));
        COMPILE_TRY(Label pass, b.emit_jump(Opcode::JumpIfTrue));
        COMPILE_CHECK(compile_expression(b, c, *a.message));
        b.set_location(test.position());
        COMPILE_CHECK(b.emit(Opcode::AssertFailed, Operand::u8(0x10 + k)));
        COMPILE_CHECK(b.patch_jump(pass));
        COMPILE_CHECK(b.emit(Opcode::Pop));
        return b.emit(Opcode::Pop);
    }
    COMPILE_CHECK(compile_expression(b, c, test));
    b.set_location(test.position());
    if (!a.message) return b.emit(Opcode::Assert, Operand::u8(0));
    Label failed;
    if (!b.is_dead()) {
        const uint16_t depth = *b.stack_depth();
        COMPILE_TRY(Label label, b.emit_jump(Opcode::JumpIfFalseOrPop));
        failed = label;
        failed.depth = depth;
    }
    COMPILE_TRY(Label pass, b.emit_jump(Opcode::Jump));
    COMPILE_CHECK(b.patch_jump(failed));
    COMPILE_CHECK(compile_expression(b, c, *a.message));
    b.set_location(test.position());
    COMPILE_CHECK(b.emit(Opcode::AssertFailed, Operand::u8(0)));
    return b.patch_jump(pass);
}

// ---- blocks and their exits --------------------------------------------------------------------

constexpr uint16_t kMaxFinallyCopies = 1024;

// How many blocks lie above the innermost loop, if there is one.
std::optional<size_t> innermost_loop_idx(const CompileContext& c) {
    for (size_t i = c.blocks.size(); i-- > 0;)
        if (c.blocks[i].is_loop()) return c.blocks.size() - 1 - i;
    return std::nullopt;
}

// Pops the innermost block, which must be of `kind`.
FrameBlock pop_block(CompileContext& c, FrameBlock::Kind kind, std::string_view what) {
    if (c.blocks.empty() || c.blocks.back().kind != kind)
        ORVIK_UNREACHABLE("{} should retain its frame block", what);
    FrameBlock block = std::move(c.blocks.back());
    c.blocks.pop_back();
    return block;
}

// Pushes a protected block whose region opens here, at stack depth `depth`.
void push_protected(CodeBuilder& b, CompileContext& c, FrameBlock::Kind kind, uint16_t depth) {
    FrameBlock block = FrameBlock::of(kind);
    block.region = Region::open_at(b.position(), depth, c.exception_depth());
    c.blocks.push_back(std::move(block));
}

// One inline copy of a finally body, counted against the code object's limit.
CompileResult<> compile_finally_copy(CodeBuilder& b, CompileContext& c, Span<Node> body) {
    if (b.is_dead()) return {};
    if (++b.inline_finally_copies > kMaxFinallyCopies)
        return std::unexpected(
            b.error_here(fmt::format("too many inline finally copies; maximum is {}", kMaxFinallyCopies)));
    return compile_block(b, c, body);
}

// Pops `count` blocks, writing the exit code of each; gives them back, innermost first.
CompileResult<std::vector<FrameBlock>> emit_unwind(CodeBuilder& b, CompileContext& c, size_t count,
                                                   bool is_return) {
    using Kind = FrameBlock::Kind;
    std::vector<FrameBlock> popped;
    for (size_t i = 0; i < count; ++i) {
        if (c.blocks.empty()) ORVIK_UNREACHABLE("emit_unwind: fblock stack underflow");
        FrameBlock block = std::move(c.blocks.back());
        c.blocks.pop_back();
        if (block.has_region()) block.region.close(b.position());
        switch (block.kind) {
            case Kind::WhileLoop: break;
            case Kind::ForLoop:
                if (is_return) COMPILE_CHECK(b.emit(Opcode::Rot2));
                COMPILE_CHECK(b.emit(Opcode::Pop));
                break;
            case Kind::TryExcept: break;
            case Kind::TryFinally:
                if (is_return) c.blocks.push_back(FrameBlock::of(Kind::PendingValue));
                COMPILE_CHECK(compile_finally_copy(b, c, block.finally_body));
                if (is_return) pop_block(c, Kind::PendingValue, "return unwind");
                break;
            case Kind::ExceptHandler:
                COMPILE_CHECK(b.emit(Opcode::ClearException));
                COMPILE_CHECK(compile_delete_name(b, c, block.handler_name));
                break;
            case Kind::FinallyEnd: COMPILE_CHECK(b.emit(Opcode::ClearException)); break;
            case Kind::With:
                if (is_return) COMPILE_CHECK(b.emit(Opcode::Rot2));
                COMPILE_CHECK(b.emit(Opcode::WithExit));
                COMPILE_CHECK(b.emit(Opcode::Pop));
                break;
            case Kind::PendingValue:
                // The parked return value lies under a new return value, and on top for a
                // break or continue out of the finally body being copied.
                if (is_return) COMPILE_CHECK(b.emit(Opcode::Rot2));
                COMPILE_CHECK(b.emit(Opcode::Pop));
                break;
        }
        popped.push_back(std::move(block));
    }
    return popped;
}

// Puts the popped blocks back in their order, their regions reopened at the next code.
void restore_blocks(CodeBuilder& b, CompileContext& c, std::vector<FrameBlock> popped) {
    for (size_t i = popped.size(); i-- > 0;) {
        if (popped[i].has_region()) popped[i].region.resume(b.position());
        c.blocks.push_back(std::move(popped[i]));
    }
}

CompileResult<> compile_break(CodeBuilder& b, CompileContext& c, const CodeRange& range) {
    const std::optional<size_t> above = innermost_loop_idx(c);
    if (!above) return std::unexpected(compile_error_at("'break' outside loop", range));
    COMPILE_TRY(std::vector<FrameBlock> popped, emit_unwind(b, c, *above + 1, false));
    Label jump;
    if (!b.is_dead()) {
        COMPILE_TRY(Label label, b.emit_jump(Opcode::Jump));
        jump = label;
    }
    restore_blocks(b, c, std::move(popped));
    c.blocks[c.blocks.size() - 1 - *above].breaks.push_back(jump);
    return {};
}

CompileResult<> compile_continue(CodeBuilder& b, CompileContext& c, const CodeRange& range) {
    const std::optional<size_t> above = innermost_loop_idx(c);
    if (!above) return std::unexpected(compile_error_at("'continue' not properly in loop", range));
    const std::optional<uint32_t> start = c.blocks[c.blocks.size() - 1 - *above].start;
    COMPILE_TRY(std::vector<FrameBlock> popped, emit_unwind(b, c, *above, false));
    COMPILE_CHECK(b.emit_jump_to(start));
    restore_blocks(b, c, std::move(popped));
    return {};
}

// Whether an expression's code ends with a call or an await instruction.
bool ends_with_call(const ExprLoc& e) {
    switch (e.kind()) {
        case ExprKind::Call:
        case ExprKind::AttrCall:
        case ExprKind::IndirectCall:
        case ExprKind::Await: return true;
        case ExprKind::Op: {
            const expr::Op& op = e.as<expr::Op>();
            return (op.op == Operator::And || op.op == Operator::Or) && ends_with_call(*op.right);
        }
        case ExprKind::IfElse: return ends_with_call(*e.as<expr::IfElse>().orelse);
        default: return false;
    }
}

CompileResult<> compile_return(CodeBuilder& b, CompileContext& c, const node::Return& r) {
    if (b.module_level && r.position)
        return std::unexpected(compile_error_at("'return' outside function", *r.position));
    if (r.value) {
        COMPILE_CHECK(compile_expression(b, c, *r.value));
        if (b.is_dead()) return {};
        // A call that resumes with an exception is still inside the protected range.
        if (ends_with_call(*r.value) &&
            std::any_of(c.blocks.begin(), c.blocks.end(), [](const FrameBlock& f) { return f.has_region(); }))
            COMPILE_CHECK(b.emit(Opcode::Nop));
    } else {
        COMPILE_CHECK(b.emit(Opcode::LoadNone));
    }
    COMPILE_TRY(std::vector<FrameBlock> popped, emit_unwind(b, c, c.blocks.size(), true));
    COMPILE_CHECK(b.emit(Opcode::ReturnValue));
    restore_blocks(b, c, std::move(popped));
    return {};
}

// ---- try and with ------------------------------------------------------------------------------

CompileResult<> compile_try_except(CodeBuilder& b, CompileContext& c, const node::Try& t) {
    using Kind = FrameBlock::Kind;
    if (b.is_dead()) return {};
    const uint16_t d = *b.stack_depth();
    push_protected(b, c, Kind::TryExcept, d);
    COMPILE_CHECK(compile_block(b, c, t.body));
    FrameBlock tried = pop_block(c, Kind::TryExcept, "try/except compilation");
    COMPILE_TRY(Label to_else, b.emit_jump(Opcode::Jump));
    const uint32_t handlers = b.position();
    b.enter_region(d + 1);
    std::vector<Label> ends;
    for (const ExceptHandlerNode& h : t.handlers) {
        Label next;
        if (h.type) {
            COMPILE_CHECK(compile_expression(b, c, *h.type));
            COMPILE_CHECK(b.emit(Opcode::CheckExcMatch));
            COMPILE_TRY(Label label, b.emit_jump(Opcode::JumpIfFalse));
            next = label;
        }
        if (h.name)
            COMPILE_CHECK(compile_store(b, c, *h.name));
        else
            COMPILE_CHECK(b.emit(Opcode::Pop));
        push_protected(b, c, Kind::ExceptHandler, d);
        c.blocks.back().handler_name = h.name;
        COMPILE_CHECK(compile_block(b, c, h.body));
        FrameBlock handler = pop_block(c, Kind::ExceptHandler, "except body");
        const uint32_t body_end = b.position();
        COMPILE_CHECK(compile_delete_name(b, c, h.name));
        COMPILE_CHECK(b.emit(Opcode::ClearException));
        COMPILE_TRY(Label end, b.emit_jump(Opcode::Jump));
        ends.push_back(end);
        // Clean-up of an exception raised inside the handler body.
        const uint32_t cleanup = b.position();
        b.enter_region(d);
        COMPILE_CHECK(compile_delete_name(b, c, h.name));
        COMPILE_CHECK(b.emit(Opcode::Reraise));
        COMPILE_CHECK(b.finish_region(handler.region, body_end, cleanup, ExceptionKind::Cleanup));
        COMPILE_CHECK(b.patch_jump(next));
    }
    COMPILE_CHECK(b.emit(Opcode::Reraise));
    COMPILE_CHECK(b.patch_jump(to_else));
    COMPILE_CHECK(compile_block(b, c, t.orelse));
    for (const Label& end : ends) COMPILE_CHECK(b.patch_jump(end));
    return b.finish_region(tried.region, handlers, handlers, ExceptionKind::Consuming);
}

CompileResult<> compile_try(CodeBuilder& b, CompileContext& c, const node::Try& t) {
    using Kind = FrameBlock::Kind;
    if (t.finalbody.empty()) return compile_try_except(b, c, t);
    if (b.is_dead()) return {};
    const uint16_t d = *b.stack_depth();
    push_protected(b, c, Kind::TryFinally, d);
    c.blocks.back().finally_body = t.finalbody;
    if (t.handlers.empty())
        COMPILE_CHECK(compile_block(b, c, t.body));
    else
        COMPILE_CHECK(compile_try_except(b, c, t));
    FrameBlock tried = pop_block(c, Kind::TryFinally, "try/finally compilation");
    COMPILE_TRY(Label normal, b.emit_jump(Opcode::Jump));
    // The exception path: the finally body, then the exception goes on.
    const uint32_t handler = b.position();
    b.enter_region(d);
    c.blocks.push_back(FrameBlock::of(Kind::FinallyEnd));
    COMPILE_CHECK(compile_finally_copy(b, c, t.finalbody));
    pop_block(c, Kind::FinallyEnd, "exception-path finally");
    COMPILE_CHECK(b.emit(Opcode::Reraise));
    COMPILE_CHECK(b.patch_jump(normal));
    COMPILE_CHECK(compile_finally_copy(b, c, t.finalbody));
    return b.finish_region(tried.region, handler, handler, ExceptionKind::Cleanup);
}

CompileResult<> compile_with(CodeBuilder& b, CompileContext& c, const node::With& w) {
    using Kind = FrameBlock::Kind;
    if (b.is_dead()) return {};
    const uint16_t d = *b.stack_depth();
    COMPILE_CHECK(compile_expression(b, c, w.item.context));
    // The calls of __enter__ and __exit__ point at the whole statement, as in Python.
    b.set_location(w.position);
    COMPILE_CHECK(b.emit(Opcode::BeforeWith));
    COMPILE_CHECK(b.emit(Opcode::Nop));
    if (b.is_dead()) return {};
    push_protected(b, c, Kind::With, d + 1);
    if (w.item.target)
        COMPILE_CHECK(compile_unpack_target(b, c, *w.item.target));
    else
        COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(compile_block(b, c, w.body));
    FrameBlock with = pop_block(c, Kind::With, "with compilation");
    const uint32_t body_end = b.position();
    b.set_location(w.position);
    COMPILE_CHECK(b.emit(Opcode::WithExit));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_TRY(Label end, b.emit_jump(Opcode::Jump));
    // An exception in the body: the exit decides whether it is suppressed.
    const uint32_t handler = b.position();
    b.enter_region(d + 2);
    b.set_location(w.position);
    COMPILE_CHECK(b.emit(Opcode::WithExceptStart));
    COMPILE_TRY(Label suppressed, b.emit_jump(Opcode::JumpIfTrue));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(b.emit(Opcode::Reraise));
    COMPILE_CHECK(b.patch_jump(suppressed));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(b.emit(Opcode::ClearException));
    COMPILE_CHECK(b.patch_jump(end));
    return b.finish_region(with.region, body_end, handler, ExceptionKind::Consuming);
}

CompileResult<> compile_if(CodeBuilder& b, CompileContext& c, const node::If& s) {
    COMPILE_CHECK(compile_expression(b, c, s.test));
    COMPILE_TRY(Label otherwise, b.emit_jump(Opcode::JumpIfFalse));
    COMPILE_CHECK(compile_block(b, c, s.body));
    if (s.orelse.empty()) return b.patch_jump(otherwise);
    COMPILE_TRY(Label end, b.emit_jump(Opcode::Jump));
    COMPILE_CHECK(b.patch_jump(otherwise));
    COMPILE_CHECK(compile_block(b, c, s.orelse));
    return b.patch_jump(end);
}

// Pops the loop's block and binds its breaks after the else body.
CompileResult<> finish_loop(CodeBuilder& b, CompileContext& c, FrameBlock::Kind kind, Span<Node> orelse) {
    FrameBlock block = pop_block(c, kind, kind == FrameBlock::Kind::WhileLoop ? "while-loop compilation" : "for-loop compilation");
    COMPILE_CHECK(compile_block(b, c, orelse));
    for (const Label& label : block.breaks) COMPILE_CHECK(b.patch_jump(label));
    return {};
}

CompileResult<> compile_while(CodeBuilder& b, CompileContext& c, const node::While& s) {
    c.blocks.push_back(FrameBlock::of(FrameBlock::Kind::WhileLoop, b.current_target()));
    COMPILE_CHECK(compile_expression(b, c, s.test));
    COMPILE_TRY(Label exit, b.emit_jump(Opcode::JumpIfFalse));
    COMPILE_CHECK(compile_block(b, c, s.body));
    COMPILE_CHECK(b.emit_jump_to(c.blocks.back().start));
    COMPILE_CHECK(b.patch_jump(exit));
    return finish_loop(b, c, FrameBlock::Kind::WhileLoop, s.orelse);
}

CompileResult<> compile_for(CodeBuilder& b, CompileContext& c, const node::For& s) {
    COMPILE_CHECK(compile_expression(b, c, s.iter));
    // Errors of the iteration itself (an object that is not iterable, a failing __next__) point
    // at the whole statement, as in Python.
    b.set_location(s.position);
    COMPILE_CHECK(b.emit(Opcode::GetIter));
    c.blocks.push_back(FrameBlock::of(FrameBlock::Kind::ForLoop, b.current_target()));
    COMPILE_TRY(Label exit, b.emit_jump(Opcode::ForIter));
    COMPILE_CHECK(compile_unpack_target(b, c, s.target));
    COMPILE_CHECK(compile_block(b, c, s.body));
    b.set_location(s.position);
    COMPILE_CHECK(b.emit_jump_to(c.blocks.back().start));
    COMPILE_CHECK(b.patch_jump(exit));
    return finish_loop(b, c, FrameBlock::Kind::ForLoop, s.orelse);
}

// ---- imports -----------------------------------------------------------------------------------

CompileResult<> load_module(CodeBuilder& b, const DottedName& module, const CodeRange& range) {
    COMPILE_TRY(uint16_t first, name_operand(module.first, range));
    COMPILE_CHECK(b.emit(Opcode::LoadModule, Operand::u16(first)));
    return {};
}

CompileResult<> load_submodules(CodeBuilder& b, const DottedName& module, const CodeRange& range) {
    for (const DottedComponent& step : module.rest) {
        COMPILE_TRY(uint16_t component, name_operand(step.component, range));
        COMPILE_TRY(uint16_t prefix, name_operand(step.prefix, range));
        COMPILE_CHECK(b.emit(Opcode::LoadSubmodule, Operand::u16u16(component, prefix)));
    }
    return {};
}

CompileResult<> compile_import(CodeBuilder& b, CompileContext& c, const node::Import& s) {
    for (const ImportItem& item : s.items) {
        const CodeRange& range = item.binding.position;
        b.set_location(range);
        COMPILE_CHECK(load_module(b, item.module, range));
        if (item.binds_top_package) COMPILE_CHECK(b.emit(Opcode::Dup));
        COMPILE_CHECK(load_submodules(b, item.module, range));
        if (item.binds_top_package) COMPILE_CHECK(b.emit(Opcode::Pop));
        COMPILE_CHECK(compile_store(b, c, item.binding));
    }
    return {};
}

CompileResult<> compile_import_from(CodeBuilder& b, CompileContext& c, const node::ImportFrom& s) {
    b.set_location(s.position);
    COMPILE_CHECK(load_module(b, s.module, s.position));
    COMPILE_CHECK(load_submodules(b, s.module, s.position));
    for (uint32_t i = 0; i < s.names.size(); ++i) {
        const ImportFromName& name = s.names[i];
        if (i + 1 < s.names.size()) COMPILE_CHECK(b.emit(Opcode::Dup));
        COMPILE_TRY(uint16_t id, name_operand(name.name, s.position));
        COMPILE_CHECK(b.emit(Opcode::LoadAttrImport, Operand::u16(id)));
        COMPILE_CHECK(compile_store(b, c, name.binding));
    }
    return {};
}

CompileResult<> compile_import_star(CodeBuilder& b, const node::ImportStar& s) {
    b.set_location(s.position);
    COMPILE_CHECK(load_module(b, s.module, s.position));
    COMPILE_CHECK(load_submodules(b, s.module, s.position));
    COMPILE_CHECK(b.emit(Opcode::ImportStar, Operand::u8(0)));
    COMPILE_CHECK(b.emit(Opcode::GetIter));
    const std::optional<uint32_t> start = b.current_target();
    COMPILE_TRY(Label done, b.emit_jump(Opcode::ForIter));
    COMPILE_CHECK(b.emit(Opcode::ImportStar, Operand::u8(1)));
    COMPILE_CHECK(b.emit(Opcode::ImportStar, Operand::u8(2)));
    COMPILE_CHECK(b.emit_jump_to(start));
    COMPILE_CHECK(b.patch_jump(done));
    return b.emit(Opcode::Pop);
}

// ---- assignments -------------------------------------------------------------------------------

// Whether an unpacking assignment stores a two-item tuple display (no starred items) into two
// targets (none starred).
bool is_pair_exchange(const node::UnpackAssign& a) {
    if (a.targets.size() != 2 || a.value.kind() != ExprKind::Tuple) return false;
    for (const UnpackTarget& t : a.targets)
        if (t.kind() == UnpackTargetKind::Starred) return false;
    const Span<SequenceItem> items = a.value.as<expr::Tuple>().items;
    return items.size() == 2 && items[0].kind == SequenceItem::Kind::Plain && items[1].kind == SequenceItem::Kind::Plain;
}

CompileResult<> compile_statement(CodeBuilder& b, CompileContext& c, const Node& stmt);
CompileResult<> compile_class_def(CodeBuilder& b, CompileContext& c, const node::ClassDef& s);

CompileResult<> compile_function_def(CodeBuilder& b, CompileContext& c, const node::FunctionDef& s) {
    ORVIK_ASSERT(s.prepared != nullptr);
    for (const ExprLoc& d : s.decorators) COMPILE_CHECK(compile_expression(b, c, d));
    COMPILE_CHECK(compile_function(b, c, *s.prepared, "function"));
    for (uint32_t i = s.decorators.size(); i-- > 0;) {
        b.set_location(s.decorators[i].position());
        COMPILE_CHECK(b.emit(Opcode::CallFunction, Operand::u8(1)));
    }
    return compile_store(b, c, s.prepared->name);
}

CompileResult<> compile_statement(CodeBuilder& b, CompileContext& c, const Node& stmt) {
    switch (stmt.kind()) {
        case NodeKind::Pass:
        case NodeKind::Global:
        case NodeKind::Nonlocal: return {};
        case NodeKind::Expr:
            COMPILE_CHECK(compile_expression(b, c, stmt.as<node::Expr>().value));
            return b.emit(Opcode::Pop);
        case NodeKind::Return: return compile_return(b, c, stmt.as<node::Return>());
        case NodeKind::Raise: {
            const node::Raise& r = stmt.as<node::Raise>();
            if (!r.exception) {
                b.set_location(r.position);
                return b.emit(Opcode::Reraise);
            }
            COMPILE_CHECK(compile_expression(b, c, *r.exception));
            if (!r.cause) {
                b.set_location(r.position);
                return b.emit(Opcode::Raise);
            }
            COMPILE_CHECK(compile_expression(b, c, *r.cause));
            b.set_location(r.position);
            return b.emit(Opcode::RaiseFrom);
        }
        case NodeKind::Assert: return compile_assert(b, c, stmt.as<node::Assert>());
        case NodeKind::Assign: {
            const node::Assign& a = stmt.as<node::Assign>();
            COMPILE_CHECK(compile_expression(b, c, a.value));
            return compile_store(b, c, a.target);
        }
        case NodeKind::UnpackAssign: {
            const node::UnpackAssign& a = stmt.as<node::UnpackAssign>();
            if (is_pair_exchange(a)) {
                // `a, b = x, y`: the two values change places on the stack (the pair could never
                // fail to unpack, so no tuple is made), then the targets are stored in order.
                const Span<SequenceItem> items = a.value.as<expr::Tuple>().items;
                COMPILE_CHECK(compile_expression(b, c, items[0].value));
                COMPILE_CHECK(compile_expression(b, c, items[1].value));
                COMPILE_CHECK(b.emit(Opcode::Rot2));
                for (const UnpackTarget& t : a.targets) COMPILE_CHECK(compile_unpack_target(b, c, t));
                return {};
            }
            COMPILE_CHECK(compile_expression(b, c, a.value));
            return compile_unpack_targets(b, c, a.targets, a.position);
        }
        case NodeKind::OpAssign: {
            const node::OpAssign& a = stmt.as<node::OpAssign>();
            COMPILE_TRY(Opcode op, augmented(a.op, a.target.position));
            COMPILE_CHECK(compile_load_name(b, c, a.target));
            COMPILE_CHECK(compile_expression(b, c, a.value));
            b.set_location(a.statement);
            COMPILE_CHECK(b.emit(op));
            return compile_store(b, c, a.target);
        }
        case NodeKind::SubscriptOpAssign: {
            const node::SubscriptOpAssign& a = stmt.as<node::SubscriptOpAssign>();
            COMPILE_TRY(Opcode op, augmented(a.op, a.position));
            COMPILE_CHECK(compile_expression(b, c, a.object));
            COMPILE_CHECK(compile_expression(b, c, a.index));
            COMPILE_CHECK(b.emit(Opcode::Dup2));
            b.set_location(a.position);
            COMPILE_CHECK(b.emit(Opcode::BinarySubscr));
            COMPILE_CHECK(compile_expression(b, c, a.value));
            b.set_location(a.statement);
            COMPILE_CHECK(b.emit(op));
            COMPILE_CHECK(b.emit(Opcode::Rot3));
            b.set_location(a.position);
            return b.emit(Opcode::StoreSubscr);
        }
        case NodeKind::SubscriptAssign: {
            const node::SubscriptAssign& a = stmt.as<node::SubscriptAssign>();
            COMPILE_CHECK(compile_expression(b, c, a.value));
            COMPILE_CHECK(compile_expression(b, c, a.target.object));
            COMPILE_TRY(Opcode op,
                        compile_subscript_key(b, c, a.target.index, Opcode::StoreSubscr, Opcode::StoreSlice));
            b.set_location(a.target.position);
            return b.emit(op);
        }
        case NodeKind::AttrOpAssign: {
            const node::AttrOpAssign& a = stmt.as<node::AttrOpAssign>();
            COMPILE_TRY(Opcode op, augmented(a.op, a.position));
            COMPILE_TRY(uint16_t name, name_operand(a.attr, a.position));
            COMPILE_CHECK(compile_expression(b, c, a.object));
            COMPILE_CHECK(b.emit(Opcode::Dup));
            b.set_location(a.position);
            COMPILE_CHECK(b.emit(Opcode::LoadAttr, Operand::u16(name)));
            COMPILE_CHECK(compile_expression(b, c, a.value));
            b.set_location(a.statement);
            COMPILE_CHECK(b.emit(op));
            COMPILE_CHECK(b.emit(Opcode::Rot2));
            b.set_location(a.position);
            return b.emit(Opcode::StoreAttr, Operand::u16(name));
        }
        case NodeKind::AttrAssign: {
            const node::AttrAssign& a = stmt.as<node::AttrAssign>();
            COMPILE_CHECK(compile_expression(b, c, a.value));
            return compile_attr_store(b, c, a.target.object, a.target.attr, a.target.position);
        }
        case NodeKind::SubscriptDelete: {
            for (const AssignTarget& t : stmt.as<node::SubscriptDelete>().targets) {
                const assign_target::Subscript& d = t.as<assign_target::Subscript>();
                COMPILE_CHECK(compile_expression(b, c, d.object));
                COMPILE_TRY(Opcode op,
                            compile_subscript_key(b, c, d.index, Opcode::DeleteSubscr, Opcode::DeleteSlice));
                b.set_location(d.position);
                COMPILE_CHECK(b.emit(op));
            }
            return {};
        }
        case NodeKind::MultiAssign: {
            const node::MultiAssign& a = stmt.as<node::MultiAssign>();
            if (a.targets.empty()) ORVIK_UNREACHABLE("chained assignment has targets");
            COMPILE_CHECK(compile_expression(b, c, a.value));
            for (uint32_t i = 0; i + 1 < a.targets.size(); ++i) {
                COMPILE_CHECK(b.emit(Opcode::Dup));
                COMPILE_CHECK(compile_assign_target(b, c, a.targets[i]));
            }
            return compile_assign_target(b, c, a.targets[a.targets.size() - 1]);
        }
        case NodeKind::For: return compile_for(b, c, stmt.as<node::For>());
        case NodeKind::While: return compile_while(b, c, stmt.as<node::While>());
        case NodeKind::Break: return compile_break(b, c, stmt.as<node::Break>().position);
        case NodeKind::Continue: return compile_continue(b, c, stmt.as<node::Continue>().position);
        case NodeKind::If: return compile_if(b, c, stmt.as<node::If>());
        case NodeKind::FunctionDef: return compile_function_def(b, c, stmt.as<node::FunctionDef>());
        case NodeKind::Import: return compile_import(b, c, stmt.as<node::Import>());
        case NodeKind::ImportFrom: return compile_import_from(b, c, stmt.as<node::ImportFrom>());
        case NodeKind::ImportStar: return compile_import_star(b, stmt.as<node::ImportStar>());
        case NodeKind::ClassDef: return compile_class_def(b, c, stmt.as<node::ClassDef>());
        case NodeKind::Try: return compile_try(b, c, stmt.as<node::Try>());
        case NodeKind::With: return compile_with(b, c, stmt.as<node::With>());
        case NodeKind::Match: return compile_match(b, c, stmt.as<node::Match>());
    }
    ORVIK_UNREACHABLE("statement kind");
}

// ---- function definitions ----------------------------------------------------------------------

// The cells a function's annotate function reads. The function's own closure carries them after
// its own cells, and the annotate function is made from that tail when it is asked for.
Span<FreeVarSource> annotate_captures(const PreparedFunction& f) {
    if (f.annotate_function == nullptr) return {};
    return f.annotate_function->free_var_sources;
}

CompileResult<> check_definition(const PreparedFunction& f, std::string_view display_name) {
    const CodeRange& at = f.name.position;
    if (f.defaults.size() > 255)
        return std::unexpected(compile_error_at(
            fmt::format("more than {} {} ({})", 255, "default parameter values", f.defaults.size()), at));
    const size_t captured = f.free_var_sources.size() + annotate_captures(f).size();
    if (captured > 255)
        return std::unexpected(compile_error_at(fmt::format("more than {} {} ({})", 255, "closure variables", captured), at));
    (void)display_name;
    return {};
}

CompileResult<FunctionId> register_function(CompileContext& c, std::shared_ptr<FunctionRecord> record,
                                            const CodeRange& at) {
    const uint64_t count = c.interner.function_count() + 1;
    if (count > kMaxFunctions)
        return std::unexpected(compile_error_at(
            fmt::format("module defines too many functions/lambdas ({}); maximum is {}", count, kMaxFunctions),
            at));
    return c.interner.add_function(std::move(record));
}

// The names of a definition's parameter slots, in slot order.
std::vector<StringId> parameter_slot_names(const FunctionSignature& s) {
    std::vector<StringId> names;
    if (s.positional_only) names.insert(names.end(), s.positional_only->begin(), s.positional_only->end());
    if (s.params) names.insert(names.end(), s.params->begin(), s.params->end());
    if (s.var_args) names.push_back(*s.var_args);
    if (s.keyword_only) names.insert(names.end(), s.keyword_only->begin(), s.keyword_only->end());
    if (s.var_kwargs) names.push_back(*s.var_kwargs);
    return names;
}

CompileResult<> emit_class_namespace(CodeBuilder& b, CompileContext& c, const PreparedClass& cls,
                                     std::string_view qualname);

// Compiles a body into its own code object and registers its record. A class body (`cls` set)
// ends by returning its namespace as a dictionary.
CompileResult<FunctionId> compile_definition(CodeBuilder& enclosing, CompileContext& c,
                                             const PreparedFunction& f, std::string_view display_name,
                                             const PreparedClass* cls = nullptr) {
    // The qualified name: the enclosing bodies' names, then this one's. A name declared global
    // is qualified by nothing, as at module level, and so is every annotate function.
    const std::string_view own_name =
        f.is_annotate_function ? std::string_view("__annotate__") : c.interner.text_of(f.name.name);
    std::string qualname = f.is_annotate_function || f.name.scope == NameScope::Global
                               ? std::string(own_name)
                               : c.qualname_prefix + std::string(own_name);
    std::optional<FunctionId> annotate;
    if (f.annotate_function != nullptr) {
        const PreparedFunction& a = *f.annotate_function;
        COMPILE_TRY(FunctionId id, compile_definition(enclosing, c, a, "annotate function"));
        annotate = id;
    }
    if (f.namespace_size > kMaxNames)
        return std::unexpected(too_many_names(display_name, f.namespace_size, f.name.position));

    CodeBuilder b;
    b.flags = enclosing.flags;
    b.flags.await_context = cls != nullptr ? 2 : f.is_async ? 0 : 1;
    b.local_slot_count = static_cast<uint16_t>(f.namespace_size);
    const std::vector<StringId> params = parameter_slot_names(f.signature);
    for (size_t i = 0; i < params.size(); ++i) b.record_name(static_cast<uint16_t>(i), params[i].value);
    for (uint32_t i = 0; i < f.free_var_slots.size() && i < f.free_var_names.size(); ++i)
        b.record_name(f.free_var_slots[i], f.free_var_names[i].value);

    std::vector<FrameBlock> outer = std::exchange(c.blocks, {});
    std::vector<CompVarPlace> outer_comp_vars = std::exchange(c.comp_vars, {});
    std::string outer_prefix = std::exchange(c.qualname_prefix, qualname + (cls != nullptr ? "." : ".<locals>."));
    auto body = compile_block(b, c, f.body);
    c.blocks = std::move(outer);
    c.comp_vars = std::move(outer_comp_vars);
    c.qualname_prefix = std::move(outer_prefix);
    if (!body) return std::unexpected(std::move(body.error()));
    if (cls != nullptr) {
        COMPILE_CHECK(emit_class_namespace(b, c, *cls, qualname));
    } else {
        COMPILE_CHECK(b.emit(Opcode::LoadNone));
        COMPILE_CHECK(b.emit(Opcode::ReturnValue));
    }

    auto record = std::make_shared<FunctionRecord>();
    record->code = std::make_shared<const Code>(std::move(b).build());
    record->name = f.is_annotate_function ? c.interner.intern("__annotate__") : f.name.name;
    if (qualname != own_name) record->qualname = std::move(qualname);
    record->range = f.name.position;
    record->namespace_size = static_cast<uint32_t>(f.namespace_size);
    record->default_count = static_cast<uint16_t>(f.defaults.size());
    record->is_async = f.is_async;
    record->annotate = annotate;
    record->signature = f.signature;
    for (uint32_t i = 0; i < f.cell_var_slots.size(); ++i) {
        CellVarSlot cell{f.cell_var_slots[i], std::nullopt};
        if (i < f.cell_param_indexes.size() && f.cell_param_indexes[i])
            cell.parameter = static_cast<uint16_t>(*f.cell_param_indexes[i]);
        record->cell_var_slots.push_back(cell);
    }
    record->free_var_slots.assign(f.free_var_slots.begin(), f.free_var_slots.end());
    return register_function(c, std::move(record), f.name.position);
}

// The class body's result: a dictionary of its members (and the `__class__` cell). A class
// defined inside a function or another class gets its qualified name first, under
// `__qualname__`, so that a member of that name assigned by the body wins.
CompileResult<> emit_class_namespace(CodeBuilder& b, CompileContext& c, const PreparedClass& cls,
                                     std::string_view qualname) {
    size_t pairs = 0;
    if (qualname != c.interner.text_of(cls.name.name)) {
        COMPILE_CHECK(load_const(b, Value::intern_string(c.interner.intern("__qualname__"))));
        COMPILE_CHECK(load_const(b, Value::intern_string(c.interner.intern(qualname))));
        ++pairs;
    }
    for (const Identifier& member : cls.members) {
        COMPILE_CHECK(load_const(b, Value::intern_string(member.name)));
        COMPILE_CHECK(compile_load_name(b, c, member));
        ++pairs;
    }
    if (cls.class_cell_slot) {
        COMPILE_CHECK(load_const(b, Value::intern_string(c.interner.intern("__classcell__"))));
        COMPILE_CHECK(b.emit_load_local(*cls.class_cell_slot));
        ++pairs;
    }
    if (pairs > kMaxNames)
        return std::unexpected(compile_error_at(
            fmt::format("collection literal has too many elements ({}); maximum is {}", pairs, kMaxNames),
            cls.position));
    COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(static_cast<uint16_t>(pairs))));
    return b.emit(Opcode::ReturnValue);
}

// Leaves the new function value on the stack: the defaults, then MakeFunction or MakeClosure.
CompileResult<> make_function(CodeBuilder& b, CompileContext& c, const PreparedFunction& f, FunctionId id) {
    if (id.value > 0xFFFF) ORVIK_UNREACHABLE("function ids are limited to 16 bits");
    for (const ExprLoc& d : f.defaults) COMPILE_CHECK(compile_expression(b, c, d));
    const uint16_t fid = static_cast<uint16_t>(id.value);
    const uint8_t defaults = static_cast<uint8_t>(f.defaults.size());
    const Span<FreeVarSource> annotate_sources = annotate_captures(f);
    if (f.free_var_sources.empty() && annotate_sources.empty())
        return b.emit(Opcode::MakeFunction, Operand::u16u8(fid, defaults));
    for (Span<FreeVarSource> sources : {f.free_var_sources, annotate_sources}) {
        for (const FreeVarSource& source : sources) {
            if (source.kind == 0) {
                COMPILE_CHECK(b.emit_load_local(source.slot));
                continue;
            }
            // A comprehension variable's cell, on the stack while its comprehension runs.
            if (source.slot >= c.comp_vars.size() || (c.comp_vars[source.slot].kind != CompVarPlace::CellUnbound &&
                                                      c.comp_vars[source.slot].kind != CompVarPlace::Cell))
                ORVIK_UNREACHABLE("captured comprehension cell must be active while building closure");
            COMPILE_CHECK(b.emit_load_local(c.comp_vars[source.slot].slot));
        }
    }
    return b.emit(Opcode::MakeClosure, Operand::u16u8u8(fid, defaults,
                                                        static_cast<uint8_t>(f.free_var_sources.size() +
                                                                             annotate_sources.size())));
}

CompileResult<> compile_class_def(CodeBuilder& b, CompileContext& c, const node::ClassDef& s) {
    ORVIK_ASSERT(s.prepared != nullptr);
    const PreparedClass& cls = *s.prepared;
    for (const ExprLoc& d : cls.decorators) COMPILE_CHECK(compile_expression(b, c, d));
    const bool keywords = !cls.keywords.empty();
    if (keywords) COMPILE_CHECK(load_const(b, builtin_type_value(Type::Type)));
    COMPILE_CHECK(load_const(b, Value::intern_string(cls.name.name)));
    COMPILE_CHECK(compile_star_args(b, c, cls.bases, cls.position));
    std::vector<uint16_t> names;
    for (const Kwarg& k : cls.keywords) {
        COMPILE_CHECK(compile_expression(b, c, k.value));
        COMPILE_TRY(uint16_t id, name_operand(k.key.name, k.key.position));
        names.push_back(id);
    }
    COMPILE_CHECK(check_definition(*cls.function, "class body"));
    COMPILE_TRY(FunctionId id, compile_definition(b, c, *cls.function, "class body", &cls));
    COMPILE_CHECK(make_function(b, c, *cls.function, id));
    b.set_location(cls.position);
    COMPILE_CHECK(b.emit(Opcode::CallFunction, Operand::u8(0)));
    if (!keywords) {
        b.set_location(cls.position);
        COMPILE_CHECK(b.emit(Opcode::CallBuiltinFunction,
                             Operand::u8u8(static_cast<uint8_t>(Builtins::Type), 3)));
    } else {
        if (names.size() > 255)
            return std::unexpected(compile_error_at("too many keyword arguments in class definition", cls.position));
        COMPILE_CHECK(b.emit(Opcode::SinkTop, Operand::u8(static_cast<uint8_t>(names.size()))));
        b.set_location(cls.position);
        COMPILE_CHECK(b.emit(Opcode::CallFunctionKw, Operand::call_kw(3, std::move(names))));
    }
    for (uint32_t i = cls.decorators.size(); i-- > 0;) {
        b.set_location(cls.decorators[i].position());
        COMPILE_CHECK(b.emit(Opcode::CallFunction, Operand::u8(1)));
    }
    return compile_store(b, c, cls.name);
}

}  // namespace

uint16_t CompileContext::exception_depth() const {
    size_t n = 0;
    for (const FrameBlock& f : blocks)
        if (f.kind == FrameBlock::Kind::ExceptHandler || f.kind == FrameBlock::Kind::FinallyEnd) ++n;
    if (n > 0xFFFF) ORVIK_UNREACHABLE("except/finally nesting exceeds u16");
    return static_cast<uint16_t>(n);
}

CompileResult<> compile_function(CodeBuilder& b, CompileContext& c, const PreparedFunction& f,
                                 std::string_view display_name) {
    COMPILE_CHECK(check_definition(f, display_name));
    COMPILE_TRY(FunctionId id, compile_definition(b, c, f, display_name));
    return make_function(b, c, f, id);
}

CompileResult<> compile_block(CodeBuilder& b, CompileContext& c, Span<Node> statements) {
    for (const Node& stmt : statements) {
        if (b.is_dead()) return {};
        COMPILE_CHECK(compile_statement(b, c, stmt));
    }
    return {};
}

CompileResult<Code> compile_module(Span<Node> statements, const std::vector<StringId>& global_names,
                                   CompileInterner& interner, const ModuleOptions& options) {
    if (global_names.size() > kMaxNames)
        return std::unexpected(too_many_names("module", global_names.size(), CodeRange{}));
    CodeBuilder b;
    b.module_level = true;
    b.flags.assert_details = options.assert_details != 0;
    b.flags.store_by_name = options.by_name.value_or(false);
    b.flags.await_context = options.by_name ? 2 : 0;
    b.flags.code_flag = options.code_flag != 0;
    for (size_t i = 0; i < global_names.size(); ++i)
        b.record_name(static_cast<uint16_t>(i), global_names[i].value);
    CompileContext c{interner, {}, {}, {}};
    COMPILE_CHECK(compile_block(b, c, statements));
    COMPILE_CHECK(b.emit(Opcode::LoadNone));
    COMPILE_CHECK(b.emit(Opcode::ReturnValue));
    return std::move(b).build();
}

}  // namespace orvik

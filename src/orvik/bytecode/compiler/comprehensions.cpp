// List, set and dict comprehensions, compiled inline. The collection is built first and stays
// on the stack; each clause's iterator and the values its target binds lie above it while the
// clause runs, so comprehension variables are stack slots (or cells kept in stack slots when a
// nested function captures them), and the element is added with an opcode whose depth operand
// reaches down past them.
#include <fmt/format.h>

#include <vector>

#include "orvik/bytecode/compiler/checks.h"
#include "orvik/bytecode/compiler/compiler.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr size_t kMaxClauses = 255;

CodeRange target_range(const UnpackTarget& t) {
    switch (t.kind()) {
        case UnpackTargetKind::Name: return t.as<unpack_target::Name>().id.position;
        case UnpackTargetKind::Attr: return t.as<unpack_target::Attr>().position;
        case UnpackTargetKind::Subscript: return t.as<unpack_target::Subscript>().position;
        case UnpackTargetKind::Starred: return target_range(*t.as<unpack_target::Starred>().target);
        case UnpackTargetKind::Tuple: return t.as<unpack_target::Tuple>().position;
    }
    ORVIK_UNREACHABLE("unpack target kind");
}

CompVarPlace& comp_var(CompileContext& c, uint16_t index) {
    if (c.comp_vars.size() <= index) c.comp_vars.resize(size_t{index} + 1);
    return c.comp_vars[index];
}

// The operand stack above a clause's start while its target is unpacked, lowest first: a
// resolved variable (its index) or a target whose value lies there unresolved.
struct SimEntry {
    const UnpackTarget* pending;  // null once resolved
    uint16_t var;
};

// Resolves the top entry of the simulation, unpacking tuples until only variables remain.
CompileResult<> process_unpack_sim(CodeBuilder& b, std::vector<SimEntry>& sim) {
    if (sim.empty()) ORVIK_UNREACHABLE("process_unpack_sim called on empty sim");
    if (sim.back().pending == nullptr) ORVIK_UNREACHABLE("process_unpack_sim called with Leaf at TOS");
    const UnpackTarget& t = *sim.back().pending;
    switch (t.kind()) {
        case UnpackTargetKind::Name: {
            const Identifier& id = t.as<unpack_target::Name>().id;
            if (!id.namespace_id) ORVIK_UNREACHABLE("Identifier not prepared with namespace_id");
            sim.back() = SimEntry{nullptr, *id.namespace_id};
            return {};
        }
        case UnpackTargetKind::Starred:
            sim.back().pending = &*t.as<unpack_target::Starred>().target;
            return process_unpack_sim(b, sim);
        case UnpackTargetKind::Attr:
        case UnpackTargetKind::Subscript:
            return std::unexpected(
                compile_error_at("internal error: comprehension target must be a name", target_range(t)));
        case UnpackTargetKind::Tuple: break;
    }
    const unpack_target::Tuple& tuple = t.as<unpack_target::Tuple>();
    COMPILE_CHECK(emit_unpack(b, tuple.targets, tuple.position));
    sim.pop_back();
    for (uint32_t i = tuple.targets.size(); i-- > 0;) sim.push_back(SimEntry{&tuple.targets[i], 0});
    // Each sub-target in turn is brought to the top and resolved, so the values end in source
    // order, the first sub-target lowest.
    for (const UnpackTarget& sub : tuple.targets) {
        size_t at = sim.size();
        while (at-- > 0)
            if (sim[at].pending == &sub) break;
        const size_t above = sim.size() - 1 - at;
        if (above > 0) {
            if (above > 255)
                return std::unexpected(
                    compile_error_at("comprehension nesting requires lift offset > u8", tuple.position));
            COMPILE_CHECK(b.emit(Opcode::LiftToTop, Operand::u8(static_cast<uint8_t>(above))));
            const SimEntry moved = sim[at];
            sim.erase(sim.begin() + static_cast<std::ptrdiff_t>(at));
            sim.push_back(moved);
        }
        COMPILE_CHECK(process_unpack_sim(b, sim));
    }
    return {};
}

}  // namespace

// Creates the cells of the captured comprehension variables, each kept in a stack slot.
CompileResult<> compile_comp_cells(CodeBuilder& b, CompileContext& c, Span<NamespaceId> captured,
                                   const CodeRange& range) {
    for (const NamespaceId v : captured) {
        COMPILE_CHECK(b.emit(Opcode::BuildCell));
        if (b.is_dead()) ORVIK_UNREACHABLE("BuildCell keeps comprehension code live");
        const uint32_t depth = *b.stack_depth();
        const uint32_t slot = depth - 1 + b.local_slot_count;
        if (depth == 0 || slot > 0xFFFF)
            return std::unexpected(compile_error_at("captured comprehension cell exceeds u16 stack offset", range));
        comp_var(c, v) = CompVarPlace{CompVarPlace::CellUnbound, static_cast<uint16_t>(slot)};
    }
    return {};
}

// Unpacks the loop value on top of the stack into the clause's target; every variable's value
// stays on the stack (captured ones are copied into their cells). Gives the variables bound, in
// stack order.
CompileResult<std::vector<uint16_t>> compile_comp_target_unpack(CodeBuilder& b, CompileContext& c,
                                                                const UnpackTarget& target) {
    const uint32_t base = *b.stack_depth() - 1;
    std::vector<SimEntry> sim{SimEntry{&target, 0}};
    COMPILE_CHECK(process_unpack_sim(b, sim));
    std::vector<uint16_t> bound;
    for (size_t i = 0; i < sim.size(); ++i) {
        if (sim[i].pending != nullptr)
            ORVIK_UNREACHABLE("process_unpack_sim left a Pending on the sim");
        if (i > 0xFFFF) ORVIK_UNREACHABLE("comp-var index bounded by u8 unpack count");
        const uint16_t v = sim[i].var;
        const uint64_t offset = base + i;
        const uint64_t slot = offset + b.local_slot_count;
        if (offset > 0xFFFF)
            return std::unexpected(
                compile_error_at("comprehension operand-stack offset exceeds u16", target_range(target)));
        if (slot > 0xFFFF)
            return std::unexpected(compile_error_at(
                "comprehension comp-var slot exceeds u16 (frame_locals + offset)", target_range(target)));
        CompVarPlace& place = comp_var(c, v);
        if (place.kind == CompVarPlace::CellUnbound || place.kind == CompVarPlace::Cell) {
            COMPILE_CHECK(b.emit_load_local(static_cast<uint16_t>(slot)));
            COMPILE_CHECK(b.emit(Opcode::StoreCell, Operand::u16(place.slot)));
            place.kind = CompVarPlace::Cell;
        } else {
            place = CompVarPlace{CompVarPlace::Value, static_cast<uint16_t>(slot)};
        }
        bound.push_back(v);
    }
    return bound;
}

namespace {

enum class CompKind { List, Set, Dict };

struct Comprehension {
    CompKind kind;
    Span<CompGenerator> clauses;
    Span<NamespaceId> captured;
    const ExprLoc* element;  // the key of a dict comprehension
    const ExprLoc* value;    // a dict comprehension's value
};

CompileResult<> compile_element(CodeBuilder& b, CompileContext& c, const Comprehension& comp, uint16_t base) {
    if (b.is_dead()) return {};
    COMPILE_CHECK(compile_expression(b, c, *comp.element));
    if (comp.value) COMPILE_CHECK(compile_expression(b, c, *comp.value));
    if (b.is_dead()) return {};
    const int64_t depth =
        static_cast<int64_t>(*b.stack_depth()) - (comp.kind == CompKind::Dict ? 2 : 1) - base;
    const CodeRange& at = comp.element->position();
    if (depth < 0)
        return std::unexpected(compile_error_at("comprehension stack-depth bookkeeping went negative", at));
    if (depth > 255)
        return std::unexpected(
            compile_error_at("comprehension target + iterator count exceeds u8 depth operand", at));
    const Operand operand = Operand::u8(static_cast<uint8_t>(depth));
    switch (comp.kind) {
        case CompKind::List: return b.emit(Opcode::ListAppend, operand);
        case CompKind::Set: return b.emit(Opcode::SetAdd, operand);
        case CompKind::Dict: return b.emit(Opcode::DictSetItem, operand);
    }
    ORVIK_UNREACHABLE("comprehension kind");
}

// Clause `k`, with the remaining clauses and the element inside its loop.
CompileResult<> compile_comp_clause(CodeBuilder& b, CompileContext& c, const Comprehension& comp, size_t k,
                                    uint16_t base) {
    const CompGenerator& clause = comp.clauses[static_cast<uint32_t>(k)];
    COMPILE_CHECK(compile_expression(b, c, clause.iter));
    COMPILE_CHECK(b.emit(Opcode::GetIter));
    const std::optional<uint32_t> start = b.current_target();
    if (start && *b.stack_depth() == 0) return std::unexpected(b.error_here(std::string(kStackTooDeep)));
    COMPILE_TRY(Label exhausted, b.emit_jump(Opcode::ForIter));
    std::vector<uint16_t> bound;
    if (!b.is_dead()) {
        COMPILE_TRY(std::vector<uint16_t> vars, compile_comp_target_unpack(b, c, clause.target));
        bound = std::move(vars);
    }
    std::vector<Label> skips;
    for (const ExprLoc& test : clause.ifs) {
        COMPILE_CHECK(compile_expression(b, c, test));
        if (!b.is_dead() && *b.stack_depth() == 0) return std::unexpected(b.error_here(std::string(kStackTooDeep)));
        COMPILE_TRY(Label skip, b.emit_jump(Opcode::JumpIfFalse));
        skips.push_back(skip);
    }
    if (k + 1 < comp.clauses.size())
        COMPILE_CHECK(compile_comp_clause(b, c, comp, k + 1, base));
    else
        COMPILE_CHECK(compile_element(b, c, comp, base));
    for (const Label& skip : skips) COMPILE_CHECK(b.patch_jump(skip));
    for (size_t i = 0; i < bound.size(); ++i) COMPILE_CHECK(b.emit(Opcode::Pop));
    COMPILE_CHECK(b.emit_jump_to(start));
    COMPILE_CHECK(b.patch_jump(exhausted));
    for (const uint16_t v : bound) comp_var(c, v).kind = CompVarPlace::Inactive;
    return {};
}

CompileResult<> compile_comprehension(CodeBuilder& b, CompileContext& c, const Comprehension& comp) {
    if (b.is_dead()) return {};
    if (comp.clauses.size() > kMaxClauses)
        return std::unexpected(compile_error_at(
            fmt::format("comprehension has too many nested clauses ({}); maximum is {}", comp.clauses.size(),
                        kMaxClauses),
            comp.element->position()));
    switch (comp.kind) {
        case CompKind::List: COMPILE_CHECK(b.emit(Opcode::BuildList, Operand::u16(0))); break;
        case CompKind::Set: COMPILE_CHECK(b.emit(Opcode::BuildSet, Operand::u16(0))); break;
        case CompKind::Dict: COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(0))); break;
    }
    if (b.is_dead()) ORVIK_UNREACHABLE("comprehension: building the collection keeps the code live");
    const uint16_t base = *b.stack_depth();
    COMPILE_CHECK(compile_comp_cells(b, c, comp.captured, comp.element->position()));
    COMPILE_CHECK(compile_comp_clause(b, c, comp, 0, base));
    for (uint32_t i = comp.captured.size(); i-- > 0;) {
        COMPILE_CHECK(b.emit(Opcode::Pop));
        comp_var(c, comp.captured[i]).kind = CompVarPlace::Inactive;
    }
    return {};
}

}  // namespace

CompileResult<> compile_list_comp(CodeBuilder& b, CompileContext& c, const expr::ListComp& comp) {
    return compile_comprehension(b, c, {CompKind::List, comp.generators, comp.captured_slots, &*comp.elt, nullptr});
}

CompileResult<> compile_set_comp(CodeBuilder& b, CompileContext& c, const expr::SetComp& comp) {
    return compile_comprehension(b, c, {CompKind::Set, comp.generators, comp.captured_slots, &*comp.elt, nullptr});
}

CompileResult<> compile_dict_comp(CodeBuilder& b, CompileContext& c, const expr::DictComp& comp) {
    return compile_comprehension(b, c,
                                 {CompKind::Dict, comp.generators, comp.captured_slots, &*comp.key, &*comp.value});
}

}  // namespace orvik
